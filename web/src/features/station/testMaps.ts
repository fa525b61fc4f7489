// For tests: a `qq.maps` namespace that records every construction instead of drawing.
import { drawMap } from '@/features/station/coverageFrame';
import type { CoverageInput } from '@/features/station/coverageDrawing';
import type { QqMaps } from '@/features/station/qqMaps';

export interface Construction {
  type: string;
  args: unknown[];
}

export interface RecordingMaps {
  maps: QqMaps;
  made: Construction[];
  /** The options object each overlay of a type was made with, over every build of the map. */
  of: (type: string) => Record<string, unknown>[];
  /** The same, for the latest build only: what the map shows now. */
  drawn: (type: string) => Record<string, unknown>[];
}

export function recordingMaps(): RecordingMaps {
  const made: Construction[] = [];
  const recorded = (type: string, shape: (...args: never[]) => object) =>
    function Recorded(this: unknown, ...args: unknown[]) {
      made.push({ type, args });
      return { type, ...(shape as (...a: unknown[]) => object)(...args) };
    } as unknown as new (...args: unknown[]) => object;
  const maps = {
    Map: recorded('Map', () => ({})),
    MapTypeId: { SATELLITE: 'satellite', ROADMAP: 'roadmap' },
    LatLng: recorded('LatLng', (lat: number, lng: number) => ({ lat, lng })),
    Polygon: recorded('Polygon', () => ({})),
    Circle: recorded('Circle', () => ({})),
    Marker: recorded('Marker', () => ({})),
    MarkerImage: recorded('MarkerImage', (url: string, size: object, origin: object, anchor: object) => ({
      url,
      size,
      origin,
      anchor,
    })),
    Size: recorded('Size', (width: number, height: number) => ({ width, height })),
    Point: recorded('Point', (x: number, y: number) => ({ x, y })),
    Label: recorded('Label', () => ({})),
    Color: { fromHex: (hex: string, alpha: number) => ({ hex, alpha }) },
  } as unknown as QqMaps;
  const options = (from: Construction[], type: string) =>
    from
      .filter((c) => c.type === type)
      .map((c) => (type === 'Map' ? (c.args[1] as Record<string, unknown>) : (c.args[0] as Record<string, unknown>)));
  const of = (type: string) => options(made, type);
  const drawn = (type: string) => {
    const start = made.map((c) => c.type).lastIndexOf('Map');
    return options(start < 0 ? [] : made.slice(start), type);
  };
  return { maps, made, of, drawn };
}

/**
 * For tests of the pages that show the map: a client of the map's frame that draws at once in
 * this document, as the frame does with `window.qq`, so a recorder installed there sees it.
 */
export class InPlaceFrameClient {
  private readonly container = document.createElement('div');
  load(): Promise<void> {
    return Promise.resolve();
  }
  draw(input: CoverageInput): Promise<void> {
    return Promise.resolve().then(() => drawMap(this.container, input));
  }
  close(): void {}
}
