// The map configuration: straight through the host's HTTP facility, without the API client,
// so without the session token, retries or the answer's envelope.
import { apiBaseUrl } from '@/api/client';
import { httpFetch } from '@/host/http';

export const MAP_CONFIG_PATH = '/api/v3/map/config';

function errorText(body: unknown): string | null {
  if (typeof body !== 'object' || body === null) return null;
  const error = (body as { error?: unknown }).error;
  return typeof error === 'string' && error !== '' ? error : null;
}

/** The map key, or an Error with the text the map shows. */
export async function fetchMapKey(): Promise<string> {
  const response = await httpFetch(apiBaseUrl + MAP_CONFIG_PATH, { method: 'GET' });
  const text = await response.text();
  if (!response.ok) {
    let body: unknown = null;
    try {
      body = JSON.parse(text);
    } catch {
      // A failed answer need not be JSON; its status says enough.
    }
    throw new Error(errorText(body) ?? `地图配置获取失败: HTTP ${response.status}`);
  }
  const body: unknown = JSON.parse(text);
  const error = errorText(body);
  if (error !== null) throw new Error(error);
  const key = typeof body === 'object' && body !== null ? (body as { key?: unknown }).key : undefined;
  if (typeof key !== 'string' || key === '') throw new Error('TencentMap:WebMapKey 未配置');
  return key;
}
