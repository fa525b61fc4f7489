import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeFormData, httpFetch } from '@/host/http';
import { installFakeHost, type FakeHost, type Request as HostRequest } from '@/test/fakeHost';

// The facility itself, answered through the fake host, not the test back end of the setup file.
vi.unmock('@/host/http');

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
});

afterEach(() => {
  host.close();
});

const RID = 41;
const b64 = (text: string | Uint8Array) => btoa(typeof text === 'string' ? text : String.fromCharCode(...text));

/** A host that accepts every request and answers with `chunks` as the body. */
function serve(chunks: string[] = ['{"code":0,', '"data":1}'], head: Partial<Record<string, unknown>> = {}) {
  let next = 0;
  host.on('plugin:http|fetch', () => ({ value: RID }));
  host.on('plugin:http|fetch_send', (r) => ({
    value: {
      status: 200,
      statusText: 'OK',
      headers: [
        ['content-type', 'application/json'],
        ['x-trace', 't1'],
      ],
      url: (requestsOf('plugin:http|fetch')[0].args.clientConfig as { url: string }).url,
      rid: r.args.rid,
      ...head,
    },
  }));
  host.on('plugin:http|fetch_read_body', () => {
    const data = chunks[next] ?? '';
    next += 1;
    return { value: { data: b64(data), done: next >= chunks.length } };
  });
  host.on('plugin:http|fetch_cancel', () => ({ value: null }));
  host.on('plugin:http|fetch_cancel_body', () => ({ value: null }));
}

function requestsOf(cmd: string): HostRequest[] {
  return host.requests.filter((r) => r.cmd === cmd);
}

function sentConfig(): {
  method: string;
  url: string;
  headers: [string, string][];
  data: string | null;
  maxRedirections?: number;
} {
  return requestsOf('plugin:http|fetch')[0].args.clientConfig as ReturnType<typeof sentConfig>;
}

/** The body as the host receives it: base64 text. */
const sentBytes = (data: string | null) => (data === null ? null : Array.from(Buffer.from(data, 'base64')));

const bytesOf = (text: string) => Array.from(new TextEncoder().encode(text));
const tick = () => new Promise((resolve) => setTimeout(resolve, 5));

describe('httpFetch', () => {
  it('prepares, sends and streams the body through the host, chunk by chunk', async () => {
    serve();
    const res = await httpFetch('http://127.0.0.1:8787/api/v3/health?a=1', {
      headers: { Authorization: 'Bearer tok', 'Content-Type': 'application/json' },
    });
    expect(sentConfig()).toEqual({
      method: 'GET',
      url: 'http://127.0.0.1:8787/api/v3/health?a=1',
      headers: [
        ['authorization', 'Bearer tok'],
        ['content-type', 'application/json'],
      ],
      data: null,
    });
    expect(requestsOf('plugin:http|fetch_send')[0].args).toEqual({ rid: RID });
    expect(res.status).toBe(200);
    expect(res.ok).toBe(true);
    expect(res.statusText).toBe('OK');
    expect(res.headers.get('x-trace')).toBe('t1');
    expect(res.url).toBe('http://127.0.0.1:8787/api/v3/health?a=1');
    expect(await res.json()).toEqual({ code: 0, data: 1 });
    expect(requestsOf('plugin:http|fetch_read_body').map((r) => r.args)).toEqual([{ rid: RID }, { rid: RID }]);
    expect(host.requests.map((r) => r.cmd)).toEqual([
      'plugin:http|fetch',
      'plugin:http|fetch_send',
      'plugin:http|fetch_read_body',
      'plugin:http|fetch_read_body',
    ]);
  });

  it('resolves with non-2xx statuses: only transport failures reject', async () => {
    serve(['{"msg":"nope"}'], { status: 503, statusText: 'Service Unavailable' });
    const res = await httpFetch('http://127.0.0.1:8787/api/v3/x');
    expect([res.status, res.ok]).toEqual([503, false]);
    expect(await res.json()).toEqual({ msg: 'nope' });
  });

  it.each<[string, () => BodyInit, number[], string | null]>([
    ['a string', () => '{"a":"中"}', bytesOf('{"a":"中"}'), 'text/plain;charset=UTF-8'],
    ['bytes with NUL and 0xFF', () => new Uint8Array([0, 255, 13, 10, 0]), [0, 255, 13, 10, 0], null],
    ['an ArrayBuffer', () => new Uint8Array([1, 2, 3]).buffer, [1, 2, 3], null],
    ['a view into a larger buffer', () => new Uint8Array([9, 1, 2, 9]).subarray(1, 3), [1, 2], null],
    ['a Blob with a type', () => new Blob([new Uint8Array([0, 7])], { type: 'image/png' }), [0, 7], 'image/png'],
    [
      'URLSearchParams',
      () => new URLSearchParams({ q: 'a b', x: '&' }),
      bytesOf('q=a+b&x=%26'),
      'application/x-www-form-urlencoded;charset=UTF-8',
    ],
  ])('sends %s as its exact bytes with the implied content type', async (_name, body, bytes, type) => {
    serve(['']);
    await httpFetch('http://127.0.0.1:8787/up', { method: 'post', body: body() });
    const config = sentConfig();
    expect(config.method).toBe('POST');
    expect(typeof config.data).toBe('string');
    expect(sentBytes(config.data)).toEqual(bytes);
    expect(new Map(config.headers).get('content-type') ?? null).toBe(type);
  });

  it('keeps a content type the caller set', async () => {
    serve(['']);
    await httpFetch('http://127.0.0.1:8787/up', {
      method: 'PUT',
      body: '{}',
      headers: { 'Content-Type': 'application/json' },
    });
    expect(sentConfig().headers).toEqual([['content-type', 'application/json']]);
  });

  it('encodes FormData as multipart bytes, escaping names so they cannot inject part headers', async () => {
    const form = new FormData();
    form.append('category', 'chat_message');
    form.append(
      'fi"le',
      new File([new Uint8Array([0, 1, 255])], 'a"b\r\nContent-Type: text/html\r\n.png', { type: 'image/png' }),
    );
    form.append('blob', new Blob(['x']));
    const { bytes, contentType } = await encodeFormData(form, 'BOUNDARY');
    expect(contentType).toBe('multipart/form-data; boundary=BOUNDARY');
    const expected = [
      ...bytesOf('--BOUNDARY\r\nContent-Disposition: form-data; name="category"\r\n\r\nchat_message\r\n'),
      ...bytesOf(
        '--BOUNDARY\r\nContent-Disposition: form-data; name="fi%22le"; filename="a%22b%0D%0AContent-Type: text/html%0D%0A.png"\r\n',
      ),
      ...bytesOf('Content-Type: image/png\r\n\r\n'),
      0,
      1,
      255,
      ...bytesOf('\r\n--BOUNDARY\r\nContent-Disposition: form-data; name="blob"; filename="blob"\r\n'),
      ...bytesOf('Content-Type: application/octet-stream\r\n\r\nx\r\n--BOUNDARY--\r\n'),
    ];
    expect(Array.from(bytes)).toEqual(expected);

    serve(['']);
    await httpFetch('http://127.0.0.1:8787/api/v3/system/upload-image', { method: 'POST', body: form });
    const sent = sentConfig();
    const type = new Map(sent.headers).get('content-type') ?? '';
    const boundary = /^multipart\/form-data; boundary=(----QuenmarFormBoundary[A-Za-z0-9]{16})$/.exec(type)?.[1];
    expect(boundary).toBeDefined();
    const text = new TextDecoder('latin1').decode(new Uint8Array(sentBytes(sent.data) ?? []));
    expect(text.startsWith(`--${boundary}\r\n`)).toBe(true);
    expect(text.endsWith(`--${boundary}--\r\n`)).toBe(true);
  });

  it('refuses a body on GET before asking the host', async () => {
    serve();
    await expect(httpFetch('http://127.0.0.1:8787/x', { body: 'x' })).rejects.toBeInstanceOf(TypeError);
    expect(host.requests).toEqual([]);
  });

  it.each([
    [
      'the allow-list refusal at fetch',
      'plugin:http|fetch',
      'url not allowed on the configured scope: https://evil.example/',
    ],
    ['a connection failure at send', 'plugin:http|fetch_send', 'Connection refused'],
  ])('rejects with an Error carrying the host text for %s', async (_name, failing, text) => {
    serve();
    host.on(failing, () => ({ error: text }));
    // The read that went out with the send fails with it, as the host does; nothing is left unhandled.
    host.on('plugin:http|fetch_read_body', () => ({ error: text }));
    const error = await httpFetch('https://evil.example/').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(text);
    expect(
      host.requests
        .map((r) => r.cmd)
        .filter((cmd) => cmd !== 'plugin:http|fetch_read_body')
        .at(-1),
    ).toBe(failing);
    await tick();
  });

  it('maps redirect "manual" to no redirections and reports a redirected final URL', async () => {
    serve([''], { url: 'http://127.0.0.1:8787/after' });
    const res = await httpFetch('http://127.0.0.1:8787/before', { redirect: 'manual' });
    expect(sentConfig().maxRedirections).toBe(0);
    expect(res.url).toBe('http://127.0.0.1:8787/after');
    expect(res.redirected).toBe(true);
  });

  it('gives a null body for 204 and lets the host forget the response', async () => {
    serve([], { status: 204, statusText: 'No Content' });
    const res = await httpFetch('http://127.0.0.1:8787/api/v3/auth/logout', { method: 'POST' });
    expect(res.status).toBe(204);
    expect(res.body).toBeNull();
    await tick();
    expect(requestsOf('plugin:http|fetch_cancel_body').map((r) => r.args)).toEqual([{ rid: RID }]);
    // Only the read that went out with the send.
    expect(requestsOf('plugin:http|fetch_read_body')).toHaveLength(1);
  });

  it('sends the first read with the send, so a body the host answers whole needs no other read', async () => {
    serve(['{"code":0}']);
    host.on('plugin:http|fetch_send', () => 'hold');
    const pending = httpFetch('http://127.0.0.1:8787/api/v3/health');
    await tick();
    expect(host.requests.map((r) => r.cmd)).toEqual([
      'plugin:http|fetch',
      'plugin:http|fetch_send',
      'plugin:http|fetch_read_body',
    ]);
    const send = requestsOf('plugin:http|fetch_send')[0];
    host.reply(send.id, {
      value: { status: 200, statusText: 'OK', headers: [], url: 'http://127.0.0.1:8787/api/v3/health', rid: RID },
    });
    expect(await (await pending).json()).toEqual({ code: 0 });
    expect(requestsOf('plugin:http|fetch_read_body')).toHaveLength(1);
  });
});

describe('httpFetch abort', () => {
  // By name: jsdom's AbortSignal makes its reason in another realm than the test's DOMException.
  const isAbortError = (e: unknown) => (e as { name?: unknown } | null)?.name === 'AbortError';

  it('sends nothing for an already aborted signal', async () => {
    serve();
    const controller = new AbortController();
    controller.abort();
    const error = await httpFetch('http://127.0.0.1:8787/x', { signal: controller.signal }).catch((e: unknown) => e);
    expect(isAbortError(error)).toBe(true);
    expect(host.requests).toEqual([]);
  });

  it('cancels the request while the host is sending it', async () => {
    serve();
    host.on('plugin:http|fetch_send', () => 'hold');
    host.on('plugin:http|fetch_cancel', (r) => {
      const send = requestsOf('plugin:http|fetch_send')[0];
      setTimeout(() => host.reply(send.id, { error: 'request cancelled' }), 0);
      return { value: r.args.rid === RID ? null : 'wrong rid' };
    });
    const controller = new AbortController();
    const pending = httpFetch('http://127.0.0.1:8787/slow', { signal: controller.signal });
    await tick();
    controller.abort();
    const error = await pending.catch((e: unknown) => e);
    expect(isAbortError(error)).toBe(true);
    expect(requestsOf('plugin:http|fetch_cancel').map((r) => r.args)).toEqual([{ rid: RID }]);
  });

  it('cancels the body read when aborted mid-body', async () => {
    serve();
    let reads = 0;
    host.on('plugin:http|fetch_read_body', () => {
      reads += 1;
      return reads === 1 ? { value: { data: b64('part'), done: false } } : 'hold';
    });
    host.on('plugin:http|fetch_cancel_body', () => {
      const read = requestsOf('plugin:http|fetch_read_body')[1];
      setTimeout(() => host.reply(read.id, { error: 'response body read cancelled' }), 0);
      return { value: null };
    });
    const controller = new AbortController();
    const res = await httpFetch('http://127.0.0.1:8787/big', { signal: controller.signal });
    const reader = res.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('part');
    const next = reader.read();
    await tick();
    controller.abort();
    const error = await next.catch((e: unknown) => e);
    expect(isAbortError(error)).toBe(true);
    expect(requestsOf('plugin:http|fetch_cancel_body').map((r) => r.args)).toEqual([{ rid: RID }]);
    expect(requestsOf('plugin:http|fetch_cancel')).toEqual([]);
  });

  it('cancelling the body stream tells the host to stop', async () => {
    serve(['a', 'b', 'c']);
    const res = await httpFetch('http://127.0.0.1:8787/big');
    await res.body!.cancel();
    await tick();
    expect(requestsOf('plugin:http|fetch_cancel_body').map((r) => r.args)).toEqual([{ rid: RID }]);
  });
});
