import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import type { InboxMessage } from '@/api/inbox';
import { backend, held, ok, refuse } from '@/test/backend';
import { renderPage as renderInLocale } from '@/test/pageRender';

const ipc = vi.hoisted(() => ({ invoke: vi.fn((..._args: unknown[]) => Promise.resolve(null)) }));
vi.mock('@/host/ipc', () => ipc);

const { startTrayBadge, useNotificationStore } = await import('@/stores/useNotificationStore');
const { default: NotificationCenterPage } = await import('@/features/inbox/NotificationCenterPage');

const initial = useNotificationStore.getState();

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

function renderPage() {
  return renderInLocale(
    <MemoryRouter initialEntries={['/notifications']}>
      <Routes>
        <Route path="/notifications" element={<NotificationCenterPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const message = (id: number, fields: Partial<InboxMessage> = {}): InboxMessage => ({
  id,
  type: 'new_order',
  title: `消息 ${id}`,
  content: `内容 ${id}`,
  createdAt: '2024-01-01 16:30:00',
  isRead: false,
  ...fields,
});
const MESSAGES = 'GET /api/v3/messages';
const MARK_7 = 'POST /api/v3/messages/7/read';
const MARK_ALL = 'POST /api/v3/messages/read-all';
const page = (list: InboxMessage[], total = list.length) =>
  ok({ items: list, totalCount: total, page: 1, pageSize: 20 });
const asked = () => backend.sent(MESSAGES).map((r) => r.query);
/** The read marks sent, by message id. */
const marked = () =>
  backend.requests.flatMap((r) => {
    const id = /^\/api\/v3\/messages\/([^/]+)\/read$/.exec(r.path)?.[1];
    return r.method === 'POST' && id !== undefined ? [Number(id)] : [];
  });
const rows = () => screen.queryAllByTestId('notification-item');
const row = (title: string) => screen.getByText(title).closest<HTMLElement>('[data-testid="notification-item"]')!;

// The app root reports the unread count to the tray; here the test starts that report.
let stopTrayBadge = () => {};
beforeEach(() => {
  useNotificationStore.setState(initial, true);
  stopTrayBadge = startTrayBadge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // The real list endpoint warns of an empty page.
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  stopTrayBadge();
  vi.restoreAllMocks();
});

describe('the list', () => {
  it('loads page 1 of 20 and shows each message with its type tag, time and unread count', async () => {
    const types = [
      'order_status',
      'order',
      'income',
      'finance',
      'system',
      'audit',
      'fee_change',
      'batch',
      'role_changed',
    ];
    backend.on(
      MESSAGES,
      page(
        types.map((type, i) => message(i + 1, { type, isRead: i > 0 })),
        45,
      ),
    );
    useNotificationStore.setState({ unreadCount: 4 });
    renderPage();

    await screen.findByText('消息 1');
    expect(asked()).toContainEqual({ page: '1', pageSize: '20' });
    expect(rows().map((r) => r.querySelector('.ant-tag')?.textContent)).toEqual([
      '订单',
      '订单',
      '财务',
      '财务',
      '系统',
      '审核',
      '费率',
      '批次',
      '其他',
    ]);
    expect(within(row('消息 1')).getByText('2024-01-02 00:30:00')).toBeInTheDocument();
    expect(row('消息 1')).toHaveStyle({ background: '#f6ffed' });
    expect(row('消息 2')).toHaveStyle({ background: '#fff' });
    expect(screen.getByText('4 条未读')).toBeInTheDocument();
    expect(screen.getByText('共 45 条通知')).toBeInTheDocument();
  });

  it('a change of page loads that page with the page size', async () => {
    backend.on(MESSAGES, page([message(1)], 45));
    renderPage();
    await screen.findByText('消息 1');
    fireEvent.click(screen.getByRole('button', { name: '页 2' }));
    await waitFor(() => expect(asked().at(-1)).toEqual({ page: '2', pageSize: '20' }));
  });

  it.each([
    ['unread messages not in the list ask for a retry', 3, '数据加载中，请重试', true],
    ['nothing unread and nothing listed is simply empty', 0, '暂无通知', false],
  ])('%s', async (_name, unread, text, hasRetry) => {
    backend.on(MESSAGES, page([]));
    useNotificationStore.setState({ unreadCount: unread });
    renderPage();
    await screen.findByText(text);
    expect(screen.queryByRole('button', { name: /重试/ }) !== null).toBe(hasRetry);
  });

  it('a failed load shows the error with a retry that loads page 1 again', async () => {
    // A refusal the client does not retry, so that the page hears of it at once.
    backend.once(MESSAGES, refuse(400, '服务器开小差了'));
    backend.once(MESSAGES, page([message(9)]));
    renderPage();
    await screen.findByText('服务器开小差了');
    fireEvent.click(screen.getByRole('button', { name: /重试/ }));
    await screen.findByText('消息 9');
    expect(asked()).toHaveLength(2);
    expect(asked().at(-1)).toEqual({ page: '1', pageSize: '20' });
  });
});

describe('read marks', () => {
  it('an unread message is marked read before the page goes to its target', async () => {
    backend.on(MESSAGES, page([message(7, { sceneKey: 'seller_new_order', targetKind: 'order', targetId: 7 })]));
    const mark = held();
    backend.on(MARK_7, mark.later);
    useNotificationStore.setState({ unreadCount: 2 });
    renderPage();

    fireEvent.click(await screen.findByText('消息 7'));
    await waitFor(() => expect(marked()).toEqual([7]));
    expect(screen.queryByTestId('where')).toBeNull();
    mark.release(ok(true));
    expect((await screen.findByTestId('where')).textContent).toBe('/orders/7');
    expect(useNotificationStore.getState().unreadCount).toBe(1);
  });

  it('a double click on an unread message sends one read mark and lowers the count and the tray badge by 1', async () => {
    backend.on(MESSAGES, page([message(7, { sceneKey: 'seller_new_order', targetKind: 'order', targetId: 7 })]));
    const mark = held();
    backend.on(MARK_7, mark.later);
    useNotificationStore.setState({ unreadCount: 3 });
    renderPage();

    const item = await screen.findByText('消息 7');
    ipc.invoke.mockClear();
    fireEvent.click(item);
    fireEvent.click(item);
    // Still on the page until the mark is answered.
    expect(screen.queryByTestId('where')).toBeNull();
    await act(async () => mark.release(ok(true)));
    expect((await screen.findByTestId('where')).textContent).toBe('/orders/7');
    expect(marked()).toEqual([7]);
    expect(useNotificationStore.getState().unreadCount).toBe(2);
    expect(ipc.invoke.mock.calls.filter(([cmd]) => cmd === 'set_tray_badge')).toEqual([
      ['set_tray_badge', { count: 2 }],
    ]);
  });

  it('a message whose target is the inbox stays on the page, marked read', async () => {
    backend.on(MESSAGES, page([message(8, { type: 'system' })]));
    backend.on('POST /api/v3/messages/8/read', ok(true));
    useNotificationStore.setState({ unreadCount: 1 });
    renderPage();

    fireEvent.click(await screen.findByText('消息 8'));
    await waitFor(() => expect(row('消息 8')).toHaveStyle({ background: '#fff' }));
    expect(screen.queryByTestId('where')).toBeNull();
    expect(screen.queryByText('1 条未读')).toBeNull();
  });

  it('a read message, or one without an id, opens without a read request; a failed mark changes nothing', async () => {
    backend.on(
      MESSAGES,
      page([
        message(1, { isRead: true, type: 'system' }),
        { ...message(2, { type: 'system' }), id: undefined },
        message(3, { type: 'system' }),
      ]),
    );
    backend.on('POST /api/v3/messages/3/read', refuse(400, '网络连接失败'));
    useNotificationStore.setState({ unreadCount: 5 });
    renderPage();

    fireEvent.click(await screen.findByText('消息 1'));
    fireEvent.click(screen.getByText('消息 2'));
    expect(marked()).toEqual([]);
    fireEvent.click(screen.getByText('消息 3'));
    await waitFor(() => expect(marked()).toEqual([3]));
    expect(row('消息 3')).toHaveStyle({ background: '#f6ffed' });
    expect(screen.getByText('5 条未读')).toBeInTheDocument();
  });

  it('"全部标记已读" clears the count and every mark; a refusal keeps them', async () => {
    backend.on(MESSAGES, page([message(1), message(2)]));
    backend.once(MARK_ALL, refuse(400, '请求失败 (500)'));
    backend.once(MARK_ALL, ok(true));
    useNotificationStore.setState({ unreadCount: 2 });
    renderPage();
    await screen.findByText('消息 1');

    fireEvent.click(screen.getByRole('button', { name: /全部标记已读/ }));
    await waitFor(() => expect(backend.sent(MARK_ALL)).toHaveLength(1));
    expect(screen.getByText('2 条未读')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: /全部标记已读/ }));
    await waitFor(() => expect(screen.queryByText('2 条未读')).toBeNull());
    expect(screen.queryByRole('button', { name: /全部标记已读/ })).toBeNull();
    expect(rows().map((r) => r.style.background)).toEqual(['rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
    // The tray badge follows the store.
    expect(ipc.invoke).toHaveBeenLastCalledWith('set_tray_badge', { count: 0 });
  });
});
