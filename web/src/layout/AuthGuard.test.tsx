import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import type { RoleId } from '@/api/auth';
import { initialAuthState, useAuthStore } from '@/stores/useAuthStore';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import AuthGuard from '@/layout/AuthGuard';
import RoleGuard from '@/layout/RoleGuard';

let host: FakeHost;
beforeEach(() => {
  useAuthStore.setState(initialAuthState);
  host = installFakeHost();
  host.on('clear_cache', () => ({ value: null }));
});
afterEach(() => host.close());

function LoginStandIn() {
  const { pathname, search } = useLocation();
  return <p>login at {pathname + search}</p>;
}

function renderGuarded(path: string, guarded: React.ReactNode) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/login" element={<LoginStandIn />} />
        <Route path="*" element={guarded} />
      </Routes>
    </MemoryRouter>,
  );
}

type Session = { loading?: boolean; isLoggedIn?: boolean; roles?: RoleId[]; token?: string | null };
const PAGE = <p>the page</p>;
const WORKBENCH_403 = '当前账号未开通站长或超管权限，无法使用Quenmar。请使用授权账号扫码登录。';
const ROLE_403 = '当前账号角色无权访问该页面。';

describe('AuthGuard and RoleGuard', () => {
  const cases: [string, Session, 'auth' | 'finance', string][] = [
    ['restoring: a spinner', { loading: true }, 'auth', '加载中...'],
    [
      'logged out: to the login page with the path only',
      { loading: false },
      'auth',
      'login at /login?redirect=%2Forders%2F42',
    ],
    ['logged in without a workbench role', { loading: false, isLoggedIn: true, roles: [] }, 'auth', WORKBENCH_403],
    [
      'a region operator passes AuthGuard',
      { loading: false, isLoggedIn: true, roles: ['region_operator'] },
      'auth',
      'the page',
    ],
    [
      'a community manager passes AuthGuard',
      { loading: false, isLoggedIn: true, roles: ['community_manager'] },
      'auth',
      'the page',
    ],
    ['RoleGuard restoring: a spinner', { loading: true }, 'finance', '加载中...'],
    ['RoleGuard logged out', { loading: false }, 'finance', 'login at /login?redirect=%2Forders%2F42'],
    [
      'RoleGuard refuses a role off its list',
      { loading: false, isLoggedIn: true, roles: ['region_operator'] },
      'finance',
      ROLE_403,
    ],
    [
      'RoleGuard admits one role of several',
      { loading: false, isLoggedIn: true, roles: ['region_operator', 'platform_admin'] },
      'finance',
      'the page',
    ],
  ];

  it.each(cases)('%s', async (_name, session, guard, text) => {
    useAuthStore.setState(session);
    const guarded =
      guard === 'auth' ? (
        <AuthGuard>{PAGE}</AuthGuard>
      ) : (
        <RoleGuard roles={['station_master', 'platform_admin']}>{PAGE}</RoleGuard>
      );
    renderGuarded('/orders/42?tab=mine', guarded);
    expect(await screen.findByText(text)).toBeInTheDocument();
    if (text !== 'the page') expect(screen.queryByText('the page')).not.toBeInTheDocument();
  });

  it.each([
    ['AuthGuard', <AuthGuard>{PAGE}</AuthGuard>, WORKBENCH_403, [] as RoleId[]],
    ['RoleGuard', <RoleGuard roles={['platform_admin']}>{PAGE}</RoleGuard>, ROLE_403, ['station_master'] as RoleId[]],
  ])('%s 403 has the title and logs out with "退出登录"', async (_name, guarded, subtitle, roles) => {
    useAuthStore.setState({ loading: false, isLoggedIn: true, roles });
    renderGuarded('/', guarded);
    expect(screen.getByText('无访问权限')).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '退出登录' }));
    await waitFor(() => expect(host.requests.map((r) => r.cmd)).toEqual(['clear_cache']));
    // Logged out now: the guard itself sends the user to log in.
    expect(await screen.findByText('login at /login?redirect=%2F')).toBeInTheDocument();
  });
});
