// The coverage map's frame: a document of its own origin, without the host's bridge, in which
// the vendor's scripts run. It answers the application's page alone: it reads a message only
// from its parent window on the application's origin and posts only to that origin.
import { drawCoverage, type CoverageInput } from '@/features/station/coverageDrawing';
import {
  appOriginFor,
  envelope,
  received,
  toFrame,
  type FromFrame,
  type OriginPair,
  HOST_ORIGINS,
} from '@/features/station/mapFrameProtocol';
import { loadMapScripts } from '@/features/station/mapScripts';
import { loadedMaps } from '@/features/station/qqMaps';

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  const text = String(error ?? '');
  return text !== '' ? text : '未知错误';
}

/** Creates the map in `container` and draws the coverage; the current map is the new one. */
export function drawMap(container: HTMLElement, input: CoverageInput): void {
  const maps = loadedMaps();
  if (maps === null) throw new Error('SDK 加载后 qq.maps.Map 仍不可用');
  const map = new maps.Map(container, {
    center: new maps.LatLng(input.centerLat, input.centerLng),
    zoom: 13,
    mapTypeId: maps.MapTypeId.SATELLITE,
    mapTypeControl: true,
    mapTypeControlOptions: { mapTypeIds: [maps.MapTypeId.ROADMAP, maps.MapTypeId.SATELLITE] },
  });
  console.log('[StationCoverageMap] initialized mapTypeId=SATELLITE');
  drawCoverage(maps, map, input);
}

/**
 * Serves the page that embeds this frame; returns what stops it. A frame that is not embedded,
 * or whose origin pairs with no application origin, serves nothing.
 */
export function serveCoverageFrame(
  win: Window,
  container: HTMLElement,
  origins: OriginPair = HOST_ORIGINS,
): () => void {
  const appOrigin = appOriginFor(win.location.origin, origins);
  const parent = win.parent;
  if (appOrigin === null || parent === win) return () => {};
  const send = (message: FromFrame) => parent.postMessage(envelope(message), appOrigin);
  const settle = (id: number, work: () => Promise<void> | void) => {
    Promise.resolve()
      .then(work)
      .then(
        () => send({ type: 'done', id }),
        (error: unknown) => send({ type: 'failed', id, message: messageOf(error) }),
      );
  };
  const onMessage = (event: MessageEvent) => {
    const fields = received(event, appOrigin, parent);
    const message = fields === null ? null : toFrame(fields);
    if (message === null) return;
    if (message.type === 'load') settle(message.id, () => loadMapScripts(message.scripts));
    else settle(message.id, () => drawMap(container, message.input));
  };
  win.addEventListener('message', onMessage);
  send({ type: 'hello' });
  return () => win.removeEventListener('message', onMessage);
}
