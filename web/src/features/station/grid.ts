// The platform's fixed grid of square service cells and the map shapes drawn from it.
// A cell key "i_j" names the cell whose south-west corner is at (i × cellLatStep, j × cellLngStep).
import { loadedMaps, type QqColor, type QqMaps } from '@/features/station/qqMaps';

export const gridReferenceLatitude = 35;
export const gridCellSizeKm = 0.5;
export const earthRadiusKm = 6371;

const kmPerDegree = (earthRadiusKm * Math.PI) / 180;

export const cellLatStep = gridCellSizeKm / kmPerDegree;
// One longitude step for every latitude: cells are exactly 0.5 km wide only at the reference latitude.
export const cellLngStep = gridCellSizeKm / (kmPerDegree * Math.cos((gridReferenceLatitude * Math.PI) / 180));

export interface LatLngPoint {
  lat: number;
  lng: number;
}

export interface CellPolygon {
  path: LatLngPoint[];
  fillColor: string;
  strokeColor: string;
  zIndex: number;
}

export interface CellPolygonOptions {
  fillColor?: string;
  strokeColor?: string;
  zIndex?: number;
}

/** The row and column of a cell key, or null for anything that is not two integers joined by "_". */
export function parseCellKey(key: string | null | undefined): [number, number] | null {
  if (!key) return null;
  const parts = key.split('_');
  if (parts.length !== 2) return null;
  const i = Number.parseInt(parts[0], 10);
  const j = Number.parseInt(parts[1], 10);
  if (Number.isNaN(i) || Number.isNaN(j)) return null;
  return [i, j];
}

/** The south-west corner of a cell. */
export function cellAnchor(key: string | null | undefined): LatLngPoint | null {
  const cell = parseCellKey(key);
  if (cell === null) return null;
  return { lat: cell[0] * cellLatStep, lng: cell[1] * cellLngStep };
}

/** One closed square per key that parses, corners counter-clockwise from the south-west one. */
export function cellPolygons(keys: readonly string[], options: CellPolygonOptions = {}): CellPolygon[] {
  const fillColor = options.fillColor ?? '#25B47C38';
  const strokeColor = options.strokeColor ?? '#25B47CE6';
  const zIndex = options.zIndex ?? 10;
  const polygons: CellPolygon[] = [];
  for (const key of keys) {
    const sw = cellAnchor(key);
    if (sw === null) continue;
    polygons.push({
      path: [
        { lat: sw.lat, lng: sw.lng },
        { lat: sw.lat + cellLatStep, lng: sw.lng },
        { lat: sw.lat + cellLatStep, lng: sw.lng + cellLngStep },
        { lat: sw.lat, lng: sw.lng + cellLngStep },
      ],
      fillColor,
      strokeColor,
      zIndex,
    });
  }
  return polygons;
}

/** The cell keys of a purchase's `cellKeysJson`; anything unreadable gives none. */
export function parseCellKeysJson(text: string | null | undefined): string[] {
  if (!text || text === '[]') return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is string => typeof item === 'string' && item.indexOf('_', 1) !== -1);
}

/** A "#RRGGBBAA" or any other colour text as the map vendor's colour. */
export function toMapColor(color: string | null | undefined, maps: QqMaps = loadedMaps() as QqMaps): QqColor {
  if (!color) return maps.Color.fromHex('#000000', 1);
  if (color.length === 9 && color.startsWith('#')) {
    const alpha = color.slice(7);
    const opacity = /^[0-9a-fA-F]{2}$/.test(alpha) ? Number.parseInt(alpha, 16) / 255 : 1;
    return maps.Color.fromHex(color.slice(0, 7), opacity);
  }
  return maps.Color.fromHex(color, 1);
}
