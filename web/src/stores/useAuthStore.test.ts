import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backend, type Outcome } from '@/test/backend';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import type { RoleId } from '@/api/auth';

const { accountKey, useAuthStore, initialAuthState } = await import('@/stores/useAuthStore');
const { apiBaseUrl, apiGet, apiPost } = await import('@/api/client');

const USER = { nickname: '张站长', stationId: 's-1', stationName: '一号站' };
const session: Outcome = { status: 200, body: { code: 0, data: { user: USER } } };
const roles: Outcome = { status: 200, body: { code: 0, data: ['station_master'] } };
const unauthorized: Outcome = { status: 401, body: { code: 401, msg: 'token invalid' } };

let host: FakeHost;
let storedToken: string | null;

function hostCommands(): string[] {
  return host.requests.map((r) => r.cmd);
}

function state() {
  const { token, user, isLoggedIn, loading, roles, sessionExpired, storedTokenKept } = useAuthStore.getState();
  return { token, user, isLoggedIn, loading, roles, sessionExpired, storedTokenKept };
}

beforeEach(() => {
  useAuthStore.setState(initialAuthState);
  localStorage.clear();
  host = installFakeHost();
  storedToken = null;
  host.on('get_token', () => (storedToken === null ? { error: '未找到 SessionToken' } : { value: storedToken }));
  host.on('set_token', (r) => {
    storedToken = r.args.token as string;
    return { value: null };
  });
  host.on('clear_cache', () => {
    storedToken = null;
    return { value: null };
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  host.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets the retry waits of a request that finds no back end run out. */
async function settleWithFakeTimers(run: () => Promise<void>) {
  vi.useFakeTimers();
  const done = run();
  await vi.advanceTimersByTimeAsync(10_000);
  await done;
  vi.useRealTimers();
}

describe('initAuth restores the session from the host', () => {
  const loggedOut = { token: null, user: null, isLoggedIn: false, loading: false, roles: [] };
  it.each([
    {
      name: 'no stored token',
      stored: null,
      outcomes: [],
      expected: { ...loggedOut, sessionExpired: false, storedTokenKept: false },
    },
    {
      name: 'a stored token the back end accepts',
      stored: 'tok-stored',
      outcomes: [session, roles],
      expected: {
        token: 'tok-stored',
        user: USER,
        isLoggedIn: true,
        loading: false,
        roles: ['station_master'],
        sessionExpired: false,
        storedTokenKept: false,
      },
    },
    {
      name: 'an accepted token whose roles cannot be read',
      stored: 'tok-stored',
      outcomes: [session, { status: 403, body: { msg: 'forbidden' } }],
      expected: {
        token: 'tok-stored',
        user: USER,
        isLoggedIn: true,
        loading: false,
        roles: [],
        sessionExpired: false,
        storedTokenKept: false,
      },
    },
    {
      name: 'a stored token the back end rejects',
      stored: 'tok-stored',
      outcomes: [unauthorized],
      expected: { ...loggedOut, sessionExpired: true, storedTokenKept: false },
    },
    {
      name: 'no network: the check fails after its retries',
      stored: 'tok-stored',
      outcomes: Array(4).fill({ fail: 'connection refused' }),
      expected: { ...loggedOut, sessionExpired: true, storedTokenKept: true },
    },
    {
      name: 'a server error on every attempt',
      stored: 'tok-stored',
      outcomes: Array(4).fill({ status: 503 }),
      expected: { ...loggedOut, sessionExpired: true, storedTokenKept: true },
    },
  ])('$name', async ({ stored, outcomes, expected }) => {
    storedToken = stored;
    backend.answer(...(outcomes as Outcome[]));
    await settleWithFakeTimers(() => useAuthStore.getState().initAuth());

    expect(state()).toEqual(expected);
    expect(backend.requests.map((r) => r.url.slice(apiBaseUrl.length))).toEqual(
      (outcomes as Outcome[]).map((_, i) =>
        i > 0 && expected.isLoggedIn ? '/api/v3/auth/my-roles' : '/api/v3/session',
      ),
    );
    for (const request of backend.requests) expect(request.headers.authorization).toBe(`Bearer ${stored}`);
    // The restore never touches the host's stored copy itself.
    expect(hostCommands()).toEqual(['get_token']);
    expect(storedToken).toBe(stored);
  });

  it('keeps loading true while the session check runs', async () => {
    storedToken = 'tok';
    let answer!: (o: Outcome) => void;
    backend.answer({ later: new Promise((resolve) => (answer = resolve)) }, roles);
    const done = useAuthStore.getState().initAuth();
    await vi.waitFor(() => expect(backend.requests).toHaveLength(1));
    expect(state()).toMatchObject({ token: 'tok', loading: true, isLoggedIn: false });
    answer(session);
    await done;
    expect(state()).toMatchObject({ loading: false, isLoggedIn: true });
  });

  it.each([
    { name: 'a rejected token is cleared by the next logout', outcome: unauthorized, cleared: true },
    // Regression: a start without network used to lose the stored session for good.
    { name: 'a token that only met no network survives the next logout', outcome: { fail: 'offline' }, cleared: false },
    { name: 'a token that only met a server error survives the next logout', outcome: { status: 502 }, cleared: false },
  ])('$name', async ({ outcome, cleared }) => {
    storedToken = 'tok-stored';
    backend.answer(...Array(4).fill(outcome));
    await settleWithFakeTimers(() => useAuthStore.getState().initAuth());
    // What the start-up check does when it finds no token.
    await useAuthStore.getState().logout();

    expect(storedToken).toBe(cleared ? null : 'tok-stored');
    expect(hostCommands()).toEqual(cleared ? ['get_token', 'clear_cache'] : ['get_token']);
    expect(state()).toMatchObject({ token: null, isLoggedIn: false, sessionExpired: false });
    expect(backend.requests.filter((r) => r.url.endsWith('/auth/logout'))).toHaveLength(0);
  });

  it('a kept token is cleared once a later login is logged out', async () => {
    storedToken = 'tok-old';
    backend.answer(...Array(4).fill({ fail: 'offline' }));
    await settleWithFakeTimers(() => useAuthStore.getState().initAuth());
    backend.answer(session, roles, { status: 200, body: { code: 0, data: true } });
    await useAuthStore.getState().login('tok-new');
    await useAuthStore.getState().logout();
    expect(storedToken).toBeNull();
    expect(state().storedTokenKept).toBe(false);
  });
});

describe('restoreKeptToken: the retry after a start without network', () => {
  it.each([
    { name: 'the back end answers now', outcomes: [session, roles], restored: true, stored: 'tok-stored', kept: false },
    {
      name: 'the back end now rejects the token',
      outcomes: [unauthorized],
      restored: false,
      stored: null,
      kept: false,
    },
    {
      name: 'still no network',
      outcomes: Array(4).fill({ fail: 'offline' }),
      restored: false,
      stored: 'tok-stored',
      kept: true,
    },
  ])('$name', async ({ outcomes, restored, stored, kept }) => {
    storedToken = 'tok-stored';
    backend.answer(...Array(4).fill({ fail: 'offline' }));
    await settleWithFakeTimers(() => useAuthStore.getState().initAuth());
    await useAuthStore.getState().logout();
    backend.answer(...(outcomes as Outcome[]));
    let answer: boolean | undefined;
    await settleWithFakeTimers(async () => {
      answer = await useAuthStore.getState().restoreKeptToken();
    });
    expect(answer).toBe(restored);
    expect(storedToken).toBe(stored);
    expect(state()).toMatchObject({
      isLoggedIn: restored,
      storedTokenKept: kept,
      token: restored ? 'tok-stored' : null,
    });
  });

  it('does nothing when no token was kept', async () => {
    storedToken = 'tok-other';
    expect(await useAuthStore.getState().restoreKeptToken()).toBe(false);
    expect(hostCommands()).toEqual([]);
    expect(backend.requests).toHaveLength(0);
  });
});

describe('login', () => {
  it('stores the token with the host, loads the session and keeps the token out of local storage', async () => {
    await useAuthStore.getState().initAuth();
    backend.answer(session, roles);
    await useAuthStore.getState().login('tok-secret-42');

    expect(state()).toEqual({
      token: 'tok-secret-42',
      user: USER,
      isLoggedIn: true,
      loading: false,
      roles: ['station_master'],
      sessionExpired: false,
      storedTokenKept: false,
    });
    expect(host.requests.filter((r) => r.cmd === 'set_token').map((r) => r.args)).toEqual([{ token: 'tok-secret-42' }]);
    expect(backend.requests.map((r) => r.headers.authorization)).toEqual([
      'Bearer tok-secret-42',
      'Bearer tok-secret-42',
    ]);
    for (const storage of [localStorage, sessionStorage]) {
      const everything = Object.keys(storage)
        .map((k) => k + storage.getItem(k))
        .join();
      expect(everything).not.toContain('tok-secret-42');
    }
    const logged = [...vi.mocked(console.warn).mock.calls, ...vi.mocked(console.error).mock.calls]
      .flat()
      .map(String)
      .join();
    expect(logged).not.toContain('tok-secret-42');
    expect(useAuthStore.getState().hasRole('station_master')).toBe(true);
    expect(useAuthStore.getState().hasRole('platform_admin')).toBe(false);
  });

  it('throws when the session check fails: token in memory, not logged in', async () => {
    await useAuthStore.getState().initAuth();
    backend.answer({ status: 403, body: { code: 40300, msg: '账号已停用' } });
    await expect(useAuthStore.getState().login('tok-x')).rejects.toMatchObject({ code: 40300, message: '账号已停用' });
    expect(state()).toMatchObject({ token: 'tok-x', isLoggedIn: false, user: null });
    expect(storedToken).toBe('tok-x');
  });

  it('goes on when the host cannot store the token, and logs without the token', async () => {
    host.on('set_token', () => ({ error: 'disk full' }));
    backend.answer(session, roles);
    await useAuthStore.getState().login('tok-y');
    expect(state().isLoggedIn).toBe(true);
    expect(console.error).toHaveBeenCalledWith('[authStore] persistToken 失败:', 'disk full');
  });
});

describe('logout', () => {
  async function loggedIn() {
    storedToken = 'tok-1';
    backend.answer(session, roles);
    await useAuthStore.getState().initAuth();
    expect(state().isLoggedIn).toBe(true);
  }

  it.each([
    { name: 'the back end answers', outcome: { status: 200, body: { code: 0, data: true } } },
    { name: 'the back end answers 401', outcome: { status: 401 } },
    { name: 'the back end refuses', outcome: { status: 400, body: { msg: 'no' } } },
  ] satisfies { name: string; outcome: Outcome }[])(
    'clears everything whatever happens: $name',
    async ({ outcome }) => {
      await loggedIn();
      useAuthStore.setState({ sessionExpired: true });
      backend.answer(outcome);
      await useAuthStore.getState().logout();
      expect(state()).toEqual({
        token: null,
        user: null,
        isLoggedIn: false,
        loading: false,
        roles: [],
        sessionExpired: false,
        storedTokenKept: false,
      });
      expect(storedToken).toBeNull();
      const logout = backend.requests[2];
      expect(logout).toMatchObject({ url: `${apiBaseUrl}/api/v3/auth/logout`, method: 'POST', body: undefined });
      expect(logout.headers.authorization).toBe('Bearer tok-1');
    },
  );

  it('ends the session here at once; a second logout while the back end still answers returns at once and sends nothing', async () => {
    await loggedIn();
    let answer!: (o: Outcome) => void;
    backend.answer({ later: new Promise((resolve) => (answer = resolve)) });
    let firstDone = false;
    const first = useAuthStore
      .getState()
      .logout()
      .then(() => (firstDone = true));
    // Logged out before the back end has answered: the login page does not send the user back.
    expect(state()).toMatchObject({ token: null, user: null, isLoggedIn: false, roles: [] });
    await vi.waitFor(() => expect(backend.requests).toHaveLength(3));
    expect(storedToken).toBeNull();

    let secondDone = false;
    await useAuthStore
      .getState()
      .logout()
      .then(() => (secondDone = true));
    expect(secondDone).toBe(true);
    expect(firstDone).toBe(false);

    answer({ status: 200, body: { data: true } });
    await first;
    expect(state().isLoggedIn).toBe(false);
    expect(backend.requests).toHaveLength(3);
    expect(hostCommands().filter((c) => c === 'clear_cache')).toHaveLength(1);

    // The mark is cleared: a later logout runs again.
    await useAuthStore.getState().logout();
    expect(hostCommands().filter((c) => c === 'clear_cache')).toHaveLength(2);
  });

  it.each([
    { name: 'a slow back end', unreachable: false },
    { name: 'an unreachable back end', unreachable: true },
  ])('with $name, a login made while the old logout runs is not undone by it', async ({ unreachable }) => {
    await loggedIn();
    vi.useFakeTimers();
    let answer!: (o: Outcome) => void;
    // Unreachable: every attempt fails and the client retries after 1, 2 and 4 s.
    backend.answer(
      unreachable ? { fail: 'connection refused' } : { later: new Promise((resolve) => (answer = resolve)) },
    );
    const first = useAuthStore.getState().logout();
    await vi.advanceTimersByTimeAsync(1);
    expect(state().isLoggedIn).toBe(false);

    backend.answer(session, roles);
    // The host's answers come on timers too.
    const loggingIn = useAuthStore.getState().login('tok-2');
    await vi.advanceTimersByTimeAsync(50);
    await loggingIn;
    if (unreachable)
      backend.answer({ fail: 'connection refused' }, { fail: 'connection refused' }, { fail: 'connection refused' });
    else answer({ status: 200, body: { data: true } });
    await vi.advanceTimersByTimeAsync(10_000);
    await first;
    vi.useRealTimers();

    expect(state()).toMatchObject({ token: 'tok-2', isLoggedIn: true, user: USER });
    expect(storedToken).toBe('tok-2');
    const logouts = backend.requests.filter((r) => r.url.endsWith('/api/v3/auth/logout'));
    expect(logouts).toHaveLength(unreachable ? 4 : 1);
    // Every attempt ends the old session, never the new one.
    expect(new Set(logouts.map((r) => r.headers.authorization))).toEqual(new Set(['Bearer tok-1']));
  });

  it('without a token sends no request but clears the stored copy', async () => {
    await useAuthStore.getState().initAuth();
    await useAuthStore.getState().logout();
    expect(backend.requests).toHaveLength(0);
    expect(hostCommands()).toEqual(['get_token', 'clear_cache']);
  });
});

describe('a 401 while logged in', () => {
  it.each([
    { name: 'logged in, an ordinary request', login: true, call: () => apiGet('/api/v3/orders'), expired: true },
    { name: 'logged in, the logout path', login: true, call: () => apiPost('/api/v3/auth/logout'), expired: false },
    { name: 'logged out', login: false, call: () => apiGet('/api/v3/orders'), expired: false },
  ])('$name sets sessionExpired: $expired', async ({ login, call, expired }) => {
    if (login) {
      storedToken = 'tok';
      backend.answer(session, roles);
    }
    await useAuthStore.getState().initAuth();
    backend.answer(unauthorized);
    await expect(call()).rejects.toMatchObject({ code: 401 });
    expect(state().sessionExpired).toBe(expired);
    expect(state().isLoggedIn).toBe(login);
  });
});

describe('answers of the wrong shape', () => {
  const answered = (data: unknown): Outcome => ({ status: 200, body: { code: 0, data } });

  it.each([
    {
      name: 'a nickname that is an object',
      session: { user: { nickname: { first: '张' }, stationId: 's-1', stationName: '一号站' } },
      answer: ['station_master'],
      user: { stationId: 's-1', stationName: '一号站' },
      roles: ['station_master'],
    },
    {
      name: 'station fields of the wrong type',
      session: { user: { nickname: '张站长', stationId: { id: 1 }, stationName: 7 } },
      answer: ['station_master'],
      user: { nickname: '张站长' },
      roles: ['station_master'],
    },
    {
      name: 'no user at all, and role records',
      session: {},
      answer: [{ role: 'station_master', communityId: 3 }],
      user: {},
      roles: ['station_master'],
    },
    {
      name: 'a user that is a text, and an object with roles',
      session: { user: '张站长' },
      answer: { roles: ['community_manager', 'resident'] },
      user: {},
      roles: ['community_manager'],
    },
  ])('$name: logged in with what was read', async ({ session, answer, user, roles }) => {
    backend.answer(answered(session), answered(answer));
    await useAuthStore.getState().login('tok');
    const { user: held, roles: heldRoles, isLoggedIn } = state();
    expect({ user: held, roles: heldRoles, isLoggedIn }).toEqual({ user, roles, isLoggedIn: true });
    expect(useAuthStore.getState().hasRole(roles[0] as RoleId)).toBe(true);
  });
});

describe('accountKey', () => {
  const keyAfterLogin = async (token: string, session: unknown) => {
    backend.answer({ status: 200, body: { code: 0, data: session } }, roles, {
      status: 200,
      body: { code: 0, data: true },
    });
    await useAuthStore.getState().login(token);
    const key = accountKey(useAuthStore.getState());
    await useAuthStore.getState().logout();
    return key;
  };

  it.each([
    { name: 'two sessions without a user', first: {}, second: {}, same: false },
    {
      name: 'two sessions whose user names nobody',
      first: { user: { nickname: {}, avatar: 'a.png' } },
      second: { user: { avatar: 'b.png' } },
      same: false,
    },
    {
      name: 'the same id under another token',
      first: { user: { id: 9, nickname: '张站长' } },
      second: { user: { id: 9, nickname: '张站长二' } },
      same: true,
    },
    {
      name: 'the same userId under another token',
      first: { user: { userId: 'u-9' } },
      second: { user: { userId: 'u-9' } },
      same: true,
    },
    { name: 'two ids', first: { user: { id: 9 } }, second: { user: { id: 10 } }, same: false },
  ])('$name: same key $same', async ({ first, second, same }) => {
    const a = await keyAfterLogin('tok-a', first);
    const b = await keyAfterLogin('tok-b', second);
    expect(a).not.toBeNull();
    expect(a === b).toBe(same);
  });
});
