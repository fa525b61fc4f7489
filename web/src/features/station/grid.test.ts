import { describe, expect, it, vi } from 'vitest';
import {
  cellAnchor,
  cellLatStep,
  cellLngStep,
  cellPolygons,
  parseCellKey,
  parseCellKeysJson,
  toMapColor,
} from '@/features/station/grid';
import type { QqMaps } from '@/features/station/qqMaps';

describe('grid steps', () => {
  it('are 0.5 km over the degree at the equator and at 35 degrees', () => {
    expect(cellLatStep).toBeCloseTo(0.5 / 111.19493, 9);
    expect(cellLngStep).toBeCloseTo(0.5 / 91.08555, 8);
    expect(cellLatStep).toBeCloseTo(0.0044966, 7);
    expect(cellLngStep).toBeCloseTo(0.0054893, 7);
  });
});

describe('parseCellKey and cellAnchor', () => {
  it.each([
    ['0_0', [0, 0]],
    ['2_3', [2, 3]],
    ['7_-4', [7, -4]],
    ['+3_5', [3, 5]],
    ['12x_3', [12, 3]],
    ['6794_20833', [6794, 20833]],
    ['5', null],
    ['a_b', null],
    ['1_2_3', null],
    ['_5', null],
    ['5_', null],
    ['', null],
    [null, null],
  ] as const)('%s → %j', (key, cell) => {
    expect(parseCellKey(key)).toEqual(cell);
    expect(cellAnchor(key)).toEqual(cell === null ? null : { lat: cell[0] * cellLatStep, lng: cell[1] * cellLngStep });
  });

  it('puts 0_0 at the origin and 7_-4 west of longitude 0', () => {
    expect(cellAnchor('0_0')).toEqual({ lat: 0, lng: 0 });
    expect(cellAnchor('7_-4')!.lng).toBeLessThan(0);
  });
});

describe('cellPolygons', () => {
  it('draws each parsing key, in order, corners from the south-west one counter-clockwise', () => {
    const polygons = cellPolygons(['2_3', '5', 'a_b', '0_0', '1_2_3', '']);
    expect(polygons).toHaveLength(2);
    const [lat, lng] = [2 * cellLatStep, 3 * cellLngStep];
    expect(polygons[0].path).toEqual([
      { lat, lng },
      { lat: lat + cellLatStep, lng },
      { lat: lat + cellLatStep, lng: lng + cellLngStep },
      { lat, lng: lng + cellLngStep },
    ]);
    expect(polygons[1].path[0]).toEqual({ lat: 0, lng: 0 });
  });

  it('takes its colours and stacking order from the options, else the grid defaults', () => {
    expect(cellPolygons(['1_1'])[0]).toMatchObject({ fillColor: '#25B47C38', strokeColor: '#25B47CE6', zIndex: 10 });
    expect(cellPolygons(['1_1'], { fillColor: '#1B6EF340', strokeColor: '#1B6EF3D9', zIndex: 5 })[0]).toMatchObject({
      fillColor: '#1B6EF340',
      strokeColor: '#1B6EF3D9',
      zIndex: 5,
    });
  });
});

describe('parseCellKeysJson', () => {
  it.each([
    ['[]', []],
    ['', []],
    [null, []],
    ['not json', []],
    ['{"a":"1_2"}', []],
    ['"1_2"', []],
    ['["1_2","_3",45]', ['1_2']],
    ['["1_2","1_3"]', ['1_2', '1_3']],
    ['["1_3","x","_5"]', ['1_3']],
    ['[null,"7_-4",["1_2"]]', ['7_-4']],
  ])('%j → %j', (text, keys) => {
    expect(parseCellKeysJson(text)).toEqual(keys);
  });
});

describe('toMapColor', () => {
  const maps = { Color: { fromHex: vi.fn((hex: string, alpha: number) => ({ hex, alpha })) } } as unknown as QqMaps;

  it.each([
    ['#1B6EF340', '#1B6EF3', 64 / 255],
    ['#ff4d4f0D', '#ff4d4f', 13 / 255],
    ['#25B47CE6', '#25B47C', 230 / 255],
    ['#1b6ef3', '#1b6ef3', 1],
    ['#1B6EF3zz', '#1B6EF3', 1],
    ['red', 'red', 1],
    ['', '#000000', 1],
    [undefined, '#000000', 1],
  ])('%s → %s at opacity %d', (color, hex, alpha) => {
    expect(toMapColor(color, maps)).toEqual({ hex, alpha });
  });
});
