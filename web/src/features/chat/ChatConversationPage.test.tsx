import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router';
import { Modal } from 'antd';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { deferred, renderPage } from '@/test/pageRender';
import type { ChatMessage } from '@/features/chat/chatText';

const chat = vi.hoisted(() => ({
  getConversations: vi.fn(),
  getChatMessages: vi.fn(),
  sendChatMessage: vi.fn(),
  revokeChatMessage: vi.fn(),
  uploadChatImage: vi.fn(),
}));
vi.mock('@/api/chat', () => chat);
vi.mock('@/features/chat/api', () => chat);

const { ApiError } = await import('@/api/client');
const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { useChatStore } = await import('@/stores/useChatStore');
const { default: ChatConversationPage } = await import('@/features/chat/ChatConversationPage');

let host: FakeHost;
let goTo: (path: string) => void = () => {};

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}
function Navigator() {
  const navigate = useNavigate();
  goTo = (path) => void navigate(path);
  return null;
}

function openAt(path = '/chat/3001') {
  return renderPage(
    <MemoryRouter initialEntries={[path]}>
      <Navigator />
      <Routes>
        <Route path="/chat/:conversationId" element={<ChatConversationPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const buyer = (id: number, content: string, fields: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  senderUserId: 'buyer-1',
  senderName: '李阿姨',
  content,
  createdAt: '2024-03-10T01:05:00Z',
  readAt: null,
  ...fields,
});
const mine = (id: number, content: string, fields: Partial<ChatMessage> = {}) =>
  buyer(id, content, { senderUserId: 'u-station', senderName: '张站长', ...fields });
const answer = (messages: ChatMessage[], conversation: Record<string, unknown> = {}) => ({
  messages,
  conversation: { targetKind: 'order', counterpartyName: '李阿姨', counterpartyPhone: '13800000110', ...conversation },
});

const blocks = () => screen.queryAllByTestId('chat-message');
const block = (text: string) => screen.getByText(text).closest<HTMLElement>('[data-testid="chat-message"]')!;
const textArea = () => screen.getByPlaceholderText('输入消息，按 Enter 发送');
const typeText = (text: string) => fireEvent.change(textArea(), { target: { value: text } });
const enter = (init: KeyboardEventInit & { keyCode?: number } = {}) =>
  fireEvent.keyDown(textArea(), { key: 'Enter', code: 'Enter', ...init });
const dialogTitle = (title: string) => screen.findByText(title, { selector: '.ant-modal-confirm-title' });

beforeEach(() => {
  host = installFakeHost();
  host.on('open_url', () => ({ value: null }));
  useAuthStore.setState({
    ...initialAuthState,
    loading: false,
    isLoggedIn: true,
    token: 't',
    user: { id: 'u-station', nickname: '张站长' },
  });
  useChatStore.setState({ conversations: [], unreadCount: 0, error: null });
  chat.getConversations.mockResolvedValue({ items: [] });
  chat.sendChatMessage.mockResolvedValue({});
});
afterEach(() => {
  Modal.destroyAll();
  document.querySelectorAll('.ant-modal-root').forEach((root) => root.parentElement?.remove());
  host.close();
  for (const fn of Object.values(chat)) fn.mockReset();
  vi.useRealTimers();
});

describe('showing a conversation', () => {
  it('shows the kind title, the counterparty, own messages on the right with the read mark, and images', async () => {
    chat.getChatMessages.mockResolvedValue(
      answer([
        buyer(1, '牛奶什么时候到？'),
        mine(2, '下午送到', { readAt: '2024-03-10T01:06:00Z' }),
        mine(3, '[image]/uploads/a.png'),
        buyer(4, '[image]'),
      ]),
    );
    openAt();

    await screen.findByText('牛奶什么时候到？');
    expect(chat.getChatMessages).toHaveBeenCalledWith(3001);
    expect(screen.getByText('订单沟通')).toBeInTheDocument();
    expect(screen.getByText('与 李阿姨 沟通中')).toBeInTheDocument();
    expect(blocks().map((b) => b.dataset.own)).toEqual(['false', 'true', 'true', 'false']);
    expect(block('下午送到')).toHaveTextContent('张站长 09:05 · 已读');
    expect(block('牛奶什么时候到？')).toHaveTextContent('李阿姨 09:05');
    expect(block('牛奶什么时候到？')).not.toHaveTextContent('已读');
    expect(within(blocks()[2]).getByRole('img', { name: '[图片]' })).toHaveAttribute(
      'src',
      'http://127.0.0.1:8787/uploads/a.png',
    );
    expect(blocks()[3]).toHaveTextContent('[图片]');
    expect(within(blocks()[3]).queryByRole('img', { name: '[图片]' })).toBeNull();
    // Only own messages can be revoked.
    expect(blocks().map((b) => within(b).queryByRole('button', { name: '撤回' }) !== null)).toEqual([
      false,
      true,
      true,
      false,
    ]);
  });

  it.each([
    ['service', '服务沟通'],
    ['merchant', '商品沟通'],
    ['publication', '互助沟通'],
    ['conversation', '沟通详情'],
  ])('kind %s is titled %s', async (targetKind, title) => {
    chat.getChatMessages.mockResolvedValue(answer([], { targetKind }));
    openAt();
    await screen.findByText(title);
    expect(screen.getByText('暂无消息')).toBeInTheDocument();
  });

  it('the chat list and its badge follow a conversation the back end marked read', async () => {
    useChatStore.setState({ conversations: [{ id: 3001, unreadCount: 2 }], unreadCount: 2 });
    chat.getConversations.mockResolvedValue({ items: [{ id: 3001, unreadCount: 0 }] });
    chat.getChatMessages.mockResolvedValue(answer([buyer(1, '在吗')]));
    openAt();
    await waitFor(() => expect(useChatStore.getState().unreadCount).toBe(0));
    expect(chat.getConversations).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the back end's text", new ApiError('会话不存在', 404), '会话不存在'],
    ['the fallback for anything else', new Error('boom'), '加载失败'],
  ])('a failed load shows %s', async (_name, failure, text) => {
    chat.getChatMessages.mockRejectedValue(failure);
    openAt();
    await screen.findByText(text);
    expect(screen.getByText('加载中...')).toBeInTheDocument();
  });

  it.each(['0', 'abc', '12abc', '1.5', '-4', '9007199254740993'])(
    'the id %s shows the not-found state and asks nothing',
    async (id) => {
      openAt(`/chat/${id}`);
      await screen.findByText('会话不存在');
      expect(chat.getChatMessages).not.toHaveBeenCalled();
      typeText('你好');
      enter();
      expect(chat.sendChatMessage).not.toHaveBeenCalled();
    },
  );

  it('the back button leads to the list', async () => {
    chat.getChatMessages.mockResolvedValue(answer([]));
    openAt();
    await screen.findByText('暂无消息');
    fireEvent.click(screen.getByRole('button', { name: 'arrow-left' }));
    expect(screen.getByTestId('where')).toHaveTextContent('/chat');
  });
});

describe('the reload timer', () => {
  it('reloads silently every 15 s, keeps what is shown when a reload fails, and stops when the page leaves', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    chat.getChatMessages
      .mockResolvedValueOnce(answer([buyer(1, '第一条')]))
      .mockResolvedValueOnce(answer([buyer(1, '第一条'), buyer(2, '第二条')]))
      .mockRejectedValueOnce(new ApiError('网络连接失败', -1));
    openAt();
    await screen.findByText('第一条');

    await act(() => vi.advanceTimersByTimeAsync(14_999));
    expect(chat.getChatMessages).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await screen.findByText('第二条');
    expect(chat.getChatMessages).toHaveBeenCalledTimes(2);
    // New messages arrived: the list follows.
    expect(chat.getConversations).toHaveBeenCalledTimes(2);

    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(chat.getChatMessages).toHaveBeenCalledTimes(3);
    expect(screen.queryByText('网络连接失败')).toBeNull();
    expect(screen.getByText('第二条')).toBeInTheDocument();
    expect(screen.queryByRole('img', { name: /loading/ })).toBeNull();

    act(() => goTo('/chat'));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(chat.getChatMessages).toHaveBeenCalledTimes(3);
  });

  it('another conversation starts afresh with a timer of its own', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    chat.getChatMessages.mockImplementation(async (id: number) => answer([buyer(id, `会话 ${id}`)]));
    openAt('/chat/1');
    await screen.findByText('会话 1');
    typeText('写了一半');

    act(() => goTo('/chat/2'));
    await screen.findByText('会话 2');
    expect(screen.queryByText('会话 1')).toBeNull();
    expect(textArea()).toHaveValue('');

    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(chat.getChatMessages.mock.calls.map(([id]) => id)).toEqual([1, 2, 2]);
  });
});

describe('sending', () => {
  beforeEach(() => {
    chat.getChatMessages.mockResolvedValue(answer([buyer(1, '在吗')]));
  });

  it('Enter sends the trimmed text, clears the input and reloads', async () => {
    openAt();
    await screen.findByText('在吗');
    typeText('  明早送到  ');
    enter();
    await waitFor(() => expect(textArea()).toHaveValue(''));
    expect(chat.sendChatMessage).toHaveBeenCalledWith(3001, '明早送到');
    await waitFor(() => expect(chat.getChatMessages).toHaveBeenCalledTimes(2));
  });

  it.each([
    ['Shift+Enter', '明早送到', { shiftKey: true }],
    ['Enter while an input method composes', 'mingzao', { isComposing: true }],
    ['Enter of an input method that reports key code 229', 'mingzao', { keyCode: 229 }],
    ['Enter with only blanks typed', '   ', {}],
  ])('%s sends nothing', async (_name, text, init) => {
    openAt();
    await screen.findByText('在吗');
    typeText(text);
    enter(init);
    expect(chat.sendChatMessage).not.toHaveBeenCalled();
    expect(textArea()).toHaveValue(text);
  });

  it('the send button is off for blanks and sends once however often it is pressed', async () => {
    let finish: (value: unknown) => void = () => {};
    chat.sendChatMessage.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    openAt();
    await screen.findByText('在吗');
    const button = screen.getByRole('button', { name: '发送' });
    typeText('  ');
    expect(button).toBeDisabled();

    typeText('好的');
    fireEvent.click(button);
    enter();
    fireEvent.click(button);
    expect(chat.sendChatMessage).toHaveBeenCalledTimes(1);
    await act(async () => finish({}));
    await waitFor(() => expect(textArea()).toHaveValue(''));
  });

  it('a failed send keeps the typed text and shows nothing', async () => {
    chat.sendChatMessage.mockRejectedValue(new ApiError('消息内容不能为空', 400));
    openAt();
    await screen.findByText('在吗');
    typeText('明早送到');
    enter();
    await waitFor(() => expect(chat.sendChatMessage).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(screen.getByRole('button', { name: '发送' })).not.toHaveClass('ant-btn-loading'));
    expect(textArea()).toHaveValue('明早送到');
    expect(screen.queryByText('消息内容不能为空')).toBeNull();
    expect(chat.getChatMessages).toHaveBeenCalledTimes(1);
  });
});

describe('revoking', () => {
  it.each([
    [
      'a revoke removes the message at once, before the list asked for after it answers',
      () => Promise.resolve(true),
      false,
      2,
    ],
    [
      'a failed revoke leaves it and asks nothing more',
      () => Promise.reject(new ApiError('只能撤回自己的消息', 403)),
      true,
      1,
    ],
  ])('%s', async (_name, outcome, stays, asked) => {
    chat.getChatMessages
      .mockResolvedValueOnce(answer([buyer(1, '在吗'), mine(2, '发错了')]))
      .mockReturnValue(new Promise(() => {}));
    chat.revokeChatMessage.mockImplementation(outcome);
    openAt();
    await screen.findByText('发错了');
    fireEvent.click(within(block('发错了')).getByRole('button', { name: '撤回' }));
    await screen.findByText('确认撤回这条消息？');
    const confirm = screen.getAllByRole('button', { name: '撤回' }).find((b) => b.closest('.ant-popconfirm'))!;
    expect(screen.getByRole('button', { name: '取消' })).toBeInTheDocument();
    fireEvent.click(confirm);
    await waitFor(() => expect(chat.revokeChatMessage).toHaveBeenCalledWith(2));
    await waitFor(() => expect(screen.queryByText('发错了') !== null).toBe(stays));
    expect(screen.getByText('在吗')).toBeInTheDocument();
    expect(chat.getChatMessages).toHaveBeenCalledTimes(asked);
  });
});

describe('answers that arrive late', () => {
  const png = () => new File([new Uint8Array([137, 80, 78, 71])], 'a.png', { type: 'image/png' });
  const revokeSecond = async () => {
    fireEvent.click(within(block('发错了')).getByRole('button', { name: '撤回' }));
    await screen.findByText('确认撤回这条消息？');
    fireEvent.click(screen.getAllByRole('button', { name: '撤回' }).find((b) => b.closest('.ant-popconfirm'))!);
  };
  const hasImage = () => screen.queryByRole('img', { name: '[图片]' }) !== null;

  it.each([
    {
      name: 'a sent message',
      before: [buyer(1, '在吗')],
      act: async () => {
        typeText('明早送到');
        enter();
      },
      after: [buyer(1, '在吗'), mine(2, '明早送到')],
      shown: () => screen.queryByText('明早送到') !== null,
      stays: true,
    },
    {
      name: 'a sent image',
      before: [buyer(1, '在吗')],
      act: async () => {
        fireEvent.change(screen.getByTestId('chat-image-input'), { target: { files: [png()] } });
      },
      after: [buyer(1, '在吗'), mine(2, '[image]/uploads/a.png')],
      shown: hasImage,
      stays: true,
    },
    {
      name: 'a revoked message',
      before: [buyer(1, '在吗'), mine(2, '发错了')],
      act: revokeSecond,
      after: [buyer(1, '在吗')],
      shown: () => screen.queryByText('发错了') !== null,
      stays: false,
    },
  ])(
    "the timer's list asked for before $name does not undo it",
    async ({ before, act: change, after, shown, stays }) => {
      vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
      chat.uploadChatImage.mockResolvedValue('/uploads/a.png');
      chat.revokeChatMessage.mockResolvedValue(true);
      chat.getChatMessages.mockResolvedValueOnce(answer(before));
      openAt();
      await screen.findByText('在吗');
      const timer = deferred<unknown>();
      chat.getChatMessages.mockReturnValueOnce(timer.promise).mockResolvedValue(answer(after));
      await act(() => vi.advanceTimersByTimeAsync(15_000));
      expect(chat.getChatMessages).toHaveBeenCalledTimes(2);

      await change();
      await waitFor(() => expect(shown()).toBe(stays));
      await act(async () => timer.resolve(answer(before)));
      expect(shown()).toBe(stays);
    },
  );

  it('text typed while a message is on its way stays when the send succeeds; the text sent is cleared', async () => {
    const sent = deferred<unknown>();
    chat.getChatMessages.mockResolvedValue(answer([buyer(1, '在吗')]));
    chat.sendChatMessage.mockReturnValueOnce(sent.promise).mockResolvedValueOnce({});
    openAt();
    await screen.findByText('在吗');
    typeText('好的');
    enter();
    typeText('好的，还要两瓶酸奶');
    await act(async () => sent.resolve({}));
    await waitFor(() => expect(chat.getChatMessages).toHaveBeenCalledTimes(2));
    expect(textArea()).toHaveValue('好的，还要两瓶酸奶');

    enter();
    await waitFor(() => expect(textArea()).toHaveValue(''));
    expect(chat.sendChatMessage.mock.calls.map(([, text]) => text)).toEqual(['好的', '好的，还要两瓶酸奶']);
  });
});

describe('the phone button', () => {
  it.each([
    ['the number as a tel: link', '13800000110', 'tel:13800000110'],
    ['only what a number is written with', '138-0000 (0110);x', 'tel:138-0000 (0110)'],
    ['an extension after 转', '0571-87654321转8001', 'tel:0571-87654321;ext=8001'],
  ])('calls %s', async (_name, phone, url) => {
    chat.getChatMessages.mockResolvedValue(answer([], { counterpartyPhone: phone }));
    openAt();
    fireEvent.click(await screen.findByRole('button', { name: new RegExp(phone.replace(/[()]/g, '\\$&')) }));
    await waitFor(() =>
      expect(host.requests.filter((r) => r.cmd === 'open_url').map((r) => r.args)).toEqual([{ url }]),
    );
  });

  it('a number with nothing dialable calls nothing, no number shows no button, and a refusal is ignored', async () => {
    host.on('open_url', () => ({ error: '仅允许 https:// 和 tel: 协议的 URL' }));
    chat.getChatMessages.mockResolvedValueOnce(answer([], { counterpartyPhone: '未留电话' }));
    openAt('/chat/1');
    fireEvent.click(await screen.findByRole('button', { name: /未留电话/ }));
    expect(host.requests.filter((r) => r.cmd === 'open_url')).toEqual([]);

    chat.getChatMessages.mockResolvedValueOnce(answer([], { counterpartyPhone: null }));
    act(() => goTo('/chat/2'));
    await waitFor(() => expect(screen.queryByRole('button', { name: /未留电话/ })).toBeNull());
    expect(screen.queryByRole('button', { name: /phone/ })).toBeNull();

    chat.getChatMessages.mockResolvedValueOnce(answer([], { counterpartyPhone: '13800000110' }));
    act(() => goTo('/chat/3'));
    fireEvent.click(await screen.findByRole('button', { name: /13800000110/ }));
    await waitFor(() => expect(host.requests.filter((r) => r.cmd === 'open_url')).toHaveLength(1));
    expect(screen.getByText('与 李阿姨 沟通中')).toBeInTheDocument();
  });
});

describe('sending an image', () => {
  beforeEach(() => {
    chat.getChatMessages.mockResolvedValue(answer([buyer(1, '在吗')]));
  });
  const choose = (file: File) =>
    fireEvent.change(screen.getByTestId('chat-image-input'), { target: { files: [file] } });
  const png = () => new File([new Uint8Array([137, 80, 78, 71])], 'a.png', { type: 'image/png' });

  it('uploads the image and sends it as an image message', async () => {
    chat.uploadChatImage.mockResolvedValue('http://127.0.0.1:8787/uploads/chat_message/a.png');
    openAt();
    await screen.findByText('在吗');
    const file = png();
    choose(file);
    await waitFor(() =>
      expect(chat.sendChatMessage).toHaveBeenCalledWith(
        3001,
        '[image]http://127.0.0.1:8787/uploads/chat_message/a.png',
      ),
    );
    expect(chat.uploadChatImage).toHaveBeenCalledWith(file);
    await waitFor(() => expect(chat.getChatMessages).toHaveBeenCalledTimes(2));
    expect(screen.getByTestId('chat-image-input')).toHaveValue('');
  });

  it('a file that is not an image gives the warning and sends nothing', async () => {
    openAt();
    await screen.findByText('在吗');
    choose(new File(['%PDF'], 'a.pdf', { type: 'application/pdf' }));
    await dialogTitle('仅支持图片文件');
    expect(screen.getByText('请选择 jpg、png 或 gif 格式的图片')).toBeInTheDocument();
    expect(chat.uploadChatImage).not.toHaveBeenCalled();
    expect(chat.sendChatMessage).not.toHaveBeenCalled();
  });

  it.each([
    [
      'the upload fails with its text',
      () => chat.uploadChatImage.mockRejectedValue(new ApiError('上传失败 (413)', 413)),
      '上传失败 (413)',
    ],
    [
      'the send fails without a text',
      () => {
        chat.uploadChatImage.mockResolvedValue('/uploads/a.png');
        chat.sendChatMessage.mockRejectedValue({ code: 500 });
      },
      '未知错误',
    ],
  ])('%s: the error dialog says so', async (_name, arrange, text) => {
    arrange();
    openAt();
    await screen.findByText('在吗');
    choose(png());
    await dialogTitle('图片发送失败');
    expect(screen.getByText(text)).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: /发送图片/ })).not.toHaveClass('ant-btn-loading'));
    expect(screen.getByTestId('chat-image-input')).toHaveValue('');
  });
});
