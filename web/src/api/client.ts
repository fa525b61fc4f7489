// The one road to the back end: every request leaves through the host's HTTP
// facility (httpFetch), never through the web view's own connections.
import { escapeMultipartName, httpFetch } from '@/host/http';
import { isRecord } from '@/shared/records';

/** A failed request, with the text a page shows as its message. */
export class ApiError extends Error {
  /** An HTTP status, the back end's own code, or -1. */
  readonly code: number;
  readonly errorCode: string | null;

  constructor(message: string, code: number, errorCode: string | null = null) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.errorCode = errorCode;
  }
}

export interface ApiClientHooks {
  getToken?: () => string | null | undefined | Promise<string | null | undefined>;
  onUnauthorized?: () => void;
}

export type QueryParams = Record<string, unknown>;

export interface RequestOptions {
  method?: string;
  /** Query values, in the object's key order; `{}` still appends a lone "?". */
  params?: QueryParams;
  /** Already JSON text. */
  body?: string;
  skipAuth?: boolean;
  /** Sent in place of the hook's token: the back-end logout of a session already ended here. */
  token?: string;
}

/** Back-end origin: scheme and host, no path, no trailing "/". */
export const apiBaseUrl: string = __BACKEND_ORIGIN__;

const assetBase = apiBaseUrl.replace(/\/api\/v3.*$/, '').replace(/\/$/, '');

const MAX_RETRIES = 3;
const RETRY_BASE_MS = 1000;
const UNAUTHORIZED_TEXT = '登录已过期，请重新登录';
const LOGOUT_PATH = '/auth/logout';

let hooks: ApiClientHooks = {};

export function configureApiClient(next: ApiClientHooks): void {
  hooks = { getToken: next.getToken, onUnauthorized: next.onUnauthorized };
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

async function bearer(): Promise<string | null> {
  if (!hooks.getToken) return null;
  const token = await hooks.getToken();
  return token ? `Bearer ${token}` : null;
}

function unauthorized(): ApiError {
  hooks.onUnauthorized?.();
  return new ApiError(UNAUTHORIZED_TEXT, 401, 'UNAUTHORIZED');
}

function queryString(params: QueryParams): string {
  return new URLSearchParams(Object.entries(params).map(([key, value]) => [key, String(value)])).toString();
}

function unwrap(body: unknown): unknown {
  return isRecord(body) && 'data' in body ? body.data : body;
}

async function failureFromBody(response: Response): Promise<ApiError> {
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    // An unreadable error body counts as empty.
  }
  const fields = isRecord(body) ? body : {};
  const code = typeof fields.code === 'number' ? fields.code : response.status;
  const message = typeof fields.msg === 'string' && fields.msg !== '' ? fields.msg : `请求失败 (${response.status})`;
  const errorCode = typeof fields.errorCode === 'string' ? fields.errorCode : null;
  return new ApiError(message, code, errorCode);
}

export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  let url = apiBaseUrl + path;
  if (options.params !== undefined) url += `?${queryString(options.params)}`;

  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  // Read once: every retry carries the token the request started with.
  const authorization = options.skipAuth
    ? null
    : options.token !== undefined
      ? `Bearer ${options.token}`
      : await bearer();
  if (authorization) headers.Authorization = authorization;

  const init: RequestInit = { method: options.method ?? 'GET', headers };
  if (options.body !== undefined) init.body = options.body;

  for (let attempt = 0; ; attempt++) {
    let response: Response;
    try {
      response = await httpFetch(url, init);
    } catch (error) {
      console.warn(`[API] request failed (attempt ${attempt}/${MAX_RETRIES}):`, error);
      if (attempt >= MAX_RETRIES) {
        throw new ApiError(`网络连接失败: ${messageOf(error)}`, -1, 'NETWORK_ERROR');
      }
      await wait(RETRY_BASE_MS * 2 ** attempt);
      continue;
    }

    if (response.status === 401 && !path.includes(LOGOUT_PATH)) throw unauthorized();
    if (response.status >= 500 && response.status !== 501 && attempt < MAX_RETRIES) {
      await wait(RETRY_BASE_MS * 2 ** attempt);
      continue;
    }
    if (!response.ok) throw await failureFromBody(response);

    let body: unknown;
    try {
      body = await response.json();
    } catch (error) {
      console.error('[API] response.json() failed:', error);
      throw new ApiError(`响应解析失败: ${messageOf(error)}`, -1, 'PARSE_ERROR');
    }
    const result = unwrap(body);
    if (result === null || result === undefined) {
      console.error('[API] unwrapped data is null/undefined, raw=', JSON.stringify(body).slice(0, 200));
      throw new ApiError('响应数据为空', -1, 'EMPTY_DATA');
    }
    return result as T;
  }
}

export function apiGet<T = unknown>(path: string, params?: QueryParams): Promise<T> {
  return apiRequest<T>(path, { method: 'GET', params });
}

// A falsy body is not sent at all.
function jsonBody(body: unknown): string | undefined {
  return body ? JSON.stringify(body) : undefined;
}

export function apiPost<T = unknown>(path: string, body?: unknown, options: { skipAuth?: boolean } = {}): Promise<T> {
  return apiRequest<T>(path, { method: 'POST', body: jsonBody(body), skipAuth: options.skipAuth });
}

export function apiPut<T = unknown>(path: string, body?: unknown): Promise<T> {
  return apiRequest<T>(path, { method: 'PUT', body: jsonBody(body) });
}

export function apiDelete<T = unknown>(path: string): Promise<T> {
  return apiRequest<T>(path, { method: 'DELETE' });
}

// A download: one attempt; the caller puts any query into the path.
async function download(path: string): Promise<Response> {
  const headers: Record<string, string> = {};
  const authorization = await bearer();
  if (authorization) headers.Authorization = authorization;
  const response = await httpFetch(apiBaseUrl + path, { method: 'GET', headers });
  if (response.status === 401) throw unauthorized();
  if (!response.ok) throw new ApiError(`请求失败 (${response.status})`, response.status, null);
  return response;
}

/** Plain-text download: one attempt; the caller puts any query into the path. */
export async function apiGetText(path: string): Promise<string> {
  return (await download(path)).text();
}

/**
 * The same download as the bytes the back end sent. Decoding to text drops a leading
 * byte-order mark, which a file handed on to the user must keep.
 */
export async function apiGetBytes(path: string): Promise<ArrayBuffer> {
  return (await download(path)).arrayBuffer();
}

/** An absolute URL for a path or URL the back end gave; null when there is none. */
export function resolveAssetUrl(value: string | null | undefined): string | null {
  const trimmed = (value ?? '').trim();
  if (trimmed === '') return null;
  if (/^https?:\/\//i.test(trimmed)) return trimmed;
  if (trimmed.startsWith('/')) return assetBase + trimmed;
  return `${assetBase}/${trimmed}`;
}

export type UploadCategory = 'chat_message' | 'ingredient' | 'home_decor' | 'home_quick_entry';

/** A file to upload: its bytes, and the name and type a File carries. */
export type UploadFile = Blob & { name?: string };

function concatBytes(parts: Uint8Array[]): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

async function fileBytes(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
  return new Uint8Array(await new Response(file).arrayBuffer());
}

/** The multipart body, built as bytes so the file passes through unchanged. */
async function multipartBody(boundary: string, file: UploadFile, category: string): Promise<Uint8Array<ArrayBuffer>> {
  const utf8 = new TextEncoder();
  // Escaped as browsers do, so a file name cannot inject a part header.
  const fileHeader = file.name ? `; filename="${escapeMultipartName(file.name)}"` : '';
  const head =
    `--${boundary}\r\n` +
    'Content-Disposition: form-data; name="category"\r\n' +
    '\r\n' +
    `${category}\r\n` +
    `--${boundary}\r\n` +
    `Content-Disposition: form-data; name="file"${fileHeader}\r\n` +
    `Content-Type: ${file.type || 'application/octet-stream'}\r\n` +
    '\r\n';
  return concatBytes([utf8.encode(head), await fileBytes(file), utf8.encode(`\r\n--${boundary}--\r\n`)]);
}

export async function uploadImage(
  file: UploadFile,
  category: UploadCategory | string = 'chat_message',
): Promise<{ url: string }> {
  const url = `${apiBaseUrl}/api/v3/system/upload-image`;
  const boundary = `----FormBoundary${Math.random().toString(36).slice(2)}`;
  const body = await multipartBody(boundary, file, category);
  const headers: Record<string, string> = { 'Content-Type': `multipart/form-data; boundary=${boundary}` };
  const authorization = await bearer();
  if (authorization) headers.Authorization = authorization;

  let response: Response;
  try {
    response = await httpFetch(url, { method: 'POST', headers, body });
  } catch (error) {
    const message = error instanceof Error ? error.message : error ? String(error) : '';
    console.error('[uploadImage] fetch failed:', message);
    throw new ApiError(`上传请求失败: ${message || '网络错误'}`, -1, 'UPLOAD_FETCH_FAILED');
  }

  if (!response.ok) {
    let text = '';
    try {
      text = await response.text();
    } catch {
      // Unreadable: reported as empty.
    }
    console.error(`[uploadImage] server error ${response.status}:`, text.slice(0, 500));
    const detail = text !== '' ? `: ${text.slice(0, 200)}` : '';
    throw new ApiError(`上传失败 (${response.status})${detail}`, response.status, 'UPLOAD_FAILED');
  }

  // A body that is not JSON fails with the parser's own error.
  const parsed: unknown = JSON.parse(await response.text());
  const result = unwrap(parsed);
  const found = isRecord(result) ? result.url : undefined;
  if (typeof found !== 'string' || found === '') {
    console.error('[uploadImage] no url in response:', (JSON.stringify(parsed) ?? '').slice(0, 500));
    throw new ApiError('上传成功但未返回图片地址', -1, 'EMPTY_URL');
  }
  console.info('[uploadImage] success, url:', found);
  return { url: resolveAssetUrl(found) ?? found };
}
