// A fetch-compatible function over the host's HTTP facility. The host performs the request
// within its URL allow-list; the web view itself opens no connection.
//
// Wire format (all through invoke):
//   plugin:http|fetch {clientConfig: {method, url, headers: [[name, value]...], data: number[] | null,
//                      maxRedirections?}}                       -> rid
//   plugin:http|fetch_send {rid}        -> {status, statusText, headers: [[name, value]...], url, rid}
//   plugin:http|fetch_read_body {rid}   -> {data: base64 text, done: boolean}
//                                          (may go out right after fetch_send: it then waits for
//                                          the headers)
//   plugin:http|fetch_cancel {rid}      -> null (a waiting send or read rejects)
//   plugin:http|fetch_cancel_body {rid} -> null (a waiting read rejects)
import { invoke } from '@/host/ipc';

interface ResponseHead {
  status: number;
  statusText: string;
  headers: [string, string][];
  url: string;
  rid: number;
}

interface BodyChunk {
  data: string;
  done: boolean;
}

// Statuses whose Response may not carry a body.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

/** The host answers failures with a plain text; callers get an Error carrying it. */
function hostError(error: unknown): Error {
  if (error instanceof Error) return error;
  return new Error(typeof error === 'string' ? error : String(error));
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A body goes to the host as base64 text: a list of numbers would take up to four characters a
// byte of the bridge's message limit, base64 takes four for three.
function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

async function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

// Field names and file names as browsers write them in a part header, so that a name can
// neither end the quoted string nor start a header line of its own.
export function escapeMultipartName(name: string): string {
  return name.replace(/"/g, '%22').replace(/\r/g, '%0D').replace(/\n/g, '%0A');
}

function randomBoundary(): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  const random = crypto.getRandomValues(new Uint8Array(16));
  return '----QuenmarFormBoundary' + Array.from(random, (b) => alphabet[b % alphabet.length]).join('');
}

/** multipart/form-data bytes of a FormData, with the boundary they use. */
export async function encodeFormData(
  form: FormData,
  boundary: string = randomBoundary(),
): Promise<{ bytes: Uint8Array; contentType: string }> {
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${escapeMultipartName(name)}"`;
    if (typeof value === 'string') {
      parts.push(encoder.encode(`${head}\r\n\r\n${value}\r\n`));
      continue;
    }
    head += `; filename="${escapeMultipartName(value.name)}"\r\n`;
    head += `Content-Type: ${value.type || 'application/octet-stream'}\r\n\r\n`;
    parts.push(encoder.encode(head), await blobBytes(value), encoder.encode('\r\n'));
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  return { bytes: concat(parts), contentType: `multipart/form-data; boundary=${boundary}` };
}

/** The bytes of a request body and the content type it implies, as fetch extracts them. */
async function extractBody(body: BodyInit): Promise<{ bytes: Uint8Array; type: string | null }> {
  if (typeof body === 'string') return { bytes: new TextEncoder().encode(body), type: 'text/plain;charset=UTF-8' };
  if (body instanceof URLSearchParams) {
    return {
      bytes: new TextEncoder().encode(body.toString()),
      type: 'application/x-www-form-urlencoded;charset=UTF-8',
    };
  }
  if (body instanceof FormData) {
    const { bytes, contentType } = await encodeFormData(body);
    return { bytes, type: contentType };
  }
  if (body instanceof Blob) return { bytes: await blobBytes(body), type: body.type || null };
  if (body instanceof ArrayBuffer) return { bytes: new Uint8Array(body.slice(0)), type: null };
  if (ArrayBuffer.isView(body)) {
    return { bytes: new Uint8Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength)), type: null };
  }
  if (body instanceof ReadableStream) {
    const reader = (body as ReadableStream<Uint8Array>).getReader();
    const parts: Uint8Array[] = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
    }
    return { bytes: concat(parts), type: null };
  }
  throw new TypeError('httpFetch: unsupported body type');
}

function requestUrl(input: string | URL | Request): string {
  const text = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
  return new URL(text, document.baseURI).href;
}

/**
 * fetch() through the host. Rejects with an Error carrying the host's text when the host
 * refuses or cannot perform the request (a URL outside the allow-list, no connection, TLS),
 * and with the signal's abort reason (an AbortError DOMException unless one was given) when
 * the request is aborted. The response body streams from the host chunk by chunk.
 */
export async function httpFetch(input: string | URL | Request, init: RequestInit = {}): Promise<Response> {
  const request = input instanceof Request ? input : null;
  const signal = init.signal ?? request?.signal ?? null;
  if (signal?.aborted) throw abortReason(signal);

  const method = (init.method ?? request?.method ?? 'GET').toUpperCase();
  const url = requestUrl(input);
  const headers = new Headers(init.headers ?? request?.headers);
  let body: Uint8Array | null = null;
  const source = init.body !== undefined ? init.body : request?.body ? await request.arrayBuffer() : null;
  if (source !== null && source !== undefined) {
    if (method === 'GET' || method === 'HEAD') throw new TypeError(`httpFetch: a ${method} request cannot have a body`);
    const extracted = await extractBody(source);
    body = extracted.bytes;
    if (extracted.type !== null && !headers.has('content-type')) headers.set('content-type', extracted.type);
  }
  const redirect = init.redirect ?? request?.redirect ?? 'follow';

  const clientConfig: Record<string, unknown> = {
    method,
    url,
    headers: [...headers.entries()],
    data: body === null ? null : bytesToBase64(body),
  };
  if (redirect !== 'follow') clientConfig.maxRedirections = 0;

  let rid: number;
  try {
    rid = await invoke<number>('plugin:http|fetch', { clientConfig });
  } catch (error) {
    throw hostError(error);
  }

  // From here on an abort cancels what the host is doing for this request.
  let phase: 'send' | 'body' | 'done' = 'send';
  const onAbort = () => {
    if (phase === 'send') void invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
    else if (phase === 'body') void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
    phase = 'done';
  };
  const finish = () => {
    phase = 'done';
    signal?.removeEventListener('abort', onAbort);
  };
  if (signal?.aborted) {
    onAbort();
    throw abortReason(signal);
  }
  signal?.addEventListener('abort', onAbort);

  // The first read goes out with the send: every answer waits for the page's thread, which is
  // busy while a page mounts, and a small body then comes back in the round trip of the headers.
  const sending = invoke<ResponseHead>('plugin:http|fetch_send', { rid });
  let firstRead: Promise<BodyChunk> | null = invoke<BodyChunk>('plugin:http|fetch_read_body', { rid });
  // Its failure is the send's, or reaches the body's reader below; a body never read drops it.
  firstRead.catch(() => {});

  let head: ResponseHead;
  try {
    head = await sending;
  } catch (error) {
    finish();
    if (signal?.aborted) throw abortReason(signal);
    throw hostError(error);
  }
  if (signal?.aborted) {
    phase = 'body';
    onAbort();
    finish();
    throw abortReason(signal);
  }
  phase = 'body';

  const status = head.status;
  if (redirect === 'error' && status >= 300 && status < 400) {
    onAbort();
    finish();
    throw new TypeError(`httpFetch: redirected to ${head.url} with redirect "error"`);
  }

  let stream: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY_STATUSES.has(status)) {
    // Nothing to read: let the host forget the response, if the first read has not ended it.
    void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
    finish();
  } else {
    stream = new ReadableStream<Uint8Array>({
      async pull(controller) {
        try {
          const reading = firstRead ?? invoke<BodyChunk>('plugin:http|fetch_read_body', { rid });
          firstRead = null;
          const chunk = await reading;
          const bytes = base64ToBytes(chunk.data);
          if (bytes.length > 0) controller.enqueue(bytes);
          if (chunk.done) {
            finish();
            controller.close();
          }
        } catch (error) {
          const aborted = signal?.aborted === true;
          finish();
          controller.error(aborted && signal ? abortReason(signal) : hostError(error));
        }
      },
      cancel() {
        if (phase === 'body') void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
        finish();
      },
    });
  }

  let response: Response;
  try {
    response = new Response(stream, { status, statusText: head.statusText, headers: head.headers });
  } catch (error) {
    // A status or header the web view cannot represent: free the host's response.
    if (phase === 'body') void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {});
    finish();
    throw hostError(error);
  }
  // A constructed Response has no URL of its own; report where the request ended, as fetch does.
  Object.defineProperty(response, 'url', { value: head.url });
  Object.defineProperty(response, 'redirected', { value: head.url !== url });
  return response;
}
