// What the station page and the coverage map's frame say to each other by postMessage. The
// frame runs the map vendor's scripts under an origin of its own, which the host's bridge does
// not serve; each side reads a message only when it comes from the other's window and origin,
// and addresses every message to the other's origin alone.
import type { CoverageInput } from '@/features/station/coverageDrawing';

/** The frame's page, on the frame's origin. */
export const MAP_FRAME_PATH = '/map-frame/index.html';

const CHANNEL = 'quenmar-map';

/** The vendor's scripts once the page has checked them: the bootstrap's address, then the main script's. */
export interface MapScripts {
  bootstrap: string;
  main: string;
}

/** Page to frame: load the vendor's scripts, or create a map and draw on it. */
export type ToFrame =
  { type: 'load'; id: number; scripts: MapScripts } | { type: 'draw'; id: number; input: CoverageInput };

/** Frame to page: it listens; a request is done; a request failed with the error's text. */
export type FromFrame =
  { type: 'hello' } | { type: 'done'; id: number } | { type: 'failed'; id: number; message: string };

export interface OriginPair {
  /** The application's origin. */
  app: string;
  /** The frame's origin: the same scheme, another host. */
  frame: string;
}

/** The two origins on the host, fixed at build time. */
export const HOST_ORIGINS: OriginPair = { app: __APP_ORIGIN__, frame: __MAP_FRAME_ORIGIN__ };

const LOOPBACK = /^(https?):\/\/(127\.0\.0\.1|localhost)(:\d+)?$/;

/**
 * Outside the host (the development server, the browser tests) the page comes over plain http
 * from loopback, and the frame from the same server under loopback's other name.
 */
function otherLoopbackName(origin: string): string | null {
  const match = LOOPBACK.exec(origin);
  if (match === null) return null;
  return `${match[1]}://${match[2] === 'localhost' ? '127.0.0.1' : 'localhost'}${match[3] ?? ''}`;
}

/** The origin of the frame a page of `appOrigin` embeds, or null when it has none. */
export function frameOriginFor(appOrigin: string, origins: OriginPair = HOST_ORIGINS): string | null {
  if (appOrigin === origins.app) return origins.frame;
  if (appOrigin === origins.frame) return null;
  return otherLoopbackName(appOrigin);
}

/** The origin of the only page a frame of `frameOrigin` answers, or null when it answers none. */
export function appOriginFor(frameOrigin: string, origins: OriginPair = HOST_ORIGINS): string | null {
  if (frameOrigin === origins.frame) return origins.app;
  if (frameOrigin === origins.app) return null;
  return otherLoopbackName(frameOrigin);
}

/** The message as it is posted. */
export function envelope(message: ToFrame | FromFrame): Record<string, unknown> {
  return { channel: CHANNEL, ...message };
}

/**
 * The data of a message on this channel that came from `source` on `origin`, else null: from
 * anyone else it is not read at all.
 */
export function received(
  event: MessageEvent,
  origin: string,
  source: MessageEventSource | null,
): Record<string, unknown> | null {
  if (source === null || event.source !== source || event.origin !== origin) return null;
  const data: unknown = event.data;
  if (typeof data !== 'object' || data === null) return null;
  const fields = data as Record<string, unknown>;
  return fields.channel === CHANNEL && typeof fields.type === 'string' ? fields : null;
}

const isId = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

/** A message of the frame, when `fields` is one. */
export function fromFrame(fields: Record<string, unknown>): FromFrame | null {
  if (fields.type === 'hello') return { type: 'hello' };
  if (!isId(fields.id)) return null;
  if (fields.type === 'done') return { type: 'done', id: fields.id };
  if (fields.type === 'failed' && typeof fields.message === 'string')
    return { type: 'failed', id: fields.id, message: fields.message };
  return null;
}

/** A message of the page, when `fields` is one. */
export function toFrame(fields: Record<string, unknown>): ToFrame | null {
  if (!isId(fields.id)) return null;
  if (fields.type === 'load') {
    const scripts = fields.scripts as Partial<MapScripts> | null | undefined;
    if (typeof scripts?.bootstrap !== 'string' || typeof scripts.main !== 'string') return null;
    return { type: 'load', id: fields.id, scripts: { bootstrap: scripts.bootstrap, main: scripts.main } };
  }
  if (fields.type === 'draw' && typeof fields.input === 'object' && fields.input !== null) {
    return { type: 'draw', id: fields.id, input: fields.input as CoverageInput };
  }
  return null;
}
