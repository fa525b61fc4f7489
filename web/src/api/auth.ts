// Authentication endpoints, and the readers of the session and role answers the shell
// keeps: whatever shape the back end sends, the store holds only what was read.
import { apiGet, apiPost, apiRequest } from '@/api/client';
import { readId, readNumber, readRecord, readText, type Fields, type Id } from '@/shared/read';

export type RoleId = 'station_master' | 'community_manager' | 'region_operator' | 'platform_admin';

const ROLE_IDS: readonly RoleId[] = ['station_master', 'community_manager', 'region_operator', 'platform_admin'];
const isRoleId = (value: unknown): value is RoleId => ROLE_IDS.includes(value as RoleId);

/** The desktop login's start as read: each field present only when it has the type it should. */
export interface DesktopLoginStart {
  sessionId?: string;
  pollKey?: string;
  qrPayload?: string;
  expiresAt?: string | number;
}

export interface DesktopLoginStatus {
  /** "approved", "expired"; anything else means still waiting. */
  status: string;
  token?: string;
}

export interface AdminLoginAnswer {
  token?: string;
}

/** The session's user as read: each field present only when it has the type it should. */
export type SessionUser = {
  id?: Id;
  userId?: Id;
  nickname?: string;
  stationId?: Id;
  stationName?: string;
  avatar?: string;
};

export interface SessionAnswer {
  user: SessionUser;
}

const readUser = (user: Fields): SessionUser => ({
  id: readId(user.id),
  userId: readId(user.userId),
  nickname: readText(user.nickname),
  stationId: readId(user.stationId),
  stationName: readText(user.stationName),
  avatar: readText(user.avatar),
});

/** The session answer: a `user` that is missing or no record reads as a user without fields. */
export function readSession(answer: unknown): SessionAnswer {
  const user = readRecord(readRecord(answer)?.user);
  return { user: user === undefined ? {} : readUser(user) };
}

/** One entry of a role list: a role id, or a record naming it in `role`. */
function roleOf(entry: unknown): RoleId | undefined {
  const role = typeof entry === 'string' ? entry : readRecord(entry)?.role;
  return isRoleId(role) ? role : undefined;
}

/**
 * The role answer in any of its forms: a list of role ids, a list of role records, or an
 * object whose `roles` holds either list. Names this workbench does not know are left out;
 * any other shape holds no roles.
 */
export function readRoles(answer: unknown): RoleId[] {
  const list = Array.isArray(answer) ? answer : readRecord(answer)?.roles;
  if (!Array.isArray(list)) return [];
  const roles: RoleId[] = [];
  for (const entry of list) {
    const role = roleOf(entry);
    if (role !== undefined && !roles.includes(role)) roles.push(role);
  }
  return roles;
}

export function readDesktopLoginStart(answer: unknown): DesktopLoginStart {
  const r = readRecord(answer);
  return {
    sessionId: readText(r?.sessionId),
    pollKey: readText(r?.pollKey),
    qrPayload: readText(r?.qrPayload),
    expiresAt: readText(r?.expiresAt) ?? readNumber(r?.expiresAt),
  };
}

/** A status that is no text reads as the empty one: still waiting. */
export function readDesktopLoginStatus(answer: unknown): DesktopLoginStatus {
  const r = readRecord(answer);
  return { status: readText(r?.status) ?? '', token: readText(r?.token) };
}

export const readAdminLogin = (answer: unknown): AdminLoginAnswer => ({ token: readText(readRecord(answer)?.token) });

export async function startDesktopLogin(): Promise<DesktopLoginStart> {
  const answer = await apiPost(
    '/api/v3/auth/desktop-login/start',
    { DeviceName: 'Quenmar', Platform: 'desktop' },
    { skipAuth: true },
  );
  return readDesktopLoginStart(answer);
}

export async function getDesktopLoginStatus(sessionId: string, pollKey: string): Promise<DesktopLoginStatus> {
  const answer = await apiRequest(
    '/api/v3/auth/desktop-login/status' +
      `?sessionId=${encodeURIComponent(sessionId)}&pollKey=${encodeURIComponent(pollKey)}`,
  );
  return readDesktopLoginStatus(answer);
}

/** Ends the session of `token` at the back end (by default the one the client holds). */
export async function postLogout(token?: string): Promise<void> {
  await apiRequest('/api/v3/auth/logout', { method: 'POST', token });
}

export async function getSession(): Promise<SessionAnswer> {
  return readSession(await apiGet<unknown>('/api/v3/session'));
}

/** The role answer as it came: the session store reads it with `readRoles`, the community console for its community. */
export function getMyRoles(): Promise<unknown> {
  return apiGet<unknown>('/api/v3/auth/my-roles');
}

export async function adminLogin(phone: string, password: string): Promise<AdminLoginAnswer> {
  return readAdminLogin(await apiPost('/api/v3/auth/admin-login', { phone, password }, { skipAuth: true }));
}
