// Authentication endpoints.
import { apiGet, apiPost, apiRequest } from '@/api/client';

export type RoleId = 'station_master' | 'community_manager' | 'region_operator' | 'platform_admin';

export interface DesktopLoginStart {
  sessionId: string;
  pollKey: string;
  qrPayload: string;
  expiresAt?: string | number;
}

export interface DesktopLoginStatus {
  /** "approved", "expired"; anything else means still waiting. */
  status: string;
  token?: string;
}

export interface SessionUser {
  nickname?: string;
  stationId?: string | number | null;
  stationName?: string | null;
  [key: string]: unknown;
}

export interface SessionAnswer {
  user: SessionUser;
}

export function startDesktopLogin(): Promise<DesktopLoginStart> {
  return apiPost<DesktopLoginStart>(
    '/api/v3/auth/desktop-login/start',
    { DeviceName: 'Quenmar', Platform: 'desktop' },
    { skipAuth: true },
  );
}

export function getDesktopLoginStatus(sessionId: string, pollKey: string): Promise<DesktopLoginStatus> {
  return apiRequest<DesktopLoginStatus>(
    '/api/v3/auth/desktop-login/status' +
      `?sessionId=${encodeURIComponent(sessionId)}&pollKey=${encodeURIComponent(pollKey)}`,
  );
}

/** Ends the session of `token` at the back end (by default the one the client holds). */
export async function postLogout(token?: string): Promise<void> {
  await apiRequest('/api/v3/auth/logout', { method: 'POST', token });
}

export function getSession(): Promise<SessionAnswer> {
  return apiGet<SessionAnswer>('/api/v3/session');
}

export function getMyRoles(): Promise<RoleId[]> {
  return apiGet<RoleId[]>('/api/v3/auth/my-roles');
}

export function adminLogin(phone: string, password: string): Promise<{ token?: string }> {
  return apiPost<{ token?: string }>('/api/v3/auth/admin-login', { phone, password }, { skipAuth: true });
}
