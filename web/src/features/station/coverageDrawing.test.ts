import { describe, expect, it } from 'vitest';
import { cellLatStep, cellLngStep } from '@/features/station/grid';
import { drawCoverage, markerIconUrl, type CoverageInput } from '@/features/station/coverageDrawing';
import { recordingMaps } from '@/features/station/testMaps';

const MAP = { id: 'the map' };
const base: CoverageInput = {
  centerLat: 30.55,
  centerLng: 114.36,
  cellKeys: [],
  nearbyStations: [],
  coverageRadiusKm: null,
  showAllStationCircles: false,
  isOperator: false,
  communities: [],
};

function draw(input: Partial<CoverageInput>) {
  const recorder = recordingMaps();
  drawCoverage(recorder.maps, MAP, { ...base, ...input });
  return recorder;
}

const svgOf = (url: unknown) => decodeURIComponent(String(url).slice('data:image/svg+xml,'.length));

describe('drawCoverage', () => {
  it('draws one blue cell per key that parses, with its colours through the vendor', () => {
    const { of } = draw({ cellKeys: ['2_3', 'x', '2_4'] });
    const polygons = of('Polygon');
    expect(polygons).toHaveLength(2);
    expect(polygons[0]).toMatchObject({
      map: MAP,
      fillColor: { hex: '#1B6EF3', alpha: 0x40 / 255 },
      strokeColor: { hex: '#1B6EF3', alpha: 0xd9 / 255 },
      strokeWeight: 1.5,
      zIndex: 5,
    });
    expect(polygons[0].path).toEqual(
      [
        { lat: 2 * cellLatStep, lng: 3 * cellLngStep },
        { lat: 3 * cellLatStep, lng: 3 * cellLngStep },
        { lat: 3 * cellLatStep, lng: 4 * cellLngStep },
        { lat: 2 * cellLatStep, lng: 4 * cellLngStep },
      ].map((p) => ({ type: 'LatLng', ...p })),
    );
  });

  const nearby = [
    { lat: 30.56, lng: 114.37, name: '湖畔二号站', isAbsorbed: true, coverageRadiusKm: 0.9 },
    { lat: 30.54, lng: 114.35, name: '珞珈三号站', coverageRadiusKm: 0 },
    { lat: 30.57, lng: 114.38, name: '运营站', isOperatorStation: true, isAbsorbed: true, coverageRadiusKm: null },
  ];

  it.each([
    ['own circle only', { coverageRadiusKm: 0.8 }, [[30.55, 114.36, 800]]],
    ['no own radius, no circle', { coverageRadiusKm: 0 }, []],
    ['nearby circles only when asked', { coverageRadiusKm: 0.8, nearbyStations: nearby }, [[30.55, 114.36, 800]]],
    [
      'every nearby station with a radius above 0',
      { coverageRadiusKm: 0.8, nearbyStations: nearby, showAllStationCircles: true },
      [
        [30.55, 114.36, 800],
        [30.56, 114.37, 900],
      ],
    ],
  ] as [string, Partial<CoverageInput>, number[][]][])('circles: %s', (_name, input, circles) => {
    const drawn = draw(input).of('Circle');
    expect(drawn.map((c) => [(c.center as { lat: number }).lat, (c.center as { lng: number }).lng, c.radius])).toEqual(
      circles,
    );
    for (const circle of drawn) {
      expect(circle).toMatchObject({
        strokeColor: { hex: '#ff4d4f', alpha: 0xd9 / 255 },
        fillColor: { hex: '#ff4d4f', alpha: 0x0d / 255 },
        strokeWeight: 2,
        zIndex: 10,
      });
    }
  });

  it('marks the station, then its neighbours, then communities with both coordinates, each coloured and named', () => {
    const { of } = draw({
      isOperator: true,
      nearbyStations: nearby,
      communities: [
        { communityId: 1, name: '东湖花园', latitude: 30.551, longitude: 114.361 },
        { communityId: 2, name: '零度小区', latitude: 0, longitude: 114.3 },
        { communityId: 3, name: '无经度', latitude: 30.5, longitude: null },
        { communityId: 4, latitude: 30.552, longitude: 114.362 },
      ],
    });
    const markers = of('Marker');
    const rows = markers.map((m) => {
      const icon = m.icon as { url: string; size: { width: number }; origin: object; anchor: object };
      const svg = svgOf(icon.url);
      return [m.title, icon.size.width, /fill="([^"]+)"/.exec(svg)?.[1]];
    });
    expect(rows).toEqual([
      ['运营方', 26, '#1b6ef3'],
      ['湖畔二号站', 22, '#25b47c'],
      ['珞珈三号站', 22, '#8a7e76'],
      ['运营站', 22, '#1b6ef3'],
      ['东湖花园', 22, '#fa8c16'],
      ['', 22, '#fa8c16'],
    ]);
    for (const marker of markers) expect(marker.zIndex).toBe(50);
    expect(markers[0].icon).toMatchObject({
      origin: { x: 0, y: 0 },
      anchor: { x: 13, y: 13 },
      size: { width: 26, height: 26 },
    });
    // Only named markers get a label.
    expect(of('Label').map((l) => l.content)).toEqual(['运营方', '湖畔二号站', '珞珈三号站', '运营站', '东湖花园']);
  });

  it('calls the station itself "我的站点" unless it is the operator', () => {
    expect(draw({}).of('Marker')[0].title).toBe('我的站点');
  });

  it('gives a label the marker colour, floats it above the marker, and escapes the name it shows', () => {
    const name = '<img src=x onerror="alert(1)">&\'';
    const { of } = draw({ communities: [{ name, latitude: 30.5, longitude: 114.3 }] });
    const [own, community] = of('Label');
    expect(own).toMatchObject({ offset: { width: 0, height: -30 }, zIndex: 60 });
    expect(own.style).toBe(
      'color:#fff;font-size:11px;background:#1b6ef3;padding:3px 7px;border-radius:20px;white-space:nowrap;box-shadow:0 1px 3px rgba(0,0,0,0.18);',
    );
    expect(community).toMatchObject({ offset: { width: 0, height: -26 } });
    expect(community.content).toBe('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;');
    // The title is plain text, not markup.
    expect(of('Marker')[1].title).toBe(name);
  });
});

describe('markerIconUrl', () => {
  it.each([
    [26, '#1b6ef3', 'r="12"', 'stroke-width="3"'],
    [22, '#fa8c16', 'r="10"', 'stroke-width="3"'],
    [18, '#25b47c', 'r="8"', 'stroke-width="2.5"'],
  ])('%d px: a centred circle with a white outline', (size, color, radius, outline) => {
    const url = markerIconUrl(size, color);
    expect(url.startsWith('data:image/svg+xml,%3Csvg')).toBe(true);
    const svg = svgOf(url);
    expect(svg).toContain(`width="${size}" height="${size}"`);
    expect(svg).toContain(`cx="${size / 2}" cy="${size / 2}" ${radius} fill="${color}" stroke="#fff" ${outline}`);
  });
});
