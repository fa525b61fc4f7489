// The part of the map vendor's global API that the coverage map calls, and nothing more.

export type QqColor = object;
export type QqOverlay = object;

export interface QqLatLng {
  getLat?: () => number;
  getLng?: () => number;
}

export interface QqMapOptions {
  center: QqLatLng;
  zoom: number;
  mapTypeId: unknown;
  mapTypeControl: boolean;
  mapTypeControlOptions: { mapTypeIds: unknown[] };
}

export interface QqMaps {
  Map: new (container: HTMLElement, options: QqMapOptions) => object;
  MapTypeId: { SATELLITE: unknown; ROADMAP: unknown };
  LatLng: new (lat: number, lng: number) => QqLatLng;
  Polygon: new (options: {
    map: object;
    path: QqLatLng[];
    fillColor: QqColor;
    strokeColor: QqColor;
    strokeWeight: number;
    zIndex: number;
  }) => QqOverlay;
  Circle: new (options: {
    map: object;
    center: QqLatLng;
    radius: number;
    strokeColor: QqColor;
    fillColor: QqColor;
    strokeWeight: number;
    zIndex: number;
  }) => QqOverlay;
  Marker: new (options: { map: object; position: QqLatLng; icon: object; title: string; zIndex: number }) => QqOverlay;
  MarkerImage: new (url: string, size: object, origin: object, anchor: object) => object;
  Size: new (width: number, height: number) => object;
  Point: new (x: number, y: number) => object;
  Label: new (options: {
    map: object;
    position: QqLatLng;
    content: string;
    offset: object;
    zIndex: number;
    style: string;
  }) => QqOverlay;
  Color: { fromHex: (hex: string, alpha: number) => QqColor };
}

declare global {
  interface Window {
    qq?: { maps?: Partial<QqMaps> & Record<string, unknown> };
  }
}

/** The vendor's namespace once its main script has defined `qq.maps.Map`, else null. */
export function loadedMaps(): QqMaps | null {
  const maps = window.qq?.maps;
  return maps && typeof maps.Map === 'function' ? (maps as QqMaps) : null;
}
