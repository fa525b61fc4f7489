// The operator's own profile.
import { apiGet, apiPost } from '@/api/client';

export function getProfile<T = Record<string, unknown>>(): Promise<T> {
  return apiGet<T>('/api/v3/profile');
}

export function saveProfile(fields: Record<string, unknown>): Promise<unknown> {
  return apiPost('/api/v3/profile', fields);
}
