// One QR login per logout. Both the route table and the app root hold a login page (the route's
// for a guard's redirect, the root's for the health gate's request); a logout must mount only
// one of them, whether the router renders its navigation in a transition (the default) or at once.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { ConfigProvider } from 'antd';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { backend, ok } from '@/test/backend';

// The pages behind the shell are not what is tested here.
vi.mock('@/features/registry', () => import('@/test/titledPages'));

const { default: WorkbenchApp } = await import('@/App');
const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');
const { useChatStore } = await import('@/stores/useChatStore');

const START = 'POST /api/v3/auth/desktop-login/start';

let host: FakeHost;
let nextListener = 0;

beforeEach(() => {
  backend.on('GET /api/v3/session', ok({ user: { nickname: '张站长', stationName: '东湖一号站' } }));
  backend.on('GET /api/v3/auth/my-roles', ok(['station_master']));
  // The health gate's probe, and the shell's station.
  backend.on('GET /api/v3/orders', ok({ list: [], total: 0 }));
  backend.on('GET /api/v3/station/my', ok({ station: { id: 1, name: '东湖一号站' } }));
  backend.on('POST /api/v3/auth/logout', ok(null));
  backend.on(START, ok({ sessionId: 's-1', pollKey: 'k-1', qrPayload: 'http://demo/qr/approve?sessionId=s-1' }));
  backend.on('GET /api/v3/auth/desktop-login/status', ok({ status: 'pending' }));

  host = installFakeHost();
  host.on('get_token', () => ({ value: 'tok-1' }));
  host.on('get_app_version', () => ({ value: '6.1.68' }));
  host.on('clear_cache', () => ({ value: null }));
  host.on('set_tray_badge', () => ({ value: null }));
  host.on('plugin:autostart|is_enabled', () => ({ value: false }));
  host.on('plugin:event|listen', () => ({ value: ++nextListener }));
  host.on('plugin:event|unlisten', () => ({ value: null }));
  // The shell checks for an update 10 s after it mounts; a loaded machine may get that far.
  host.on('check_update', () => ({ value: 'latest' }));

  useAuthStore.setState(initialAuthState);
  // The polling stores and the stream have their own tests; here they stay still.
  const still = () => {};
  useOrderStore.setState({ startPolling: still });
  useNotificationStore.setState({ startPolling: still, startSse: still, stopSse: still });
  useChatStore.setState({ startPolling: still, startSse: still, stopSse: still });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  host.close();
  vi.restoreAllMocks();
});

const LOGOUTS = [
  {
    name: 'the user menu\'s "退出登录"',
    logout: async () => {
      fireEvent.mouseEnter(screen.getByTestId('user-menu'));
      fireEvent.click(await screen.findByRole('menuitem', { name: /退出登录/ }));
    },
  },
  {
    name: 'the expired session\'s "重新登录"',
    logout: async () => {
      // What a rejected token does to a logged-in session.
      act(() => useAuthStore.setState({ sessionExpired: true }));
      fireEvent.click(await screen.findByRole('button', { name: '重新登录' }));
    },
  },
];
const ROUTERS = [
  { router: 'navigations in a transition', useTransitions: undefined },
  { router: 'navigations rendered at once', useTransitions: false },
];
const cases = LOGOUTS.flatMap((logout) => ROUTERS.map((router) => ({ ...logout, ...router })));

describe('one QR login per logout', () => {
  it.each(cases)(
    '$name, $router: one login session is started',
    { timeout: 30_000 },
    async ({ logout, useTransitions }) => {
      render(
        <ConfigProvider theme={{ token: { motion: false } }}>
          <MemoryRouter initialEntries={['/orders']} useTransitions={useTransitions}>
            <WorkbenchApp />
          </MemoryRouter>
        </ConfigProvider>,
      );
      await screen.findByTestId('main-layout', {}, { timeout: 10_000 });
      expect(backend.sent(START)).toEqual([]);

      await logout();
      await screen.findByAltText('登录二维码', {}, { timeout: 10_000 });
      // Long enough for a second page's start to be on its way.
      await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
      expect(backend.sent(START)).toHaveLength(1);
      expect(screen.getAllByTestId('login-page')).toHaveLength(1);
      expect(screen.queryByTestId('main-layout')).not.toBeInTheDocument();
    },
  );
});
