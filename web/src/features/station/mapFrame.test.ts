// The station page and the coverage map's frame over postMessage, each side the real code, joined
// by a wire that delivers a posted message the way the browser does: only to the window it was
// posted to, only when the target origin matches, with the sender's origin and window.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serveCoverageFrame } from '@/features/station/coverageFrame';
import type { CoverageInput } from '@/features/station/coverageDrawing';
import { FRAME_GONE_TEXT, FRAME_SILENT_TEXT, FRAME_WAIT_MS, MapFrameClient } from '@/features/station/mapFrameClient';
import { appOriginFor, envelope, frameOriginFor, type OriginPair } from '@/features/station/mapFrameProtocol';
import { SDK_MARKER_ID } from '@/features/station/mapScripts';
import { recordingMaps } from '@/features/station/testMaps';

const APP = 'quenmar://localhost';
const FRAME = 'quenmar://map';
const ORIGINS: OriginPair = { app: APP, frame: FRAME };

/** A window of the wire: where messages to it arrive, and what it posted. */
interface End {
  target: EventTarget;
  proxy: { postMessage: (data: unknown, targetOrigin: string) => void };
  posted: { data: unknown; targetOrigin: string }[];
}

function deliver(to: End, data: unknown, origin: string, source: unknown) {
  const event = new MessageEvent('message', { data: structuredClone(data), origin });
  Object.defineProperty(event, 'source', { value: source });
  to.target.dispatchEvent(event);
}

/** The page at APP and its frame at FRAME; `frameAt` is the origin the frame's page really has. */
function wire(frameAt = FRAME) {
  const page: End = { target: new EventTarget(), proxy: { postMessage: () => {} }, posted: [] };
  const frame: End = { target: new EventTarget(), proxy: { postMessage: () => {} }, posted: [] };
  page.proxy.postMessage = (data, targetOrigin) => {
    page.posted.push({ data, targetOrigin });
    if (targetOrigin === APP) deliver(page, data, frameAt, frame.proxy);
  };
  frame.proxy.postMessage = (data, targetOrigin) => {
    frame.posted.push({ data, targetOrigin });
    if (targetOrigin === frameAt) deliver(frame, data, APP, page.proxy);
  };
  const frameWindow = Object.assign(frame.target, {
    location: { origin: frameAt },
    parent: page.proxy,
  }) as unknown as Window;
  const container = document.createElement('div');
  const client = new MapFrameClient(() => frame.proxy as unknown as Window, FRAME, page.target as Window);
  return {
    page,
    frame,
    frameWindow,
    container,
    client,
    serve: () => serveCoverageFrame(frameWindow, container, ORIGINS),
  };
}

const INPUT: CoverageInput = {
  centerLat: 30.55,
  centerLng: 114.36,
  cellKeys: ['6794_20833'],
  nearbyStations: [{ lat: 30.56, lng: 114.37, name: '湖畔二号站', coverageRadiusKm: 0.9 }],
  coverageRadiusKm: 0.8,
  showAllStationCircles: true,
  isOperator: true,
  communities: [{ communityId: 1, name: '东湖花园', latitude: 30.54, longitude: 114.35 }],
};

const settled = async (promise: Promise<unknown>) => {
  let state = 'pending';
  promise.then(
    () => (state = 'resolved'),
    () => (state = 'rejected'),
  );
  await new Promise((r) => setTimeout(r, 0));
  return state;
};

let recorder: ReturnType<typeof recordingMaps>;

beforeEach(() => {
  recorder = recordingMaps();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  delete window.qq;
  document.getElementById(SDK_MARKER_ID)?.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The vendor's API already in the frame's document, so a load answers at once. */
function apiPresent() {
  window.qq = { maps: recorder.maps as never };
  const marker = document.createElement('script');
  marker.id = SDK_MARKER_ID;
  document.head.appendChild(marker);
}

describe('the page and the frame', () => {
  it('load and draw through the frame: the same map, overlays and console line, every message to the other origin alone', async () => {
    apiPresent();
    const { page, frame, container, client, serve } = wire();
    const loading = client.load({ bootstrap: 'https://map.example/api/js', main: 'https://map.example/main.js' });
    expect(frame.posted).toEqual([]);
    serve();
    await loading;
    await client.draw(INPUT);

    const [map] = recorder.made.filter((c) => c.type === 'Map');
    expect(map.args[0]).toBe(container);
    expect(map.args[1]).toEqual({
      center: { type: 'LatLng', lat: 30.55, lng: 114.36 },
      zoom: 13,
      mapTypeId: 'satellite',
      mapTypeControl: true,
      mapTypeControlOptions: { mapTypeIds: ['roadmap', 'satellite'] },
    });
    expect(recorder.of('Polygon')).toHaveLength(1);
    expect(recorder.of('Circle').map((c) => c.radius)).toEqual([800, 900]);
    expect(recorder.of('Label').map((l) => l.content)).toEqual(['运营方', '湖畔二号站', '东湖花园']);
    expect(console.log).toHaveBeenCalledWith('[StationCoverageMap] initialized mapTypeId=SATELLITE');
    expect(new Set(frame.posted.map((p) => p.targetOrigin))).toEqual(new Set([FRAME]));
    expect(page.posted.map((p) => [p.targetOrigin, (p.data as { type: string }).type])).toEqual([
      [APP, 'hello'],
      [APP, 'done'],
      [APP, 'done'],
    ]);
  });

  it.each([
    ['the API missing after the load', () => undefined, 'SDK 加载后 qq.maps.Map 仍不可用'],
    [
      'a vendor that throws while drawing',
      () => {
        apiPresent();
        recorder.maps.Circle = function Circle() {
          throw new Error('circle refused');
        } as never;
      },
      'circle refused',
    ],
  ])("a draw fails with the frame's text: %s", async (_name, arrange, text) => {
    arrange();
    const { client, serve } = wire();
    serve();
    await expect(client.draw(INPUT)).rejects.toThrow(text);
  });

  it('a frame whose page never answers fails the request after the wait, and a closed one at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { client } = wire();
    const silent = expect(client.load({ bootstrap: 'a', main: 'b' })).rejects.toThrow(FRAME_SILENT_TEXT);
    await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS + 10);
    await silent;

    const open = expect(client.draw(INPUT)).rejects.toThrow(FRAME_GONE_TEXT);
    client.close();
    await open;
    await expect(client.draw(INPUT)).rejects.toThrow(FRAME_GONE_TEXT);
  });
});

describe('who is heard', () => {
  // Forged answers reach the page: from another origin, from a window that is not the frame,
  // off the channel, or malformed. The page's request stays open until the frame's own answer.
  it.each([
    ['another origin', (id: number) => [envelope({ type: 'done', id }), 'https://evil.example', 'frame']],
    ['the frame origin from another window', (id: number) => [envelope({ type: 'done', id }), FRAME, 'other']],
    ['the application origin', (id: number) => [envelope({ type: 'done', id }), APP, 'frame']],
    ['no channel', (id: number) => [{ type: 'done', id }, FRAME, 'frame']],
    [
      'an id that is not a number',
      (id: number) => [envelope({ type: 'done', id: String(id) as never }), FRAME, 'frame'],
    ],
    [
      'a failure without its text',
      (id: number) => [{ ...envelope({ type: 'failed', id, message: '' }), message: 7 }, FRAME, 'frame'],
    ],
  ] as [string, (id: number) => [unknown, string, 'frame' | 'other']][])(
    'the page ignores an answer from %s',
    async (_name, forge) => {
      apiPresent();
      const { page, frame, client } = wire();
      let sent = 0;
      // The frame hears the request but does not answer; the forger answers it.
      frame.proxy.postMessage = (data, targetOrigin) => {
        sent++;
        frame.posted.push({ data, targetOrigin });
      };
      deliver(page, envelope({ type: 'hello' }), FRAME, frame.proxy);
      const loading = client.load({ bootstrap: 'a', main: 'b' });
      expect(sent).toBe(1);
      const id = (frame.posted[0].data as { id: number }).id;
      const [data, origin, from] = forge(id);
      deliver(page, data, origin, from === 'frame' ? frame.proxy : { postMessage: () => {} });
      expect(await settled(loading)).toBe('pending');

      deliver(page, envelope({ type: 'done', id }), FRAME, frame.proxy);
      expect(await settled(loading)).toBe('resolved');
    },
  );

  it('the page sends nothing on a hello from anyone but its frame', async () => {
    const { page, frame, client } = wire();
    void client.load({ bootstrap: 'a', main: 'b' }).catch(() => {});
    deliver(page, envelope({ type: 'hello' }), 'https://evil.example', frame.proxy);
    deliver(page, envelope({ type: 'hello' }), FRAME, { postMessage: () => {} });
    expect(frame.posted).toEqual([]);
    deliver(page, envelope({ type: 'hello' }), FRAME, frame.proxy);
    expect(frame.posted).toHaveLength(1);
    client.close();
  });

  // Requests reach the frame: from another origin, from a window that is not its parent, or
  // off the channel. It draws nothing and answers nothing.
  it.each([
    ['another origin', 'https://evil.example', 'parent', true],
    ['the application origin from another window', APP, 'other', true],
    ['its own origin', FRAME, 'parent', true],
    ['no channel', APP, 'parent', false],
  ] as [string, string, 'parent' | 'other', boolean][])(
    'the frame ignores a request from %s',
    async (_name, origin, from, onChannel) => {
      apiPresent();
      const { page, frame, frameWindow, serve } = wire();
      serve();
      const request = { type: 'draw', id: 1, input: INPUT } as const;
      deliver(frame, onChannel ? envelope(request) : request, origin, from === 'parent' ? page.proxy : frameWindow);
      await new Promise((r) => setTimeout(r, 0));
      expect(recorder.made).toEqual([]);
      expect(page.posted.map((p) => (p.data as { type: string }).type)).toEqual(['hello']);

      // The same request from its page is drawn.
      deliver(frame, envelope(request), APP, page.proxy);
      await new Promise((r) => setTimeout(r, 0));
      expect(recorder.of('Map')).toHaveLength(1);
      expect(page.posted.map((p) => (p.data as { type: string }).type)).toEqual(['hello', 'done']);
    },
  );

  it.each([
    ['not embedded', (w: ReturnType<typeof wire>) => Object.assign(w.frameWindow, { parent: w.frameWindow })],
    ['on an origin that pairs with no page', () => undefined, 'https://elsewhere.example'],
  ] as [string, (w: ReturnType<typeof wire>) => void, string?][])('a frame %s serves nothing', (_name, arrange, at) => {
    const w = wire(at);
    arrange(w);
    w.serve();
    expect(w.page.posted).toEqual([]);
  });
});

describe('the origins of the page and its frame', () => {
  it.each([
    [APP, FRAME],
    ['http://127.0.0.1:4173', 'http://localhost:4173'],
    ['http://localhost:1420', 'http://127.0.0.1:1420'],
    ['http://127.0.0.1', 'http://localhost'],
    [FRAME, null],
    ['quenmar://other', null],
    ['https://evil.example', null],
    ['http://127.0.0.2:4173', null],
    ['http://localhost.evil.example:4173', null],
  ])('a page of %s embeds a frame of %s', (page, frame) => {
    expect(frameOriginFor(page, ORIGINS)).toBe(frame);
    if (frame !== null) expect(appOriginFor(frame, ORIGINS)).toBe(page);
  });

  it('a frame of the application origin answers no page', () => {
    expect(appOriginFor(APP, ORIGINS)).toBeNull();
  });
});
