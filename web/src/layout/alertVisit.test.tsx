// A pop-up card or a toast for the page already shown shows its news: the page asks again, and
// the new answer replaces what it showed without the page emptying in between.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigate } from 'react-router';
import { ConfigProvider, message } from 'antd';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { backend, held, ok, type Outcome } from '@/test/backend';

// The two pages an alert may open while they are shown, and the pop-up host, as the shell holds them.
vi.mock('@/routes', async () => {
  const { Route, Routes } = await import('react-router');
  const { default: OrderDetailPage } = await import('@/features/orders/OrderDetailPage');
  const { default: NotificationCenterPage } = await import('@/features/inbox/NotificationCenterPage');
  const { PopupHost } = await import('@/layout/PopupHost');
  return {
    WorkbenchRoutes: () => (
      <>
        <Routes>
          <Route path="/orders/:id" element={<OrderDetailPage />} />
          <Route path="/notifications" element={<NotificationCenterPage />} />
        </Routes>
        <PopupHost />
      </>
    ),
  };
});

const { default: WorkbenchApp } = await import('@/App');
const { useOpenAlertTarget } = await import('@/layout/alertVisit');
const { savePendingTarget } = await import('@/services/notification/pendingTarget');
const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');
const { useChatStore } = await import('@/stores/useChatStore');
const { usePopupStore } = await import('@/stores/usePopupStore');

const inboxPage = (titles: string[]) => ({
  items: titles.map((title, i) => ({
    id: 100 + titles.length - i,
    type: 'system',
    title,
    content: '',
    isRead: false,
    createdAt: '2024-05-01 08:00:00',
  })),
  totalCount: titles.length,
  page: 1,
  pageSize: 20,
});

interface Page {
  page: string;
  path: string;
  route: string;
  /** The page's first answer and the one after the alert. */
  before: unknown;
  after: unknown;
  shown: string;
  news: string;
  /** The alert, as the dispatcher pushes it and remembers its target. */
  alert: { type: string; title: string; content: string; targetKind?: string; targetId?: number; sceneKey?: string };
  /** What shows a first load in place of the page. */
  placeholder: string;
}

const PAGES: Page[] = [
  {
    page: 'the order detail',
    path: '/orders/42',
    route: 'GET /api/v3/orders/42',
    before: { orderNo: 'QM42', title: '鲜牛奶 2 箱', buyerName: '张先生', buyerPhone: '13800000001' },
    after: { orderNo: 'QM42', title: '鲜牛奶 2 箱', buyerName: '李女士', buyerPhone: '13800000001' },
    shown: '张先生',
    news: '李女士',
    alert: {
      type: 'order_status',
      title: '订单更新',
      content: '订单已付款',
      targetKind: 'order',
      targetId: 42,
      sceneKey: 'order_paid',
    },
    placeholder: '.ant-spin-spinning',
  },
  {
    page: 'the notification centre',
    path: '/notifications',
    route: 'GET /api/v3/messages',
    before: inboxPage(['旧的通知']),
    after: inboxPage(['新的通知', '旧的通知']),
    shown: '旧的通知',
    news: '新的通知',
    alert: { type: 'system', title: '新的通知', content: '' },
    placeholder: '.ant-skeleton',
  },
];

const ROADS = [
  {
    road: 'a pop-up card',
    open: async (page: Page) => {
      act(() => usePopupStore.getState().push(page.alert));
      const card = await screen.findByRole('article');
      // An order card asks for the order's phones first; its answer is the page's first one too.
      if (page.alert.targetKind === 'order') await within(card).findByLabelText('复制买家电话');
      return () => fireEvent.click(card);
    },
  },
  {
    road: 'a toast',
    open: async (page: Page) => {
      savePendingTarget(page.alert);
      return () => emit('notification-activated');
    },
  },
];

let host: FakeHost;
const handlers = new Map<string, number>();

function emit(event: string) {
  const handler = handlers.get(event);
  if (handler === undefined) throw new Error(`${event} not subscribed`);
  act(() => host.emit(event, 1, handler, null));
}

beforeEach(() => {
  localStorage.clear();
  backend.on('GET /api/v3/session', ok({ user: { nickname: '张站长' } }));
  backend.on('GET /api/v3/auth/my-roles', ok(['station_master']));
  backend.on('GET /api/v3/orders', ok({ list: [], total: 0 }));
  backend.on('GET /api/v3/station/my', ok({ station: { id: 1, name: '东湖一号站' } }));
  backend.on('POST /api/v3/messages/101/read', ok(true));

  host = installFakeHost();
  handlers.clear();
  host.on('get_token', () => ({ value: 'tok-1' }));
  host.on('get_app_version', () => ({ value: '6.1.68' }));
  host.on('set_tray_badge', () => ({ value: null }));
  host.on('plugin:event|listen', (r) => {
    handlers.set(r.args.event as string, r.args.handler as number);
    return { value: r.id };
  });
  host.on('plugin:event|unlisten', () => ({ value: null }));

  useAuthStore.setState(initialAuthState);
  usePopupStore.getState().clear();
  // The polling stores and the stream have their own tests; here they stay still.
  const still = () => {};
  useOrderStore.setState({ startPolling: still });
  useNotificationStore.setState({ startPolling: still, startSse: still, stopSse: still });
  useChatStore.setState({ startPolling: still, startSse: still, stopSse: still });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  message.destroy();
  host.close();
  vi.restoreAllMocks();
  expect(backend.unknown).toEqual([]);
});

const cases = PAGES.flatMap((page) => ROADS.map((road) => ({ ...page, ...road })));

describe('an alert for the page already shown', () => {
  it.each(cases)('$road for $page asks again and shows the new answer in place', { timeout: 30_000 }, async (row) => {
    let next: () => Outcome | Promise<Outcome> = () => ok(row.before);
    backend.on(row.route, () => next());
    render(
      <ConfigProvider theme={{ token: { motion: false } }}>
        <MemoryRouter initialEntries={[row.path]}>
          <WorkbenchApp />
        </MemoryRouter>
      </ConfigProvider>,
    );
    expect(await screen.findByText(row.shown, {}, { timeout: 10_000 })).toBeInTheDocument();
    await waitFor(() => expect(handlers.has('notification-dismissed')).toBe(true));
    const click = await row.open(row);
    const asked = backend.sent(row.route).length;

    const answer = held();
    next = () => answer.promise;
    click();
    await waitFor(() => expect(backend.sent(row.route)).toHaveLength(asked + 1));
    // While the new answer is on its way, the page keeps what it shows.
    expect(screen.getByText(row.shown)).toBeInTheDocument();
    expect(document.querySelector(row.placeholder)).toBeNull();

    await act(async () => answer.release(ok(row.after)));
    expect(await screen.findByText(row.news)).toBeInTheDocument();
    expect(document.querySelector(row.placeholder)).toBeNull();
    expect(screen.queryByRole('article')).not.toBeInTheDocument();
  });
});

describe('the history after an alert is opened', () => {
  function Opener({ to }: { to: string }) {
    const open = useOpenAlertTarget();
    const navigate = useNavigate();
    const { pathname } = useLocation();
    return (
      <>
        <p data-testid="where">{pathname}</p>
        <button type="button" onClick={() => open(to)}>
          open
        </button>
        <button type="button" onClick={() => void navigate(-1)}>
          back
        </button>
      </>
    );
  }

  it.each([
    // The page shown is not entered a second time: going back leaves it.
    { name: 'the page shown', to: '/orders/42', back: '/orders' },
    { name: 'another page', to: '/orders/43', back: '/orders/42' },
  ])('$name: going back lands on $back', ({ to, back }) => {
    render(
      <MemoryRouter initialEntries={['/orders', '/orders/42']} initialIndex={1}>
        <Opener to={to} />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    expect(screen.getByTestId('where')).toHaveTextContent(to);
    fireEvent.click(screen.getByRole('button', { name: 'back' }));
    expect(screen.getByTestId('where')).toHaveTextContent(back);
  });
});
