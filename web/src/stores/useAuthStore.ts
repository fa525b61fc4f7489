// Who is logged in. The token's only stored copy is the host's; this store
// never writes it to the web view's storage.
import { create } from 'zustand';
import { ApiError, configureApiClient } from '@/api/client';
import { getMyRoles, getSession, postLogout, readRoles, type RoleId, type SessionUser } from '@/api/auth';
import { clearCache, getToken, setToken } from '@/host/commands';

export interface AuthState {
  token: string | null;
  /** The session's user as read (see `readSession`); null while nobody is logged in. */
  user: SessionUser | null;
  isLoggedIn: boolean;
  /** True until the restore at start has finished. */
  loading: boolean;
  roles: RoleId[];
  /** The back end rejected the token while logged in, or a stored token failed at start. */
  sessionExpired: boolean;
  /**
   * The restore at start failed without the back end rejecting the token (no
   * network, a server error): the host's stored copy is kept for the next start,
   * so a logout before the next login leaves it in place.
   */
  storedTokenKept: boolean;
  hasRole: (role: RoleId) => boolean;
  initAuth: () => Promise<void>;
  /**
   * Tries the kept stored token again (the login page's retry after a start
   * without network). Resolves true when the session is restored.
   */
  restoreKeptToken: () => Promise<boolean>;
  login: (token: string) => Promise<void>;
  logout: () => Promise<void>;
}

async function loadStoredToken(): Promise<string | null> {
  try {
    const token: unknown = await getToken();
    return typeof token === 'string' && token !== '' ? token : null;
  } catch {
    // Also "未找到 SessionToken": simply none stored.
    return null;
  }
}

async function persistToken(token: string): Promise<void> {
  try {
    await setToken(token);
  } catch (error) {
    console.error('[authStore] persistToken 失败:', error);
  }
}

async function clearStoredToken(): Promise<void> {
  try {
    await clearCache();
  } catch {
    // Nothing a page could do about it.
  }
}

async function rolesOrNone(): Promise<RoleId[]> {
  try {
    return readRoles(await getMyRoles());
  } catch {
    return [];
  }
}

/** Only a 401 says the token is bad; any other failure says nothing about it. */
function tokenRejected(error: unknown): boolean {
  return error instanceof ApiError && error.code === 401;
}

// Back-end logouts still under way; the session they end is already over here.
let backEndLogouts = 0;

export const initialAuthState = {
  token: null,
  user: null,
  isLoggedIn: false,
  loading: true,
  roles: [] as RoleId[],
  sessionExpired: false,
  storedTokenKept: false,
} satisfies Partial<AuthState>;

/**
 * A key of the logged-in account, or null while nobody is logged in (or the
 * session is still being checked). The same person logging in again gets the
 * same key, whatever the token. A session whose user names nobody is keyed by
 * its own token: it shares what it was told with no other session.
 */
export function accountKey(state: Pick<AuthState, 'isLoggedIn' | 'token' | 'user'>): string | null {
  if (!state.isLoggedIn || state.token === null) return null;
  const user = state.user ?? {};
  const id = user.id ?? user.userId;
  if (id !== undefined) return `id:${id}`;
  const named = [user.nickname, user.stationId, user.stationName];
  if (named.some((field) => field !== undefined)) return `user:${JSON.stringify(named.map((field) => field ?? null))}`;
  return `token:${state.token}`;
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...initialAuthState,

  hasRole: (role) => get().roles.includes(role),

  async initAuth() {
    configureApiClient({
      getToken: () => get().token,
      onUnauthorized: () => {
        if (get().isLoggedIn) set({ sessionExpired: true });
      },
    });
    try {
      const stored = await loadStoredToken();
      if (stored === null) {
        set({ loading: false });
        return;
      }
      set({ token: stored });
      let session;
      try {
        session = await getSession();
      } catch (error) {
        set({
          token: null,
          user: null,
          isLoggedIn: false,
          loading: false,
          sessionExpired: true,
          storedTokenKept: !tokenRejected(error),
        });
        return;
      }
      const roles = await rolesOrNone();
      set({
        user: session.user,
        roles,
        isLoggedIn: true,
        loading: false,
        sessionExpired: false,
        storedTokenKept: false,
      });
    } catch {
      set({ loading: false });
    }
  },

  async restoreKeptToken() {
    if (!get().storedTokenKept || get().isLoggedIn) return false;
    const stored = await loadStoredToken();
    if (stored === null) {
      set({ storedTokenKept: false });
      return false;
    }
    set({ token: stored });
    try {
      const session = await getSession();
      const roles = await rolesOrNone();
      set({ user: session.user, roles, isLoggedIn: true, sessionExpired: false, storedTokenKept: false });
      return true;
    } catch (error) {
      const rejected = tokenRejected(error);
      if (rejected) await clearStoredToken();
      set({ token: null, storedTokenKept: !rejected });
      return false;
    }
  },

  async login(token) {
    set({ token });
    await persistToken(token);
    const session = await getSession();
    const roles = await rolesOrNone();
    set({ user: session.user, roles, isLoggedIn: true, sessionExpired: false, storedTokenKept: false });
  },

  async logout() {
    const { token, isLoggedIn, storedTokenKept } = get();
    // A second logout while the first still tells the back end finds nothing left to end.
    if (backEndLogouts > 0 && token === null && !isLoggedIn) return;
    // The session ends here first, so nothing waits on the back end: the login
    // page stays, and a new login made meanwhile is not undone afterwards.
    // A token that only failed to restore for lack of an answer is left for the next start.
    const keep = storedTokenKept && token === null;
    set({ token: null, user: null, isLoggedIn: false, roles: [], sessionExpired: false, storedTokenKept: keep });
    const cleared = keep ? Promise.resolve() : clearStoredToken();
    if (token === null) {
      await cleared;
      return;
    }
    backEndLogouts++;
    try {
      await Promise.all([
        cleared,
        // Logging out locally must not depend on the back end.
        postLogout(token).catch(() => undefined),
      ]);
    } finally {
      backEndLogouts--;
    }
  },
}));
