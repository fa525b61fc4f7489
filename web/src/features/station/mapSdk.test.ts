import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createHttpStub, type Outcome } from '@/test/httpStub';

const http = createHttpStub();
vi.mock('@/host/http', () => ({ httpFetch: (...args: Parameters<typeof http.fetch>) => http.fetch(...args) }));

const { allowedMainScriptUrl, bootstrapUrl, configuredMapHosts, loadMapSdk, waitForMapSdk } = await import(
  '@/features/station/mapSdk'
);

const PRODUCTION = {
  scriptOrigin: 'https://maps.example.com',
  hosts: [
    'https://maps.example.com',
    'https://*.maps.example.com',
    'https://api.example.com',
    'https://*.static.example.net',
    'https://*.img.example.org',
  ],
};
const TEST_BUILD = { ...PRODUCTION, scriptOrigin: 'http://127.0.0.1:8787' };

describe('allowedMainScriptUrl', () => {
  const base = 'https://maps.example.com/api/js?v=2.exp&key=k';
  it.each([
    ['https://maps.example.com/main.js', 'https://maps.example.com/main.js'],
    ['https://a.b.maps.example.com/main.js', 'https://a.b.maps.example.com/main.js'],
    ['https://api.example.com/v2/main.js', 'https://api.example.com/v2/main.js'],
    ['//cdn.static.example.net/c/main.js', 'https://cdn.static.example.net/c/main.js'],
    ['https://P1.IMG.EXAMPLE.ORG./main.js', 'https://p1.img.example.org./main.js'],
    ['/api/main.js', 'https://maps.example.com/api/main.js'],
    ['https://maps.example.com:443/main.js', 'https://maps.example.com/main.js'],
    ['http://cdn.static.example.net/main.js', null],
    ['https://static.example.net/main.js', null],
    ['https://evil.example/main.js', null],
    ['https://maps.example.com.evil.example/main.js', null],
    ['https://evilmaps.example.com/main.js', null],
    ['https://maps.example.com:8443/main.js', null],
    ['https://user@maps.example.com/main.js', null],
    ['javascript:alert(1)', null],
    ['data:text/javascript,alert(1)', null],
    ['http://127.0.0.1:8787/map-vendor/main.js', null],
  ])('a release build: %s → %s', (address, expected) => {
    expect(allowedMainScriptUrl(address, base, PRODUCTION)).toBe(expected);
  });

  it.each([
    ['http://127.0.0.1:8787/map-vendor/main.js', 'http://127.0.0.1:8787/map-vendor/main.js'],
    ['https://cdn.static.example.net/main.js', 'https://cdn.static.example.net/main.js'],
    ['http://127.0.0.1:8788/map-vendor/main.js', null],
    ['http://localhost:8787/map-vendor/main.js', null],
    ['https://127.0.0.1:8787/map-vendor/main.js', null],
    ['http://127.0.0.1/map-vendor/main.js', null],
    ['http://127.0.0.1:8787@evil.example/main.js', null],
    ['http://x.127.0.0.1:8787/main.js', null],
  ])('a test build accepts its fake vendor exactly: %s → %s', (address, expected) => {
    expect(allowedMainScriptUrl(address, 'http://127.0.0.1:8787/api/js?v=2.exp&key=k', TEST_BUILD)).toBe(expected);
  });
});

const KEY = 'k/+?&=';
const BOOTSTRAP = bootstrapUrl(KEY);
const MAIN = `${configuredMapHosts.scriptOrigin}/map-vendor/main.js`;
const bootText = (main = MAIN) => `qq.maps.__load=function(f){f()};getScript("${main}");getScript("${MAIN}?again")`;
const mainText = 'qq.maps.Map=function(){};';

let nativeWrite: typeof document.write;
let executed: { src: string; async: boolean; writeReplaced: boolean }[];
let observer: MutationObserver;
let defineOnMain: boolean;

// jsdom loads no external script: a main script element "runs" here, defining the namespace.
beforeEach(() => {
  http.reset();
  nativeWrite = document.write;
  executed = [];
  defineOnMain = true;
  observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof HTMLScriptElement) || node.src === '') continue;
        executed.push({ src: node.src, async: node.async, writeReplaced: document.write !== nativeWrite });
        if (defineOnMain && node.src === MAIN) window.qq = { maps: { Map: function Map() {} } as never };
      }
    }
  });
  observer.observe(document.head, { childList: true });
});

afterEach(() => {
  observer.disconnect();
  vi.useRealTimers();
  delete window.qq;
  document.head.innerHTML = '';
  document.write = nativeWrite;
});

const text = (body: string): Outcome => ({ status: 200, raw: body });

describe('loadMapSdk', () => {
  it('checks both texts, then loads bootstrap and main script in order with writes dropped, and marks the page', async () => {
    http.answer(text(bootText()), text(mainText));
    await loadMapSdk(KEY);

    expect(http.sent.map((r) => [r.method, r.url])).toEqual([
      ['GET', `${configuredMapHosts.scriptOrigin}/api/js?v=2.exp&key=k%2F%2B%3F%26%3D`],
      ['GET', MAIN],
    ]);
    expect(executed).toEqual([
      { src: BOOTSTRAP, async: false, writeReplaced: true },
      { src: MAIN, async: false, writeReplaced: true },
    ]);
    expect(document.write).toBe(nativeWrite);
    const marker = document.getElementById('tmap-v2-sdk');
    expect(marker?.tagName).toBe('SCRIPT');
    expect(marker?.textContent).toBe('// tmap v2 sdk loaded');

    // Loaded once per page: a later map asks nothing.
    await loadMapSdk(KEY);
    expect(http.sent).toHaveLength(2);
  });

  it('reads the main script from single quotes too', async () => {
    http.answer(text(`qq.maps.__load; getScript( '${MAIN}' )`), text(mainText));
    await loadMapSdk(KEY);
    expect(http.sent[1].url).toBe(MAIN);
  });

  it.each([
    ['the bootstrap fails', [{ status: 404, raw: '' }], '地图 bootstrap 下载失败: HTTP 404'],
    ['the bootstrap lacks __load', [text('getScript("x")')], '地图 bootstrap 内容异常（缺少 __load）'],
    ['the bootstrap names no main script', [text('qq.maps.__load=1')], '无法从 bootstrap 解析主脚本 URL'],
    [
      'the main script lies on another host',
      [text(bootText('https://evil.example/main.js'))],
      '地图主脚本地址不在允许的主机上: https://evil.example/main.js',
    ],
    ['the main script fails', [text(bootText()), { status: 500, raw: 'x' }], '地图主脚本下载失败: HTTP 500'],
    ['the main script lacks qq.maps.Map', [text(bootText()), text('var x;')], '地图主脚本内容异常（缺少 qq.maps.Map）'],
  ] as [string, Outcome[], string][])('fails when %s, loading no script', async (_name, outcomes, message) => {
    http.answer(...outcomes);
    await expect(loadMapSdk(KEY)).rejects.toThrow(message);
    expect(http.sent).toHaveLength(outcomes.length);
    expect(executed).toEqual([]);
    expect(document.write).toBe(nativeWrite);
    expect(document.getElementById('tmap-v2-sdk')).toBeNull();
  });

  it('lets two maps share one load in flight', async () => {
    let release!: (o: Outcome) => void;
    http.answer({ later: new Promise<Outcome>((r) => (release = r)) }, text(mainText));
    const card = loadMapSdk(KEY);
    const fullScreen = loadMapSdk(KEY);
    release(text(bootText()));
    await Promise.all([card, fullScreen]);
    expect(http.sent).toHaveLength(2);
    expect(executed.map((s) => s.src)).toEqual([BOOTSTRAP, MAIN]);
    expect(document.querySelectorAll('#tmap-v2-sdk')).toHaveLength(1);
    expect(document.write).toBe(nativeWrite);
  });

  it('starts afresh after a failed load, and both waiting maps see the failure', async () => {
    http.answer({ status: 503, raw: '' });
    const results = await Promise.allSettled([loadMapSdk(KEY), loadMapSdk(KEY)]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(http.sent).toHaveLength(1);

    http.answer(text(bootText()), text(mainText));
    await loadMapSdk(KEY);
    expect(http.sent).toHaveLength(3);
  });

  it('restores the document write after an API that never arrives', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    defineOnMain = false;
    http.answer(text(bootText()), text(mainText));
    const loading = loadMapSdk(KEY);
    const failed = expect(loading).rejects.toThrow('腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)');
    await vi.advanceTimersByTimeAsync(20_200);
    await failed;
    expect(document.write).toBe(nativeWrite);
    expect(document.getElementById('tmap-v2-sdk')).toBeNull();
  });

  // A retry after a time-out: the scripts of the first attempt are still in the page (a slow
  // network may yet bring them), so they are not appended again; one the web view could not
  // load at all is.
  it.each([
    ['the scripts still on their way', 'none', [BOOTSTRAP, MAIN]],
    ['the main script refused by the web view', 'main', [BOOTSTRAP, MAIN, MAIN]],
  ])('a retry after a time-out, %s, appends only what is missing', async (_name, refused, appended) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    defineOnMain = false;
    http.answer(text(bootText()), text(mainText));
    const first = expect(loadMapSdk(KEY)).rejects.toThrow('腾讯地图 SDK 初始化超时');
    await vi.advanceTimersByTimeAsync(20_200);
    await first;
    if (refused === 'main') {
      document.head.querySelector(`script[src="${MAIN}"]`)!.dispatchEvent(new Event('error'));
    }

    http.answer(text(bootText()), text(mainText));
    const retry = loadMapSdk(KEY);
    await vi.advanceTimersByTimeAsync(500);
    window.qq = { maps: { Map: function Map() {} } as never };
    await vi.advanceTimersByTimeAsync(200);
    await retry;
    expect(executed.map((script) => script.src)).toEqual(appended);
    expect(document.head.querySelectorAll(`script[src="${MAIN}"]`)).toHaveLength(1);
    expect(document.querySelectorAll('#tmap-v2-sdk')).toHaveLength(1);
  });
});

describe('waitForMapSdk', () => {
  it.each([
    ['nothing defined', undefined, 'qq=undefined, maps=missing, Map=undefined'],
    ['an empty namespace', { maps: {} }, 'qq=object, maps=object, Map=undefined'],
    ['qq without maps', {}, 'qq=object, maps=missing, Map=undefined'],
    ['Map that is no function', { maps: { Map: 1 } }, 'qq=object, maps=object, Map=number'],
  ])('times out after the limit with its diagnosis: %s', async (_name, qq, diagnosis) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    if (qq !== undefined) window.qq = qq as Window['qq'];
    const waiting = expect(waitForMapSdk()).rejects.toThrow(`腾讯地图 SDK 初始化超时 (${diagnosis})`);
    await vi.advanceTimersByTimeAsync(19_900);
    await vi.advanceTimersByTimeAsync(400);
    await waiting;
  });

  it('resolves at once when ready, and on a later check when the API arrives', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    window.qq = { maps: { Map: function Map() {} } as never };
    await waitForMapSdk();
    delete window.qq;
    let done = false;
    const waiting = waitForMapSdk().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(500);
    expect(done).toBe(false);
    window.qq = { maps: { Map: function Map() {} } as never };
    await vi.advanceTimersByTimeAsync(120);
    await waiting;
    expect(done).toBe(true);
  });
});
