import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backend, type Outcome } from '@/test/backend';

const {
  ApiError,
  apiBaseUrl,
  apiDelete,
  apiGet,
  apiGetBytes,
  apiGetText,
  apiPost,
  apiPut,
  apiRequest,
  configureApiClient,
  resolveAssetUrl,
  uploadImage,
} = await import('@/api/client');

const base = apiBaseUrl;

beforeEach(() => {
  configureApiClient({});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Runs a request under fake timers; returns its outcome and when each attempt left. */
async function underFakeTimers<T>(run: () => Promise<T>) {
  vi.useFakeTimers();
  const start = Date.now();
  const times: number[] = [];
  const inner = backend.fetch.getMockImplementation()!;
  backend.fetch.mockImplementation((input, init) => {
    times.push(Date.now() - start);
    return inner(input, init);
  });
  const settled = run().then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
  await vi.advanceTimersByTimeAsync(10_000);
  return { ...(await settled), times };
}

function failure(code: number, errorCode: string | null, message: string) {
  return { error: expect.objectContaining({ name: 'ApiError', code, errorCode, message }) };
}

describe('apiRequest retries and unwraps the envelope', () => {
  const ok = (data: unknown): Outcome => ({ status: 200, body: { code: 0, msg: 'ok', data } });
  const cases: {
    name: string;
    path?: string;
    outcomes: Outcome[];
    expected: { value: unknown } | ReturnType<typeof failure>;
    times: number[];
  }[] = [
    {
      name: '503 three times then 200: data after 1, 2 and 4 s',
      outcomes: [{ status: 503 }, { status: 503 }, { status: 503 }, ok({ id: 7 })],
      expected: { value: { id: 7 } },
      times: [0, 1000, 3000, 7000],
    },
    {
      name: '503 on all four attempts: the body msg and code',
      outcomes: Array(4).fill({ status: 503, body: { code: 50301, msg: '服务维护中', errorCode: 'MAINTENANCE' } }),
      expected: failure(50301, 'MAINTENANCE', '服务维护中'),
      times: [0, 1000, 3000, 7000],
    },
    {
      name: '503 on all four attempts without a body',
      outcomes: Array(4).fill({ status: 503 }),
      expected: failure(503, null, '请求失败 (503)'),
      times: [0, 1000, 3000, 7000],
    },
    {
      name: '500 then 200',
      outcomes: [{ status: 500, raw: '<html>oops' }, ok('x')],
      expected: { value: 'x' },
      times: [0, 1000],
    },
    {
      name: '501 is not retried',
      outcomes: [{ status: 501 }],
      expected: failure(501, null, '请求失败 (501)'),
      times: [0],
    },
    {
      name: '404 is not retried; an unreadable body counts as empty',
      outcomes: [{ status: 404, raw: 'not json' }],
      expected: failure(404, null, '请求失败 (404)'),
      times: [0],
    },
    {
      name: '400 with a back-end error body',
      outcomes: [{ status: 400, body: { code: 40001, msg: '参数错误', errorCode: 'BAD_PARAM' } }],
      expected: failure(40001, 'BAD_PARAM', '参数错误'),
      times: [0],
    },
    {
      name: 'no answer four times: network failure after 7 s',
      outcomes: Array(4).fill({ fail: 'connection refused' }),
      expected: failure(-1, 'NETWORK_ERROR', '网络连接失败: connection refused'),
      times: [0, 1000, 3000, 7000],
    },
    {
      name: 'a host refusal is a transport failure, retried like one',
      outcomes: Array(4).fill({ fail: 'url not allowed on the configured scope: http://evil/' }),
      expected: failure(-1, 'NETWORK_ERROR', '网络连接失败: url not allowed on the configured scope: http://evil/'),
      times: [0, 1000, 3000, 7000],
    },
    {
      name: 'a transport failure then a 503 then 200',
      outcomes: [{ fail: 'reset' }, { status: 503 }, ok(1)],
      expected: { value: 1 },
      times: [0, 1000, 3000],
    },
    {
      name: 'a 5xx on the last attempt after transport failures is final',
      outcomes: [{ fail: 'a' }, { fail: 'b' }, { fail: 'c' }, { status: 502 }],
      expected: failure(502, null, '请求失败 (502)'),
      times: [0, 1000, 3000, 7000],
    },
    {
      name: '401 fails at once',
      outcomes: [{ status: 401, body: { code: 401, msg: 'token invalid' } }],
      expected: failure(401, 'UNAUTHORIZED', '登录已过期，请重新登录'),
      times: [0],
    },
    {
      name: '401 on the logout path is an ordinary failure',
      path: '/api/v3/auth/logout',
      outcomes: [{ status: 401 }],
      expected: failure(401, null, '请求失败 (401)'),
      times: [0],
    },
    { name: 'data 0 is a result', outcomes: [ok(0)], expected: { value: 0 }, times: [0] },
    { name: 'data false is a result', outcomes: [ok(false)], expected: { value: false }, times: [0] },
    { name: 'data "" is a result', outcomes: [ok('')], expected: { value: '' }, times: [0] },
    { name: 'data null', outcomes: [ok(null)], expected: failure(-1, 'EMPTY_DATA', '响应数据为空'), times: [0] },
    {
      name: 'a body without data is returned whole',
      outcomes: [{ status: 200, body: { items: [1], total: 1 } }],
      expected: { value: { items: [1], total: 1 } },
      times: [0],
    },
    {
      name: 'a body of null',
      outcomes: [{ status: 200, raw: 'null' }],
      expected: failure(-1, 'EMPTY_DATA', '响应数据为空'),
      times: [0],
    },
    {
      name: 'a 2xx body that is not JSON',
      outcomes: [{ status: 200, raw: '<html>' }],
      expected: {
        error: expect.objectContaining({
          code: -1,
          errorCode: 'PARSE_ERROR',
          message: expect.stringMatching(/^响应解析失败: .+/),
        }),
      },
      times: [0],
    },
    {
      name: 'an empty 2xx body',
      outcomes: [{ status: 204 }],
      expected: {
        error: expect.objectContaining({
          code: -1,
          errorCode: 'PARSE_ERROR',
          message: expect.stringMatching(/^响应解析失败: /),
        }),
      },
      times: [0],
    },
  ];

  it.each(cases)('$name', async ({ path = '/api/v3/orders', outcomes, expected, times }) => {
    const onUnauthorized = vi.fn();
    configureApiClient({ onUnauthorized });
    backend.answer(...outcomes);
    const result = await underFakeTimers(() => apiRequest(path));
    expect(result).toEqual({ ...expected, times });
    if ('error' in result) expect(result.error).toBeInstanceOf(ApiError);
    const hookExpected = path !== '/api/v3/auth/logout' && outcomes.some((o) => 'status' in o && o.status === 401);
    expect(onUnauthorized).toHaveBeenCalledTimes(hookExpected ? 1 : 0);
  });

  it('logs each failed attempt with its number, and the empty result with the raw body', async () => {
    backend.answer({ fail: 'down' }, { status: 200, body: { data: null, code: 0 } });
    await underFakeTimers(() => apiGet('/api/v3/x'));
    expect(console.warn).toHaveBeenCalledWith(
      '[API] request failed (attempt 0/3):',
      expect.objectContaining({ message: 'down' }),
    );
    expect(console.error).toHaveBeenCalledWith(
      '[API] unwrapped data is null/undefined, raw=',
      '{"data":null,"code":0}',
    );
  });
});

describe('request headers and bodies', () => {
  it('GET carries Content-Type and the token; skipAuth sends none and does not ask for it', async () => {
    const getToken = vi.fn(async () => 'tok-1');
    configureApiClient({ getToken });
    backend.answer({ status: 200, body: { data: 1 } }, { status: 200, body: { data: 2 } });

    await apiGet('/api/v3/a');
    await apiPost('/api/v3/auth/admin-login', { phone: '1' }, { skipAuth: true });

    expect(backend.requests.map((r) => [r.method, r.headers])).toEqual([
      ['GET', { 'content-type': 'application/json', authorization: 'Bearer tok-1' }],
      ['POST', { 'content-type': 'application/json' }],
    ]);
    expect(getToken).toHaveBeenCalledTimes(1);
  });

  it('reads the token once: every retry carries the token the request started with', async () => {
    let n = 0;
    const getToken = vi.fn(() => `tok-${++n}`);
    configureApiClient({ getToken });
    backend.answer({ fail: 'x' }, { status: 502 }, { status: 503 }, { status: 200, body: { data: 'ok' } });
    const result = await underFakeTimers(() => apiGet('/api/v3/a'));
    expect(result).toMatchObject({ value: 'ok' });
    expect(getToken).toHaveBeenCalledTimes(1);
    expect(backend.requests.map((r) => r.headers.authorization)).toEqual(Array(4).fill('Bearer tok-1'));
  });

  it.each([
    { name: 'no getToken', hooks: {} },
    { name: 'an empty token', hooks: { getToken: () => '' } },
    { name: 'a null token', hooks: { getToken: async () => null } },
  ])('without a token ($name) no Authorization is sent', async ({ hooks }) => {
    configureApiClient(hooks);
    backend.answer({ status: 200, body: { data: 1 } });
    await apiGet('/api/v3/a');
    expect(backend.requests[0].headers).toEqual({ 'content-type': 'application/json' });
  });

  it.each([
    { call: () => apiPost('/api/v3/p', { a: 'b c' }), method: 'POST', body: '{"a":"b c"}' },
    { call: () => apiPost('/api/v3/p'), method: 'POST', body: undefined },
    { call: () => apiPost('/api/v3/p', 0), method: 'POST', body: undefined },
    { call: () => apiPut('/api/v3/p', { n: 1 }), method: 'PUT', body: '{"n":1}' },
    { call: () => apiPut('/api/v3/p', ''), method: 'PUT', body: undefined },
    { call: () => apiDelete('/api/v3/p'), method: 'DELETE', body: undefined },
  ])('$method sends body $body', async ({ call, method, body }) => {
    backend.answer({ status: 200, body: { data: true } });
    await call();
    expect(backend.requests[0]).toMatchObject({ url: `${base}/api/v3/p`, method, body });
  });

  it.each([
    { params: undefined, url: '/api/v3/list' },
    { params: {}, url: '/api/v3/list?' },
    { params: { q: 'a b', page: 2, done: false }, url: '/api/v3/list?q=a+b&page=2&done=false' },
    { params: { z: 1, a: '&=?/中' }, url: '/api/v3/list?z=1&a=%26%3D%3F%2F%E4%B8%AD' },
  ])('query $params gives $url', async ({ params, url }) => {
    backend.answer({ status: 200, body: { data: 1 } });
    await apiGet('/api/v3/list', params);
    expect(backend.requests[0].url).toBe(base + url);
  });
});

describe('apiGetText', () => {
  it('sends only Authorization and returns the text', async () => {
    configureApiClient({ getToken: () => 't' });
    backend.answer({ status: 200, raw: 'a,b\n1,2' });
    await expect(apiGetText('/api/v3/export?x=1')).resolves.toBe('a,b\n1,2');
    expect(backend.requests[0]).toMatchObject({
      url: `${base}/api/v3/export?x=1`,
      headers: { authorization: 'Bearer t' },
    });
    expect(Object.keys(backend.requests[0].headers)).toEqual(['authorization']);
  });

  it.each([
    {
      status: 401,
      path: '/api/v3/auth/logout',
      hook: 1,
      error: failure(401, 'UNAUTHORIZED', '登录已过期，请重新登录').error,
    },
    { status: 503, path: '/api/v3/export', hook: 0, error: failure(503, null, '请求失败 (503)').error },
  ])('$status on $path fails at once', async ({ status, path, hook, error }) => {
    const onUnauthorized = vi.fn();
    configureApiClient({ onUnauthorized });
    backend.answer({ status, body: { msg: 'ignored' } });
    await expect(apiGetText(path)).rejects.toEqual(error);
    expect(onUnauthorized).toHaveBeenCalledTimes(hook);
    expect(backend.requests).toHaveLength(1);
  });

  it('lets a transport failure through as the facility reported it', async () => {
    backend.answer({ fail: 'url not allowed on the configured scope: x' });
    await expect(apiGetText('/api/v3/e')).rejects.toThrow(/^url not allowed on the configured scope: x$/);
  });
});

describe('apiGetBytes', () => {
  it('returns the body byte for byte, a leading byte-order mark included, where the text loses it', async () => {
    configureApiClient({ getToken: () => 't' });
    const csv = '\uFEFF编号,金额\r\n1,0.05\r\n';
    backend.answer({ status: 200, raw: csv }, { status: 200, raw: csv });
    const bytes = new Uint8Array(await apiGetBytes('/api/v3/export?type=a'));
    expect([...bytes]).toEqual([...new TextEncoder().encode(csv)]);
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(await apiGetText('/api/v3/export?type=a')).toBe(csv.slice(1));
    expect(backend.requests[0]).toMatchObject({
      url: `${base}/api/v3/export?type=a`,
      headers: { authorization: 'Bearer t' },
    });
  });

  it('fails as the text download does', async () => {
    const onUnauthorized = vi.fn();
    configureApiClient({ onUnauthorized });
    backend.answer({ status: 401 }, { status: 500, body: { msg: 'ignored' } });
    await expect(apiGetBytes('/api/v3/e')).rejects.toEqual(
      failure(401, 'UNAUTHORIZED', '登录已过期，请重新登录').error,
    );
    await expect(apiGetBytes('/api/v3/e')).rejects.toEqual(failure(500, null, '请求失败 (500)').error);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(backend.requests).toHaveLength(2);
  });
});

describe('resolveAssetUrl', () => {
  it.each([
    [undefined, null],
    [null, null],
    ['', null],
    ['   ', null],
    ['  /a.png  ', `${base}/a.png`],
    ['a.png', `${base}/a.png`],
    ['uploads/x/y.jpg', `${base}/uploads/x/y.jpg`],
    [' HTTPS://cdn.example/a.png ', 'HTTPS://cdn.example/a.png'],
    ['http://x.example/b', 'http://x.example/b'],
    ['httpfoo.png', `${base}/httpfoo.png`],
  ])('%j gives %j', (value, expected) => {
    expect(resolveAssetUrl(value)).toBe(expected);
  });
});

describe('uploadImage', () => {
  const utf8 = (text: string) => Array.from(new TextEncoder().encode(text));

  function sentBoundary(): string {
    const type = backend.requests[0].headers['content-type'];
    const match = /^multipart\/form-data; boundary=(----FormBoundary[0-9a-z]+)$/.exec(type);
    expect(match, type).not.toBeNull();
    return match![1];
  }

  async function sentBytes(): Promise<number[]> {
    const body = backend.requests[0].body;
    expect(body).toBeInstanceOf(Uint8Array);
    return Array.from(body as Uint8Array);
  }

  it.each([
    {
      name: 'a named PNG with bytes that look like line ends',
      file: new File([new Uint8Array([0x89, 0x50, 0x0d, 0x0a, 0x00, 0xff])], '照片.png', { type: 'image/png' }),
      category: 'ingredient' as const,
      disposition: 'form-data; name="file"; filename="照片.png"',
      type: 'image/png',
      bytes: [0x89, 0x50, 0x0d, 0x0a, 0x00, 0xff],
    },
    {
      name: 'a name that tries to inject a part header',
      file: new File([new Uint8Array([1])], 'a"\r\nContent-Type: text/html\r\n\r\n.png', { type: 'image/jpeg' }),
      category: undefined,
      disposition: 'form-data; name="file"; filename="a%22%0D%0AContent-Type: text/html%0D%0A%0D%0A.png"',
      type: 'image/jpeg',
      bytes: [1],
    },
    {
      name: 'a file without a type or a name',
      file: new Blob([new Uint8Array([7, 8])]),
      category: 'home_decor' as const,
      disposition: 'form-data; name="file"',
      type: 'application/octet-stream',
      bytes: [7, 8],
    },
  ])('sends the exact multipart bytes: $name', async ({ file, category, disposition, type, bytes }) => {
    configureApiClient({ getToken: () => 'tok' });
    backend.answer({ status: 200, body: { code: 0, data: { url: '/uploads/1.png' } } });

    await expect(uploadImage(file, category)).resolves.toEqual({ url: `${base}/uploads/1.png` });

    const boundary = sentBoundary();
    expect(backend.requests[0]).toMatchObject({ url: `${base}/api/v3/system/upload-image`, method: 'POST' });
    expect(backend.requests[0].headers.authorization).toBe('Bearer tok');
    expect(await sentBytes()).toEqual([
      ...utf8(
        `--${boundary}\r\nContent-Disposition: form-data; name="category"\r\n\r\n${category ?? 'chat_message'}\r\n` +
          `--${boundary}\r\nContent-Disposition: ${disposition}\r\nContent-Type: ${type}\r\n\r\n`,
      ),
      ...bytes,
      ...utf8(`\r\n--${boundary}--\r\n`),
    ]);
  });

  it('draws a fresh boundary for each upload', async () => {
    backend.answer({ status: 200, body: { url: 'a' } }, { status: 200, body: { url: 'b' } });
    await uploadImage(new Blob(['x']));
    await uploadImage(new Blob(['x']));
    const [a, b] = backend.requests.map((r) => r.headers['content-type']);
    expect(a).not.toBe(b);
  });

  it.each([
    {
      name: 'transport failure',
      outcome: { fail: 'connection reset' },
      error: failure(-1, 'UPLOAD_FETCH_FAILED', '上传请求失败: connection reset').error,
    },
    {
      name: 'transport failure without a message',
      outcome: { fail: '' },
      error: failure(-1, 'UPLOAD_FETCH_FAILED', '上传请求失败: 网络错误').error,
    },
    {
      name: '401 is an ordinary failure',
      outcome: { status: 401, raw: '' },
      error: failure(401, 'UPLOAD_FAILED', '上传失败 (401)').error,
    },
    {
      name: '413 with a long text body, cut at 200 characters',
      outcome: { status: 413, raw: 'x'.repeat(300) },
      error: failure(413, 'UPLOAD_FAILED', `上传失败 (413): ${'x'.repeat(200)}`).error,
    },
    {
      name: '2xx without url',
      outcome: { status: 200, body: { code: 0, data: { name: 'a.png' } } },
      error: failure(-1, 'EMPTY_URL', '上传成功但未返回图片地址').error,
    },
    {
      name: '2xx with data null',
      outcome: { status: 200, body: { code: 0, data: null } },
      error: failure(-1, 'EMPTY_URL', '上传成功但未返回图片地址').error,
    },
  ] satisfies { name: string; outcome: Outcome; error: unknown }[])(
    'fails once, no retry, no hook: $name',
    async ({ outcome, error }) => {
      const onUnauthorized = vi.fn();
      configureApiClient({ onUnauthorized });
      backend.answer(outcome);
      await expect(uploadImage(new Blob(['x'], { type: 'image/png' }))).rejects.toEqual(error);
      expect(backend.requests).toHaveLength(1);
      expect(onUnauthorized).not.toHaveBeenCalled();
    },
  );

  it('a 2xx body that is not JSON fails with the parser error, not an ApiError', async () => {
    backend.answer({ status: 200, raw: 'OK' });
    const error = await uploadImage(new Blob(['x'])).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
  });

  it.each([
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['a.png', `${base}/a.png`],
  ])('returns the resolved url of %s', async (url, expected) => {
    backend.answer({ status: 200, body: { url } });
    await expect(uploadImage(new Blob(['x']))).resolves.toEqual({ url: expected });
    expect(console.info).toHaveBeenCalledWith('[uploadImage] success, url:', url);
  });
});
