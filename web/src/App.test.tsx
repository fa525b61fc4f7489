import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, useLocation } from 'react-router';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { initialAuthState, useAuthStore } from '@/stores/useAuthStore';
import { useOrderStore } from '@/stores/useOrderStore';
import { useNotificationStore } from '@/stores/useNotificationStore';
import { useChatStore } from '@/stores/useChatStore';

const gate = vi.hoisted(() => ({ needLogin: false }));
vi.mock('@/routes', () => ({
  WorkbenchRoutes: () => {
    const location = useLocation();
    return <div data-testid="routes">{location.pathname}</div>;
  },
}));
vi.mock('@/layout/HealthCheckGate', async () => {
  const { useEffect } = await import('react');
  return {
    default: function HealthCheckGate({
      children,
      onNeedLogin,
    }: {
      children: React.ReactNode;
      onNeedLogin: () => void;
    }) {
      useEffect(() => {
        if (gate.needLogin) onNeedLogin();
      }, [onNeedLogin]);
      return gate.needLogin ? null : <>{children}</>;
    },
  };
});
vi.mock('@/pages/login/LoginPage', () => ({ default: () => <div data-testid="login-page" /> }));

const { default: WorkbenchApp } = await import('@/App');

let host: FakeHost;
let calls: string[];
const handlers = new Map<string, number>();

function emit(event: string) {
  const handler = handlers.get(event);
  if (handler === undefined) throw new Error(`${event} not subscribed`);
  act(() => host.emit(event, 1, handler, null));
}

function renderApp(path = '/') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <WorkbenchApp />
    </MemoryRouter>,
  );
}

const storeTarget = (ageMs: number) =>
  localStorage.setItem(
    'pending_notification_target',
    JSON.stringify({ type: 'new_order', targetKind: 'order', targetId: 42, ts: Date.now() - ageMs }),
  );

beforeEach(() => {
  localStorage.clear();
  gate.needLogin = false;
  handlers.clear();
  calls = [];
  host = installFakeHost();
  host.on('plugin:event|listen', (r) => {
    calls.push(`listen ${r.args.event}`);
    handlers.set(r.args.event as string, r.args.handler as number);
    return { value: r.id };
  });
  host.on('plugin:event|unlisten', (r) => {
    calls.push(`unlisten ${r.args.event}`);
    return { value: null };
  });
  const record = (name: string) => () => void calls.push(name);
  useAuthStore.setState({
    ...initialAuthState,
    loading: false,
    isLoggedIn: true,
    initAuth: vi.fn(async () => record('initAuth')()),
    logout: vi.fn(async () => record('logout')()),
  });
  useOrderStore.setState({ startPolling: record('order.startPolling') });
  useNotificationStore.setState({
    startPolling: record('inbox.startPolling'),
    startSse: record('inbox.startSse'),
    stopSse: record('inbox.stopSse'),
  });
  useChatStore.setState({
    startPolling: record('chat.startPolling'),
    startSse: record('chat.startSse'),
    stopSse: record('chat.stopSse'),
  });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  host.close();
  vi.restoreAllMocks();
});

describe('WorkbenchApp', () => {
  it('starts restore, polling, stream and the two subscriptions in order, and releases the stream and both on unmount', async () => {
    const view = renderApp();
    await waitFor(() =>
      expect(calls).toEqual(expect.arrayContaining(['listen notification-dismissed', 'chat.startSse'])),
    );
    // What follows the session comes in a chunk of its own, so the toast listeners may be asked for before it starts.
    expect(calls.filter((c) => !c.startsWith('listen '))).toEqual([
      'initAuth',
      'order.startPolling',
      'inbox.startPolling',
      'chat.startPolling',
      'inbox.startSse',
      'chat.startSse',
    ]);
    expect(calls.filter((c) => c.startsWith('listen '))).toEqual([
      'listen notification-activated',
      'listen notification-dismissed',
    ]);
    calls.length = 0;
    view.unmount();
    await waitFor(() => expect(calls).toHaveLength(4));
    expect(calls).toEqual([
      'inbox.stopSse',
      'chat.stopSse',
      'unlisten notification-activated',
      'unlisten notification-dismissed',
    ]);
  });

  it.each([
    { name: 'restoring', auth: { loading: true }, shows: '正在恢复登录状态…' },
    { name: 'routed', auth: { loading: false, isLoggedIn: true }, shows: 'routes' },
    {
      name: 'routed with the session expired',
      auth: { loading: false, sessionExpired: true },
      shows: '登录状态已失效，请重新登录以继续使用',
    },
  ])('render decision: $name', async ({ auth, shows }) => {
    useAuthStore.setState(auth);
    renderApp();
    // The routes come in a chunk of their own, loaded on first use.
    if (shows === 'routes') expect(await screen.findByTestId('routes')).toBeInTheDocument();
    else expect(screen.getByText(shows)).toBeInTheDocument();
    if (!('sessionExpired' in auth)) expect(screen.queryByText('重新登录')).toBeNull();
  });

  it('the expired banner logs out; the gate asking for login shows the login page until logged in', async () => {
    useAuthStore.setState({ sessionExpired: true, isLoggedIn: false });
    gate.needLogin = true;
    renderApp('/orders/5');
    expect(await screen.findByTestId('login-page')).toBeInTheDocument();
    expect(screen.queryByText('重新登录')).toBeNull();
    gate.needLogin = false;
    act(() => useAuthStore.setState({ isLoggedIn: true, sessionExpired: false }));
    expect(await screen.findByTestId('routes')).toHaveTextContent('/orders/5');

    act(() => useAuthStore.setState({ sessionExpired: true }));
    await userEvent.click(screen.getByRole('button', { name: '重新登录' }));
    expect(calls).toContain('logout');
  });
});

describe('toast clicks', () => {
  const DAY = 24 * 3600 * 1000;
  it.each([
    { name: 'a fresh target navigates once for the two activations of one click', age: 1000, lands: '/orders/42' },
    { name: 'a target older than 7 days is ignored', age: 7 * DAY + 1000, lands: '/' },
    { name: 'no target leaves the page', age: null, lands: '/' },
  ])('$name', async ({ age, lands }) => {
    if (age !== null) storeTarget(age);
    renderApp();
    await waitFor(() => expect(handlers.has('notification-dismissed')).toBe(true));
    await screen.findByTestId('routes');
    emit('notification-activated');
    emit('notification-activated');
    expect(screen.getByTestId('routes')).toHaveTextContent(lands);
    expect(localStorage.getItem('pending_notification_target')).toBeNull();
    const jumps = vi.mocked(console.log).mock.calls.filter((c) => String(c[0]).startsWith('[deep-link]'));
    expect(jumps).toEqual(
      lands === '/' ? [] : [['[deep-link] 通知深链接跳转（notification-activated）:', '/orders/42']],
    );
    // A navigation keeps the subscriptions standing.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(calls.filter((c) => c.includes('listen '))).toEqual([
      'listen notification-activated',
      'listen notification-dismissed',
    ]);
  });

  it('a dismissal discards the target, so a later activation goes nowhere', async () => {
    storeTarget(1000);
    renderApp('/settings');
    await screen.findByTestId('routes');
    await waitFor(() => expect(handlers.has('notification-dismissed')).toBe(true));
    emit('notification-dismissed');
    expect(localStorage.getItem('pending_notification_target')).toBeNull();
    emit('notification-activated');
    expect(screen.getByTestId('routes')).toHaveTextContent('/settings');
  });

  it('a failed subscription is warned about and the workbench runs on', async () => {
    host.on('plugin:event|listen', () => ({ error: 'event plugin missing' }));
    renderApp();
    await waitFor(() =>
      expect(console.warn).toHaveBeenCalledWith('[deep-link] 监听 notification 事件失败:', 'event plugin missing'),
    );
    expect(await screen.findByTestId('routes')).toBeInTheDocument();
  });
});
