import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MapScripts } from '@/features/station/mapFrameProtocol';
import { backend, type Outcome } from '@/test/backend';

const { allowedMainScriptUrl, bootstrapUrl, configuredMapHosts } = await import('@/features/station/mapSdk');
type MapSdk = typeof import('@/features/station/mapSdk');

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

// A fresh module per test: the checks that passed are kept for the page's life.
let loadMapSdk: MapSdk['loadMapSdk'];
// The map's frame: what it was asked to run.
let frame: { load: ReturnType<typeof vi.fn<(scripts: MapScripts) => Promise<void>>> };

beforeEach(async () => {
  vi.resetModules();
  ({ loadMapSdk } = await import('@/features/station/mapSdk'));
  frame = { load: vi.fn<(scripts: MapScripts) => Promise<void>>().mockResolvedValue(undefined) };
});

const text = (body: string): Outcome => ({ status: 200, raw: body });

describe('loadMapSdk', () => {
  it('checks both texts, then has the frame run the bootstrap and the main script', async () => {
    backend.answer(text(bootText()), text(mainText));
    await loadMapSdk(KEY, frame);

    expect(backend.requests.map((r) => [r.method, r.url])).toEqual([
      ['GET', `${configuredMapHosts.scriptOrigin}/api/js?v=2.exp&key=k%2F%2B%3F%26%3D`],
      ['GET', MAIN],
    ]);
    expect(frame.load.mock.calls).toEqual([[{ bootstrap: BOOTSTRAP, main: MAIN }]]);

    // Checked once per page: a later map, in a frame of its own, asks nothing and runs the same.
    const other = { load: vi.fn().mockResolvedValue(undefined) };
    await loadMapSdk(KEY, other);
    expect(backend.requests).toHaveLength(2);
    expect(other.load.mock.calls).toEqual([[{ bootstrap: BOOTSTRAP, main: MAIN }]]);
  });

  it('reads the main script from single quotes too', async () => {
    backend.answer(text(`qq.maps.__load; getScript( '${MAIN}' )`), text(mainText));
    await loadMapSdk(KEY, frame);
    expect(backend.requests[1].url).toBe(MAIN);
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
  ] as [string, Outcome[], string][])('fails when %s, running no script', async (_name, outcomes, message) => {
    backend.answer(...outcomes);
    await expect(loadMapSdk(KEY, frame)).rejects.toThrow(message);
    expect(backend.requests).toHaveLength(outcomes.length);
    expect(frame.load).not.toHaveBeenCalled();
  });

  it('lets two maps share one check in flight', async () => {
    let release!: (o: Outcome) => void;
    backend.answer({ later: new Promise<Outcome>((r) => (release = r)) }, text(mainText));
    const fullScreenFrame = { load: vi.fn().mockResolvedValue(undefined) };
    const card = loadMapSdk(KEY, frame);
    const fullScreen = loadMapSdk(KEY, fullScreenFrame);
    release(text(bootText()));
    await Promise.all([card, fullScreen]);
    expect(backend.requests).toHaveLength(2);
    expect(frame.load).toHaveBeenCalledTimes(1);
    expect(fullScreenFrame.load).toHaveBeenCalledTimes(1);
  });

  it('checks afresh after a failed check, and both waiting maps see the failure', async () => {
    backend.answer({ status: 503, raw: '' });
    const results = await Promise.allSettled([loadMapSdk(KEY, frame), loadMapSdk(KEY, frame)]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(backend.requests).toHaveLength(1);

    backend.answer(text(bootText()), text(mainText));
    await loadMapSdk(KEY, frame);
    expect(backend.requests).toHaveLength(3);
  });

  it("fails with the frame's failure, and a retry runs the checked scripts again", async () => {
    backend.answer(text(bootText()), text(mainText));
    frame.load.mockRejectedValueOnce(new Error('腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)'));
    await expect(loadMapSdk(KEY, frame)).rejects.toThrow(
      '腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)',
    );
    await loadMapSdk(KEY, frame);
    expect(backend.requests).toHaveLength(2);
    expect(frame.load).toHaveBeenCalledTimes(2);
  });
});
