import { beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { backend, held, ok, refuse } from '@/test/backend';
import { renderPage } from '@/test/pageRender';
import { useChatStore } from '@/stores/useChatStore';
import ChatListPage from '@/features/chat/ChatListPage';

const LIST = 'GET /api/v3/chat/conversations';

const initial = useChatStore.getState();

function Where() {
  return <p data-testid="where">{decodeURIComponent(useLocation().pathname)}</p>;
}

function openList() {
  return renderPage(
    <MemoryRouter initialEntries={['/chat']}>
      <Routes>
        <Route path="/chat" element={<ChatListPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const ago = (ms: number) => new Date(Date.now() - ms).toISOString();
const items = () => screen.queryAllByTestId('conversation-item');
const skeletons = () => document.querySelectorAll('.ant-skeleton').length;

beforeEach(() => {
  useChatStore.setState(initial, true);
});

describe('the conversation list', () => {
  it('shows each conversation with its kind, origin, preview and age, and the unread sum', async () => {
    backend.on(
      LIST,
      ok({
        items: [
          {
            id: 1,
            title: '李阿姨',
            preview: '牛奶什么时候到？',
            unreadCount: 2,
            updatedAt: ago(30_000),
            targetKind: 'order',
            originalContentTitle: '鲜牛奶 2 箱',
          },
          {
            id: 2,
            title: '王先生',
            preview: '好的',
            unreadCount: 0,
            updatedAt: ago(5 * 60_000 + 1_000),
            targetKind: 'service',
          },
          { id: 3, title: '陈奶奶', preview: '谢谢', updatedAt: ago(3 * 86_400_000 + 60_000), targetKind: 'merchant' },
          {
            id: 4,
            title: '刘女士',
            preview: '在吗',
            unreadCount: 1,
            updatedAt: ago(3_600_000),
            targetKind: 'publication',
          },
          { id: 5, title: '周大爷', preview: '收到', updatedAt: ago(2 * 3_600_000), targetKind: 'conversation' },
        ],
      }),
    );
    openList();

    await screen.findByText('李阿姨');
    expect(screen.getByText('3 条未读')).toBeInTheDocument();
    expect(items().map((row) => row.querySelector('.ant-tag')?.textContent ?? null)).toEqual([
      '订单',
      '服务',
      '代买项目',
      '互助',
      null,
    ]);
    expect(items().map((row) => row.style.background)).toEqual([
      'rgb(246, 255, 237)',
      'rgb(255, 255, 255)',
      'rgb(255, 255, 255)',
      'rgb(246, 255, 237)',
      'rgb(255, 255, 255)',
    ]);
    const first = within(items()[0]);
    expect(first.getByText('来自：鲜牛奶 2 箱')).toBeInTheDocument();
    expect(first.getByText('刚刚')).toBeInTheDocument();
    expect(first.getByText('2', { selector: '.ant-badge *' })).toBeInTheDocument();
    expect(within(items()[1]).queryByText(/来自：/)).toBeNull();
    expect(within(items()[1]).getByText('5分钟前')).toBeInTheDocument();
    expect(within(items()[2]).getByText('3天前')).toBeInTheDocument();
    expect(within(items()[3]).getByText('1小时前')).toBeInTheDocument();
  });

  it('a click opens the conversation', async () => {
    backend.on(LIST, ok({ items: [{ id: 3001, title: '李阿姨', preview: '在吗' }] }));
    openList();
    fireEvent.click(await screen.findByText('李阿姨'));
    expect(screen.getByTestId('where')).toHaveTextContent('/chat/3001');
  });

  it('shows a skeleton until the first answer, then the empty state', async () => {
    const answer = held();
    backend.on(LIST, answer.later);
    openList();
    expect(skeletons()).toBe(5);
    expect(screen.queryByText('暂无客户咨询')).toBeNull();
    answer.release(ok({ items: [] }));
    await screen.findByText('暂无客户咨询');
    expect(skeletons()).toBe(0);
    expect(screen.queryByText(/条未读/)).toBeNull();
  });

  it('a failed load shows the error without a retry', async () => {
    backend.on(LIST, refuse(401));
    openList();
    await screen.findByText('登录已过期，请重新登录');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('conversations the store already holds show at once while they are reloaded', async () => {
    useChatStore.setState({ conversations: [{ id: 9, title: '林先生', preview: '书桌已核验' }] });
    backend.on(LIST, held().later);
    openList();
    expect(screen.getByText('林先生')).toBeInTheDocument();
    await waitFor(() => expect(backend.sent(LIST)).toHaveLength(1));
  });
});
