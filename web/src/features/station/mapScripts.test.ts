import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadMapScripts, waitForMapSdk } from '@/features/station/mapScripts';

const BOOTSTRAP = 'http://127.0.0.1:8787/api/js?v=2.exp&key=k%2F%2B%3F%26%3D';
const MAIN = 'http://127.0.0.1:8787/map-vendor/main.js';
const SCRIPTS = { bootstrap: BOOTSTRAP, main: MAIN };

let nativeWrite: typeof document.write;
let executed: { src: string; async: boolean; writeReplaced: boolean }[];
let observer: MutationObserver;
let defineOnMain: boolean;

// jsdom loads no external script: a main script element "runs" here, defining the namespace.
beforeEach(() => {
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

describe('loadMapScripts', () => {
  it('loads bootstrap and main script in order with writes dropped, and marks the document', async () => {
    await loadMapScripts(SCRIPTS);

    expect(executed).toEqual([
      { src: BOOTSTRAP, async: false, writeReplaced: true },
      { src: MAIN, async: false, writeReplaced: true },
    ]);
    expect(document.write).toBe(nativeWrite);
    const marker = document.getElementById('tmap-v2-sdk');
    expect(marker?.tagName).toBe('SCRIPT');
    expect(marker?.textContent).toBe('// tmap v2 sdk loaded');

    // Loaded once per document: a later map runs nothing again.
    await loadMapScripts(SCRIPTS);
    expect(executed).toHaveLength(2);
  });

  it('lets two requests share one load in flight', async () => {
    defineOnMain = false;
    const first = loadMapScripts(SCRIPTS);
    const second = loadMapScripts(SCRIPTS);
    window.qq = { maps: { Map: function Map() {} } as never };
    await Promise.all([first, second]);
    expect(executed.map((s) => s.src)).toEqual([BOOTSTRAP, MAIN]);
    expect(document.querySelectorAll('#tmap-v2-sdk')).toHaveLength(1);
    expect(document.write).toBe(nativeWrite);
  });

  it('restores the document write after an API that never arrives', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    defineOnMain = false;
    const loading = loadMapScripts(SCRIPTS);
    const failed = expect(loading).rejects.toThrow(
      '腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)',
    );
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
    const first = expect(loadMapScripts(SCRIPTS)).rejects.toThrow('腾讯地图 SDK 初始化超时');
    await vi.advanceTimersByTimeAsync(20_200);
    await first;
    if (refused === 'main') {
      document.head.querySelector(`script[src="${MAIN}"]`)!.dispatchEvent(new Event('error'));
    }

    const retry = loadMapScripts(SCRIPTS);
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
