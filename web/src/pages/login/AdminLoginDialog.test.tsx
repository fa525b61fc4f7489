import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { installFakeHost, type Answer, type FakeHost } from '@/test/fakeHost';

type Reply = { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>;
const http = vi.hoisted(() => ({
  routes: new Map<string, (body: unknown) => Reply>(),
  sent: [] as { path: string; body: unknown; authorization: string | null }[],
}));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: async (input: string | URL | Request, init?: RequestInit) => {
    const url = new URL(String(input));
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    http.sent.push({ path: url.pathname, body, authorization: new Headers(init?.headers).get('authorization') });
    const route = http.routes.get(url.pathname);
    if (!route) throw new Error(`no route for ${url.pathname}`);
    const reply = await route(body);
    return new Response(reply.body === undefined ? '' : JSON.stringify(reply.body), { status: reply.status });
  },
}));

const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { default: AdminLoginDialog } = await import('@/pages/login/AdminLoginDialog');
const { default: LoginPage } = await import('@/pages/login/LoginPage');

const ADMIN_LOGIN = '/api/v3/auth/admin-login';
const ok = (data: unknown) => ({ status: 200, body: { code: 0, data } });

let host: FakeHost;
let setToken: Answer;
beforeEach(() => {
  http.routes.clear();
  http.sent.length = 0;
  useAuthStore.setState({ ...initialAuthState, loading: false });
  host = installFakeHost();
  setToken = { value: null };
  host.on('set_token', () => setToken);
  host.on('plugin:autostart|is_enabled', () => ({ value: false }));
  http.routes.set(ADMIN_LOGIN, () => ok({ token: 'tok-admin' }));
  http.routes.set('/api/v3/session', () => ok({ user: { nickname: '超管' } }));
  http.routes.set('/api/v3/auth/my-roles', () => ok(['platform_admin']));
  http.routes.set('/api/v3/auth/desktop-login/start', () => ok({ sessionId: 's', pollKey: 'k', qrPayload: 'qr' }));
});
afterEach(() => host.close());

function renderDialog() {
  const onClose = vi.fn();
  render(<AdminLoginDialog visible onClose={onClose} />);
  return onClose;
}

async function fill(phone: string, password: string) {
  if (phone) await userEvent.type(screen.getByPlaceholderText('手机号'), phone);
  if (password) await userEvent.type(screen.getByPlaceholderText('密码'), password);
}

describe('AdminLoginDialog', () => {
  it('shows its fields with their names and focuses the phone', () => {
    renderDialog();
    expect(screen.getByRole('dialog', { name: '管理员登录' })).toBeInTheDocument();
    expect(screen.getByText('仅限系统管理员使用')).toBeInTheDocument();
    const phone = screen.getByPlaceholderText('手机号');
    const password = screen.getByPlaceholderText('密码');
    expect(phone).toHaveFocus();
    expect(phone).toHaveAttribute('name', 'admin-phone');
    expect(phone).toHaveAttribute('autocomplete', 'tel');
    expect(password).toHaveAttribute('type', 'password');
    expect(password).toHaveAttribute('name', 'admin-password');
    expect(password).toHaveAttribute('autocomplete', 'current-password');
    expect(screen.getByRole('button', { name: '登 录' })).toBeEnabled();
  });

  it.each([
    ['a phone of blanks', '   ', 'admin123'],
    ['no password', '13800000004', ''],
  ])('%s: "请输入手机号和密码" without a request', async (_name, phone, password) => {
    renderDialog();
    await fill(phone, password);
    await userEvent.click(screen.getByRole('button', { name: '登 录' }));
    expect(screen.getByRole('alert')).toHaveTextContent('请输入手机号和密码');
    expect(http.sent).toEqual([]);
  });

  it('logs in with the trimmed phone on Enter, stores the token with the host, then loads the session', async () => {
    renderDialog();
    await fill(' 13800000004 ', ' admin123{Enter}');
    await waitFor(() => expect(useAuthStore.getState().isLoggedIn).toBe(true));
    expect(http.sent[0]).toEqual({
      path: ADMIN_LOGIN,
      body: { phone: '13800000004', password: ' admin123' },
      authorization: null,
    });
    expect(host.requests.filter((r) => r.cmd === 'set_token').map((r) => r.args)).toContainEqual({
      token: 'tok-admin',
    });
    expect(useAuthStore.getState().roles).toEqual(['platform_admin']);
    // The password stays in the dialog: nothing of it in the web view's storage.
    expect(JSON.stringify({ ...localStorage })).not.toContain('admin123');
  });

  it.each<[string, () => void, string]>([
    ['an answer without a token', () => http.routes.set(ADMIN_LOGIN, () => ok({})), '登录失败'],
    [
      'a refusal',
      () => http.routes.set(ADMIN_LOGIN, () => ({ status: 400, body: { msg: '手机号或密码错误' } })),
      '手机号或密码错误',
    ],
    [
      'a refusal without a message',
      () => http.routes.set(ADMIN_LOGIN, () => ({ status: 403, body: { msg: '' } })),
      '请求失败 (403)',
    ],
    ['a host that cannot store the token', () => (setToken = { error: 'store locked' }), 'store locked'],
    [
      'a session that does not load',
      () => http.routes.set('/api/v3/session', () => ({ status: 400, body: {} })),
      '请求失败 (400)',
    ],
  ])('%s shows "%s" and lets the user try again', async (_name, arrange, text) => {
    arrange();
    renderDialog();
    await fill('13800000004', 'admin123');
    await userEvent.click(screen.getByRole('button', { name: '登 录' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('button', { name: '登 录' })).toBeEnabled();
    expect(useAuthStore.getState().isLoggedIn).toBe(false);
  });

  it('reads "登录中..." and is disabled while the request runs', async () => {
    let release!: () => void;
    http.routes.set(ADMIN_LOGIN, () => new Promise((resolve) => (release = () => resolve(ok({})))));
    renderDialog();
    await fill('13800000004', 'admin123');
    await userEvent.click(screen.getByRole('button', { name: '登 录' }));
    expect(screen.getByRole('button', { name: '登录中...' })).toBeDisabled();
    release();
    expect(await screen.findByRole('alert')).toHaveTextContent('登录失败');
  });

  it('closes on "返回" and on the overlay, not on a click inside the panel', async () => {
    const onClose = renderDialog();
    await userEvent.click(screen.getByText('仅限系统管理员使用'));
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: '返回' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('opens from "管理员" on the login page, which then leaves for its target', async () => {
    function Landed() {
      const { pathname } = useLocation();
      return <p>landed at {pathname}</p>;
    }
    render(
      <MemoryRouter initialEntries={['/login?redirect=%2Fadmin%2Fusers']}>
        <Routes>
          <Route path="/login" element={<LoginPage />} />
          <Route path="*" element={<Landed />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '管理员' }));
    await fill('13800000004', 'admin123{Enter}');
    expect(await screen.findByText('landed at /admin/users')).toBeInTheDocument();
  });
});
