// The shell after a login whose session and role answers are not of the shape this workbench
// writes: what was read reaches the layout, and a station master gets the workbench.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, within } from '@testing-library/react';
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

let host: FakeHost;
let nextListener = 0;

beforeEach(() => {
  // The health gate's probe, and the shell's station.
  backend.on('GET /api/v3/orders', ok({ list: [], total: 0 }));
  backend.on('GET /api/v3/station/my', ok({ station: null }));

  host = installFakeHost();
  host.on('get_token', () => ({ value: 'tok-1' }));
  host.on('get_app_version', () => ({ value: '6.1.68' }));
  host.on('set_tray_badge', () => ({ value: null }));
  host.on('plugin:event|listen', () => ({ value: ++nextListener }));
  host.on('plugin:event|unlisten', () => ({ value: null }));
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
  expect(backend.unknown).toEqual([]);
});

const STATION = { nickname: '张站长', stationId: 101, stationName: '东湖一号站' };

describe('a restored session of an unexpected shape', () => {
  it.each([
    {
      name: 'a nickname that is an object',
      user: { ...STATION, nickname: { first: '张' } },
      roles: ['station_master'],
      nickname: '管理员',
      station: '东湖一号站',
    },
    {
      name: 'a station name that is a list',
      user: { ...STATION, stationName: ['东湖一号站'] },
      roles: ['station_master'],
      nickname: '张站长',
      station: 'Quenmar',
    },
    {
      name: 'role records',
      user: STATION,
      roles: [{ role: 'station_master', communityId: 3 }],
      nickname: '张站长',
      station: '东湖一号站',
    },
    {
      name: 'an object holding role records',
      user: STATION,
      roles: { roles: [{ role: 'station_master' }] },
      nickname: '张站长',
      station: '东湖一号站',
    },
  ])('$name: the workbench with its menu', { timeout: 30_000 }, async ({ user, roles, nickname, station }) => {
    backend.on('GET /api/v3/session', ok({ user }));
    backend.on('GET /api/v3/auth/my-roles', ok(roles));
    render(
      <ConfigProvider theme={{ token: { motion: false } }}>
        <MemoryRouter initialEntries={['/']}>
          <WorkbenchApp />
        </MemoryRouter>
      </ConfigProvider>,
    );
    const layout = await screen.findByTestId('main-layout', {}, { timeout: 10_000 });
    const sider = layout.querySelector<HTMLElement>('.ant-layout-sider')!;
    expect(within(sider).getByRole('menuitem', { name: /订单处理/ })).toBeInTheDocument();
    expect(screen.getByTestId('user-menu')).toHaveTextContent(nickname);
    expect(within(layout.querySelector<HTMLElement>('.ant-layout-header')!).getByText(station)).toBeInTheDocument();
    expect(screen.queryByText('无访问权限')).not.toBeInTheDocument();
    expect(screen.queryByText('页面遇到错误')).not.toBeInTheDocument();
  });
});
