// What the coverage map draws on the vendor's map: cells, circles, markers and their labels.
import { cellPolygons, toMapColor } from '@/features/station/grid';
import type { QqMaps } from '@/features/station/qqMaps';
import { themeColorValue } from '@/shared/themeColors';

export interface NearbyStation {
  lat: number;
  lng: number;
  name?: string;
  isOperatorStation?: boolean;
  isAbsorbed?: boolean;
  coverageRadiusKm?: number | null;
}

export interface MapCommunity {
  communityId?: string | number;
  name?: string;
  latitude?: number | null;
  longitude?: number | null;
}

export interface CoverageInput {
  centerLat: number;
  centerLng: number;
  cellKeys: readonly string[];
  nearbyStations: readonly NearbyStation[];
  coverageRadiusKm?: number | null;
  showAllStationCircles: boolean;
  isOperator: boolean;
  communities: readonly MapCommunity[];
}

const CELL_STYLE = { fillColor: '#1B6EF340', strokeColor: '#1B6EF3D9', zIndex: 5 };
const CIRCLE_STROKE = `${themeColorValue.error}D9`;
const CIRCLE_FILL = `${themeColorValue.error}0D`;
const STATION_COLOR = '#1b6ef3';
const ABSORBED_COLOR = '#25b47c';
const OTHER_STATION_COLOR = '#8a7e76';
const COMMUNITY_COLOR = '#fa8c16';

/** The vendor renders a label's content as HTML; names from the back end must stay text. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);
}

/** A filled circle with a white outline, N × N pixels, as a data address. */
export function markerIconUrl(size: number, color: string): string {
  const half = size / 2;
  const outline = size > 18 ? 3 : 2.5;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">` +
    `<circle cx="${half}" cy="${half}" r="${half - 1}" fill="${color}" stroke="#fff" stroke-width="${outline}"/></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

export function labelStyle(color: string): string {
  return (
    `color:#fff;font-size:11px;background:${color};padding:3px 7px;border-radius:20px;` +
    'white-space:nowrap;box-shadow:0 1px 3px rgba(0,0,0,0.18);'
  );
}

function nearbyColor(station: NearbyStation): string {
  if (station.isOperatorStation) return STATION_COLOR;
  if (station.isAbsorbed) return ABSORBED_COLOR;
  return OTHER_STATION_COLOR;
}

const positive = (value: number | null | undefined): value is number => typeof value === 'number' && value > 0;

/** Draws everything of one station's coverage on a map created in `qq.maps`. */
export function drawCoverage(maps: QqMaps, map: object, input: CoverageInput): void {
  for (const polygon of cellPolygons(input.cellKeys, CELL_STYLE)) {
    new maps.Polygon({
      map,
      path: polygon.path.map((p) => new maps.LatLng(p.lat, p.lng)),
      fillColor: toMapColor(polygon.fillColor, maps),
      strokeColor: toMapColor(polygon.strokeColor, maps),
      strokeWeight: 1.5,
      zIndex: polygon.zIndex,
    });
  }

  const circle = (lat: number, lng: number, radiusKm: number) =>
    new maps.Circle({
      map,
      center: new maps.LatLng(lat, lng),
      radius: radiusKm * 1000,
      strokeColor: toMapColor(CIRCLE_STROKE, maps),
      fillColor: toMapColor(CIRCLE_FILL, maps),
      strokeWeight: 2,
      zIndex: 10,
    });
  if (positive(input.coverageRadiusKm)) circle(input.centerLat, input.centerLng, input.coverageRadiusKm);
  if (input.showAllStationCircles) {
    for (const station of input.nearbyStations) {
      if (positive(station.coverageRadiusKm)) circle(station.lat, station.lng, station.coverageRadiusKm);
    }
  }

  const marker = (lat: number, lng: number, size: number, color: string, name: string | undefined) => {
    const position = new maps.LatLng(lat, lng);
    const icon = new maps.MarkerImage(
      markerIconUrl(size, color),
      new maps.Size(size, size),
      new maps.Point(0, 0),
      new maps.Point(size / 2, size / 2),
    );
    new maps.Marker({ map, position, icon, title: name ?? '', zIndex: 50 });
    if (name) {
      new maps.Label({
        map,
        position,
        content: escapeHtml(name),
        offset: new maps.Size(0, -size - 4),
        zIndex: 60,
        style: labelStyle(color),
      });
    }
  };
  marker(input.centerLat, input.centerLng, 26, STATION_COLOR, input.isOperator ? '运营方' : '我的站点');
  for (const station of input.nearbyStations) marker(station.lat, station.lng, 22, nearbyColor(station), station.name);
  for (const community of input.communities) {
    if (!community.latitude || !community.longitude) continue;
    marker(community.latitude, community.longitude, 22, COMMUNITY_COLOR, community.name);
  }
}
