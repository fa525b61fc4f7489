import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';

// The back end as the host's HTTP facility would reach it: one handler per path.
type Reply = { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>;
const http = vi.hoisted(() => ({
  routes: new Map<string, (url: URL, body: unknown) => Reply>(),
  sent: [] as { path: string; query: string; body: unknown }[],
}));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: async (input: string | URL | Request, init?: RequestInit) => {
    const url = new URL(String(input));
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    http.sent.push({ path: url.pathname, query: url.search, body });
    const route = http.routes.get(url.pathname);
    if (!route) throw new Error(`no route for ${url.pathname}`);
    const reply = await route(url, body);
    return new Response(reply.body === undefined ? '' : JSON.stringify(reply.body), { status: reply.status });
  },
}));

const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { default: LoginPage, formatRemaining, qrLifetime, safeRedirect } = await import('@/pages/login/LoginPage');

const START = '/api/v3/auth/desktop-login/start';
const STATUS = '/api/v3/auth/desktop-login/status';
const ok = (data: unknown) => ({ status: 200, body: { code: 0, data } });
const qrStart = (extra: Record<string, unknown> = {}) =>
  ok({ sessionId: 's-1', pollKey: 'k-1', qrPayload: 'http://demo/qr/approve?sessionId=s-1', ...extra });

let host: FakeHost;
let autostartOn: boolean | Error;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  http.routes.clear();
  http.sent.length = 0;
  useAuthStore.setState({ ...initialAuthState, loading: false });
  host = installFakeHost();
  autostartOn = false;
  host.on('plugin:autostart|is_enabled', () =>
    autostartOn instanceof Error ? { error: autostartOn.message } : { value: autostartOn },
  );
  host.on('plugin:autostart|enable', () => ({ value: null }));
  host.on('set_token', () => ({ value: null }));
  http.routes.set(START, () => qrStart());
  http.routes.set(STATUS, () => ok({ status: 'pending' }));
  http.routes.set('/api/v3/session', () => ok({ user: { nickname: '张站长' } }));
  http.routes.set('/api/v3/auth/my-roles', () => ok(['station_master']));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  host.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/**
 * Lets the fake clock run, then lets what it started finish: host replies are
 * zero-delay timers, which the fake clock fires only once it moves on (1 ms a round).
 */
async function tick(ms = 0) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  for (let i = 0; i < 20; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
      await new Promise((resolve) => setImmediate(resolve));
    });
  }
}
/**
 * Waits until the QR box is no longer loading. The QR image is encoded by
 * zlib off the script thread, so real turns of the event loop are needed.
 */
/** Advances fake time in small steps until `check` holds (a chain of answers can take many turns). */
async function tickUntil(check: () => boolean) {
  for (let i = 0; i < 500 && !check(); i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
      await new Promise((resolve) => setImmediate(resolve));
    });
  }
}
async function settle() {
  for (let i = 0; i < 500; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
      await new Promise((resolve) => setImmediate(resolve));
    });
    if (!document.querySelector('[aria-busy="true"]')) return;
  }
  throw new Error('the QR box kept loading');
}
const count = (path: string) => http.sent.filter((r) => r.path === path).length;
const commands = () => host.requests.map((r) => r.cmd);

function Landed() {
  const { pathname, search } = useLocation();
  return <p>landed at {pathname + search}</p>;
}

async function renderLogin(path = '/login?redirect=%2Forders%3Ftab%3Dmine', { waitForCode = true } = {}) {
  const view = render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={<Landed />} />
      </Routes>
    </MemoryRouter>,
  );
  if (waitForCode) await settle();
  return view;
}

describe('desktop QR login', () => {
  it.each([
    ['ticked while the code is shown: start at login is turned on', true],
    ['left unticked: start at login is not touched', false],
  ])('an approval logs in once and lands on the target (%s)', async (_name, tickBox) => {
    await renderLogin();
    expect(screen.getByRole('img', { name: '登录二维码' }).getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    expect(screen.getByText('2:00 后过期')).toBeInTheDocument();
    expect(screen.getByText('http://demo/qr/approve?sessionId=s-1')).toBeInTheDocument();
    expect(http.sent[0]).toMatchObject({ path: START, body: { DeviceName: 'Quenmar', Platform: 'desktop' } });

    if (tickBox) fireEvent.click(screen.getByRole('checkbox', { name: '开机自动启动' }));
    await tick(2000);
    expect(http.sent.find((r) => r.path === STATUS)?.query).toBe('?sessionId=s-1&pollKey=k-1');
    await tick(1000);
    expect(screen.getByText('1:57 后过期')).toBeInTheDocument();

    http.routes.set(STATUS, () => ok({ status: 'approved', token: 'tok-qr' }));
    await tick(1000);
    expect(screen.getByText('landed at /orders?tab=mine')).toBeInTheDocument();
    expect(useAuthStore.getState()).toMatchObject({ isLoggedIn: true, token: 'tok-qr', roles: ['station_master'] });
    expect(host.requests.filter((r) => r.cmd === 'set_token').map((r) => r.args)).toEqual([{ token: 'tok-qr' }]);
    expect(commands().includes('plugin:autostart|enable')).toBe(tickBox);
    expect(commands()).not.toContain('plugin:autostart|disable');
    await tick(10_000);
    expect(count(STATUS)).toBe(2);
  });

  it('two overlapping polls that both see the approval log in only once', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    http.routes.set(STATUS, async () => {
      await gate;
      return ok({ status: 'approved', token: 'tok-qr' });
    });
    await renderLogin();
    await tick(4000); // two polls in flight, neither answered
    expect(count(STATUS)).toBe(2);
    release();
    await tickUntil(() => screen.queryByText('landed at /orders?tab=mine') !== null);
    await tick();
    expect(screen.getByText('landed at /orders?tab=mine')).toBeInTheDocument();
    expect(count('/api/v3/session')).toBe(1);
    expect(commands().filter((c) => c === 'set_token')).toHaveLength(1);
  });

  it('expires at the end of its lifetime and starts over on "刷新"', async () => {
    http.routes.set(START, () => qrStart({ expiresAt: new Date(Date.now() + 65_000).toISOString() }));
    await renderLogin();
    expect(screen.getByText('1:05 后过期')).toBeInTheDocument();
    await tick(64_000);
    expect(screen.getByText('0:01 后过期')).toBeInTheDocument();
    await tick(1000);
    expect(screen.getByText('二维码已过期')).toBeInTheDocument();
    expect(screen.queryByRole('img', { name: '登录二维码' })).not.toBeInTheDocument();
    expect(screen.queryByText(/后过期/)).not.toBeInTheDocument();
    const polls = count(STATUS);
    await tick(10_000);
    expect(count(STATUS)).toBe(polls);

    http.routes.set(START, () => qrStart());
    fireEvent.click(screen.getByRole('button', { name: /(^| )刷新$/ }));
    await settle();
    expect(screen.getByText('2:00 后过期')).toBeInTheDocument();
    expect(count(START)).toBe(2);
  });

  it.each<[string, unknown, string]>([
    ['an expiresAt in the past expires at once', new Date(Date.now() - 1000).toISOString(), '二维码已过期'],
    ['an expiresAt that does not parse keeps 120 s', 'soon', '2:00 后过期'],
  ])('%s', async (_name, expiresAt, shown) => {
    http.routes.set(START, () => qrStart({ expiresAt }));
    await renderLogin();
    await tick();
    expect(screen.getByText(shown)).toBeInTheDocument();
  });

  it('a status "expired" ends the code; failed polls are ignored', async () => {
    http.routes.set(STATUS, () => ({ status: 400, body: { msg: 'bad poll' } }));
    await renderLogin();
    await tick(4000);
    expect(screen.getByRole('img', { name: '登录二维码' })).toBeInTheDocument();
    http.routes.set(STATUS, () => ok({ status: 'expired' }));
    await tick(2000);
    expect(screen.getByText('二维码已过期')).toBeInTheDocument();
    expect(count(STATUS)).toBe(3);
  });

  it.each<[string, Reply, string, string, string]>([
    [
      'a reply without pollKey',
      ok({ sessionId: 's-1', qrPayload: 'x' }),
      '登录服务异常，请重试',
      '[LoginPage] initDesktopLogin failed:',
      'invalid response',
    ],
    [
      'a refused start',
      { status: 400, body: { msg: '服务维护中' } },
      '登录服务异常，请重试',
      '[LoginPage] initDesktopLogin failed:',
      '服务维护中',
    ],
    [
      'a payload too long for a QR code',
      qrStart({ qrPayload: 'x'.repeat(3000) }),
      '二维码生成失败，请重试',
      '[LoginPage] QRCode.toDataURL failed:',
      'The amount of data is too big to be stored in a QR Code',
    ],
  ])('%s shows the error phase, logs, and "重试" starts over', async (_name, reply, detail, line, message) => {
    http.routes.set(START, () => reply);
    await renderLogin();
    expect(screen.getByText('加载失败')).toBeInTheDocument();
    expect(screen.getByText(detail)).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith(line, message);
    await tick(10_000);
    expect(count(START)).toBe(1); // nothing retried by itself
    expect(count(STATUS)).toBe(0);

    http.routes.set(START, () => qrStart());
    fireEvent.click(screen.getByRole('button', { name: /重试/ }));
    await settle();
    expect(screen.getByRole('img', { name: '登录二维码' })).toBeInTheDocument();
  });

  it('a login that fails after the approval keeps the code with the timers stopped', async () => {
    http.routes.set(STATUS, () => ok({ status: 'approved', token: 'tok-qr' }));
    http.routes.set('/api/v3/session', () => ({ status: 403, body: { msg: 'no session' } }));
    await renderLogin();
    await tick(2000);
    expect(screen.getByRole('img', { name: '登录二维码' })).toBeInTheDocument();
    const shown = screen.getByText(/后过期/).textContent;
    await tick(10_000);
    expect(count(STATUS)).toBe(1);
    expect(screen.getByText(/后过期/).textContent).toBe(shown);
    expect(useAuthStore.getState().isLoggedIn).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: /点击刷新/ }));
    await settle();
    expect(count(START)).toBe(2);
  });

  it.each([
    {
      name: 'the back end answers now: the kept login is restored without a new code',
      session: ok({ user: { nickname: '张站长' } }),
      lands: true,
    },
    { name: 'still no answer: a new code as usual', session: { status: 503 }, lands: false },
  ])('"点击刷新" after a start without network: $name', async ({ session, lands }) => {
    // What a failed restore at start leaves: no token in memory, the host's copy kept.
    useAuthStore.setState({ storedTokenKept: true });
    host.on('get_token', () => ({ value: 'tok-kept' }));
    http.routes.set('/api/v3/session', () => session);
    await renderLogin();
    expect(count(START)).toBe(1);
    fireEvent.click(screen.getByRole('button', { name: /点击刷新/ }));
    if (lands) {
      await tickUntil(() => screen.queryByText(/landed at/) !== null);
      expect(screen.getByText('landed at /orders?tab=mine')).toBeInTheDocument();
      expect(count(START)).toBe(1);
      expect(useAuthStore.getState()).toMatchObject({ isLoggedIn: true, token: 'tok-kept', storedTokenKept: false });
    } else {
      // The session check's own retries run out first.
      await tick(10_000);
      expect(count(START)).toBe(2);
      await settle();
      expect(screen.getByRole('img', { name: '登录二维码' })).toBeInTheDocument();
      expect(useAuthStore.getState()).toMatchObject({ isLoggedIn: false, token: null, storedTokenKept: true });
    }
  });

  it('waits for the session restore before the first code, and stops everything on leaving', async () => {
    useAuthStore.setState({ loading: true });
    const view = await renderLogin(undefined, { waitForCode: false });
    await tick(5000);
    expect(count(START)).toBe(0);
    act(() => useAuthStore.setState({ loading: false }));
    await settle();
    expect(count(START)).toBe(1);
    view.unmount();
    await tick(10_000);
    expect(count(STATUS)).toBe(0);
  });

  it('a restored session leaves at once; without a redirect the target is "/"', async () => {
    useAuthStore.setState({ isLoggedIn: true });
    await renderLogin('/login');
    expect(screen.getByText('landed at /')).toBeInTheDocument();
  });

  it.each([
    [true, true],
    [false, false],
    [new Error('Command plugin:autostart|is_enabled not allowed by ACL'), false],
  ])('start at login %s shows the box ticked: %s', async (answer, ticked) => {
    autostartOn = answer;
    await renderLogin();
    expect((screen.getByRole('checkbox', { name: '开机自动启动' }) as HTMLInputElement).checked).toBe(ticked);
  });

  it('copies the QR content when it is clicked', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await renderLogin();
    fireEvent.click(screen.getByText('http://demo/qr/approve?sessionId=s-1'));
    expect(writeText).toHaveBeenCalledWith('http://demo/qr/approve?sessionId=s-1');
  });

  it('shows the steps and the remembered-login note', async () => {
    await renderLogin();
    for (const text of [
      '扫码登录',
      '使用Orvane手机 App 扫码，安全快捷登录',
      '打开Orvane App',
      '确保已安装最新版Orvane手机客户端',
      '扫描二维码',
      '使用 App 内的扫码功能扫描左侧二维码',
      '确认登录',
      '在手机上点击「确认登录」完成授权',
    ]) {
      expect(screen.getByText(text)).toBeInTheDocument();
    }
    expect(
      screen.getByText(/登录状态已永久记住，下次启动将自动登录；除非点击「退出登录」，否则无需重新扫码。/),
    ).toBeInTheDocument();
  });
});

describe('where a login lands', () => {
  it.each<[string | null, string]>([
    [null, '/'],
    ['/orders?tab=mine', '/orders?tab=mine'],
    ['/', '/'],
    ['//evil.example/x', '/'],
    ['/\\evil.example', '/'],
    ['https://evil.example/', '/'],
    ['orders', '/'],
    ['', '/'],
  ])('redirect %j goes to %s', (redirect, target) => {
    expect(safeRedirect(redirect)).toBe(target);
  });

  it('a foreign redirect on the page lands on "/"', async () => {
    http.routes.set(STATUS, () => ok({ status: 'approved', token: 'tok-qr' }));
    await renderLogin('/login?redirect=%2F%2Fevil.example');
    await tick(2000);
    expect(screen.getByText('landed at /')).toBeInTheDocument();
  });

  it.each<[unknown, number]>([
    [undefined, 120_000],
    ['not a date', 120_000],
    [{}, 120_000],
    ['2030-01-01T00:01:05.000Z', 65_000],
    [Date.parse('2030-01-01T00:00:30.000Z'), 30_000],
  ])('expiresAt %j gives a lifetime of %d ms', (expiresAt, lifetime) => {
    expect(qrLifetime(expiresAt, Date.parse('2030-01-01T00:00:00.000Z'))).toBe(lifetime);
  });

  it.each([
    [120, '2:00 后过期'],
    [65, '1:05 后过期'],
    [9, '0:09 后过期'],
    [0, '0:00 后过期'],
  ])('%d s reads %s', (s, text) => {
    expect(formatRemaining(s)).toBe(text);
  });
});
