import { describe, expect, it } from 'vitest';
import {
  coverageSummary,
  defaultRadiusKm,
  dueTodos,
  gridOutcome,
  mapCommunities,
  purchasedCellKeys,
  regionIdOf,
  todayIncome,
} from '@/features/station/homeData';
import { axisValueLabel, barLabel, incomeTrendOption, tooltipValue } from '@/features/station/IncomeTrendChart';

const trend = (...revenues: number[]) => revenues.map((revenue, i) => ({ period: `12-0${i + 1}`, revenue }));

describe("today's income and its change", () => {
  it.each([
    [[], 0, null],
    [[120.5], 120.5, null],
    [[100, 150], 150, 50],
    [[200, 150], 150, -25],
    [[0, 150], 150, null],
    [[80, 100, 100], 100, 0],
    [[300, 100, 0], 0, -100],
  ])('%j → today %d, change %s', (revenues, today, change) => {
    expect(todayIncome(trend(...revenues))).toEqual({ today, change });
  });
});

describe('purchased cell keys', () => {
  it('lists every readable key of every purchase once, in order', () => {
    const purchases = [
      { cellKeysJson: JSON.stringify(['1_2', '1_3']) },
      { cellKeysJson: JSON.stringify(['1_3', 'x', '_5']) },
      { cellKeysJson: null },
      { cellKeysJson: 'not json' },
      { cellKeysJson: JSON.stringify(['2_2', '1_2']) },
    ];
    expect(purchasedCellKeys(purchases.slice(0, 2))).toEqual(['1_2', '1_3']);
    expect(coverageSummary(purchasedCellKeys(purchases.slice(0, 2)).length, 0, 0)).toBe('已购 2 格');
    expect(purchasedCellKeys(purchases)).toEqual(['1_2', '1_3', '2_2']);
  });
});

describe('the coverage summary', () => {
  it.each([
    [0, 0, 0, '未购区域'],
    [12, 0, 0, '已购 12 格'],
    [12, 2, 0, '已购 12 格 · 附近 2 站'],
    [0, 0, 3, '未购区域 · 3 小区'],
    [30, 2, 3, '已购 30 格 · 附近 2 站 · 3 小区'],
  ])('%d cells, %d stations, %d communities → %s', (cells, stations, communities, text) => {
    expect(coverageSummary(cells, stations, communities)).toBe(text);
  });
});

describe('region and radius', () => {
  it.each([
    [{ defaultCoverageRadiusMeters: 1500 }, 1.5],
    [{ defaultCoverageRadiusMeters: 0 }, 0.2],
    [{}, 0.2],
    [null, 0.2],
  ])('default radius of %j is %d km', (config, km) => {
    expect(defaultRadiusKm(config)).toBe(km);
  });

  it.each([
    ['the first purchase', [{ regionConfigId: 9 }, { regionConfigId: 7 }], { absorbedRegionConfigId: 3 }, 9],
    ['else the absorbing region', [{ regionConfigId: null }], { absorbedRegionConfigId: 3 }, 3],
    ['none without purchases or absorption', [], { absorbedRegionConfigId: null }, null],
    ['none without a station', [], null, null],
  ])('the region is %s', (_name, purchases, station, region) => {
    expect(regionIdOf(purchases, station)).toBe(region);
  });
});

describe('the grid stations of a region', () => {
  const answer = {
    operatorStationId: 101,
    minSpacingMeters: 800,
    cellKeys: ['1_1', '1_2'],
    stations: [
      { stationId: 101, stationName: '本站', lat: 30.55, lng: 114.36, stationSpacingRadiusMeters: 800 },
      { stationId: 102, stationName: '间距', lat: 30.56, lng: 114.37, isAbsorbed: true, stationSpacingRadiusMeters: 600, coverageRadiusMeters: 900 },
      { stationId: 103, stationName: '覆盖', lat: 30.54, lng: 114.35, isOperatorStation: false, stationSpacingRadiusMeters: 0, coverageRadiusMeters: 700 },
      { stationId: 104, stationName: '无半径', lat: 30.53, lng: 114.34 },
      { stationId: 105, stationName: '无位置', lat: null, lng: 114.3, coverageRadiusMeters: 500 },
    ],
  };

  it('makes this station the operator, takes the spacing as radius and the other placed stations as neighbours', () => {
    const outcome = gridOutcome(answer, '101', 1);
    expect(outcome.isOperator).toBe(true);
    expect(outcome.radiusKm).toBe(0.8);
    expect(outcome.cellKeys).toEqual(['1_1', '1_2']);
    expect(outcome.nearbyStations.map((s) => [s.name, s.coverageRadiusKm, !!s.isAbsorbed])).toEqual([
      ['间距', 0.6, true],
      ['覆盖', 0.7, false],
      ['无半径', null, false],
    ]);
  });

  it.each([
    ['another operator', { ...answer, operatorStationId: 102 }, false, 0.8],
    ['no operator', { ...answer, operatorStationId: null }, false, 0.8],
    ['no spacing: the default radius', { ...answer, minSpacingMeters: 0 }, true, 1],
  ])('%s', (_name, given, operator, radius) => {
    const outcome = gridOutcome(given, 101, 1);
    expect([outcome.isOperator, outcome.radiusKm]).toEqual([operator, radius]);
  });

  it('leaves the purchased keys when the region lists none', () => {
    expect(gridOutcome({ ...answer, cellKeys: [] }, 101, 1).cellKeys).toBeNull();
    expect(gridOutcome({}, 101, 1)).toEqual({ isOperator: false, radiusKm: 1, cellKeys: null, nearbyStations: [] });
  });
});

describe('communities on the map', () => {
  it('keeps those with a non-zero latitude and longitude, named by their community name, else name', () => {
    expect(
      mapCommunities([
        { communityId: 1, communityName: '东湖花园', name: '别名', latitude: 30.5, longitude: 114.3 },
        { communityId: 2, name: '湖畔小区', latitude: 30.6, longitude: 114.4 },
        { communityId: 3, name: '零纬度', latitude: 0, longitude: 114.4 },
        { communityId: 4, name: '无经度', latitude: 30.6, longitude: null },
      ]).map((c) => [c.communityId, c.name]),
    ).toEqual([
      [1, '东湖花园'],
      [2, '湖畔小区'],
    ]);
  });
});

describe('the to-do list', () => {
  it('keeps the rows with work waiting, in the table order, a missing count as 0', () => {
    const rows = dueTodos({ pendingDemandCount: 1, entrustPaidCount: 4, servicePendingCount: 0, pendingIdentityCount: 3 });
    expect(rows.map((r) => [r.item.label, r.count, r.item.path])).toEqual([
      ['待采购', 4, '/orders'],
      ['待身份审核', 3, '/review/identity'],
      ['待代买需求', 1, '/review/demand'],
    ]);
    expect(dueTodos(null)).toEqual([]);
  });
});

describe('the income trend chart', () => {
  it.each([
    [25_000, '2.5w'],
    [10_000, '1.0w'],
    [9_999, '9999'],
    [0, '0'],
  ])('writes %d on the value axis as %s', (value, text) => {
    expect(axisValueLabel(value)).toBe(text);
  });

  it.each([
    [356.5, '¥356.50', '¥357'],
    [0, '¥0.00', ''],
    [-5, '¥-5.00', ''],
    [null, '¥0.00', ''],
  ])('shows %s as %s in the tooltip and %j above the bar', (value, tip, label) => {
    expect(tooltipValue(value)).toBe(tip);
    expect(barLabel(value)).toBe(label);
  });

  it('draws the periods and revenues as one capped bar series', () => {
    const option = incomeTrendOption(trend(100, 150)) as Record<string, never>;
    expect(option.xAxis).toMatchObject({ type: 'category', data: ['12-01', '12-02'], axisTick: { alignWithLabel: true } });
    expect(option.series).toMatchObject([{ type: 'bar', data: [100, 150], barMaxWidth: 36 }]);
    expect(option.grid).toEqual({ left: 8, right: 16, top: 24, bottom: 4, containLabel: true });
  });
});
