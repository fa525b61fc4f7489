import { describe, expect, it } from 'vitest';
import {
  coverageSummary,
  defaultRadiusKm,
  dueTodos,
  gridOutcome,
  mapCommunities,
  purchasedCellKeys,
  readCommunityOverview,
  readGridStations,
  readMyStation,
  readPurchases,
  readRegionCommunities,
  readTrend,
  regionIdOf,
  todayIncome,
} from '@/features/station/homeData';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';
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
      {
        stationId: 102,
        stationName: '间距',
        lat: 30.56,
        lng: 114.37,
        isAbsorbed: true,
        stationSpacingRadiusMeters: 600,
        coverageRadiusMeters: 900,
      },
      {
        stationId: 103,
        stationName: '覆盖',
        lat: 30.54,
        lng: 114.35,
        isOperatorStation: false,
        stationSpacingRadiusMeters: 0,
        coverageRadiusMeters: 700,
      },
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
    const rows = dueTodos({
      pendingDemandCount: 1,
      entrustPaidCount: 4,
      servicePendingCount: 0,
      pendingIdentityCount: 3,
    });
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
    expect(option.xAxis).toMatchObject({
      type: 'category',
      data: ['12-01', '12-02'],
      axisTick: { alignWithLabel: true },
    });
    expect(option.series).toMatchObject([{ type: 'bar', data: [100, 150], barMaxWidth: 36 }]);
    expect(option.grid).toEqual({ left: 8, right: 16, top: 24, bottom: 4, containLabel: true });
  });
});

// Each answer as the back end seeds it, then one field changed at a time.

const member = {
  userId: 9001,
  nickname: '王阿姨',
  avatar: 'https://img/a.png',
  phone: '138',
  joinedAt: '2026-12-01T08:00:00Z',
};
const overviewCommunity = {
  communityId: 201,
  communityName: '东湖小区',
  memberCount: 120,
  servicePointCount: 3,
  pendingReviewCount: 2,
  latitude: 30.1,
  longitude: 120.2,
  managerNickname: '李经理',
  managerUserId: 9001,
  recentMembers: [member],
};
const overview = {
  totalCommunities: 2,
  totalMembers: 200,
  communities: [overviewCommunity, { ...overviewCommunity, communityId: 202 }],
};

readingTable('the community overview', readCommunityOverview, overview, [
  ['communities', {}, []],
  ['communities', 'abc', []],
  ['communities', null, []],
  ['communities', MISSING, []],
  ['communities', [], []],
  ['communities[0]', null, 202, 'communities[0].communityId'],
  ['communities[0]', [], 1, 'communities.length'],
  ['communities[0].communityName', 42, undefined],
  ['communities[0].communityName', LONG_TEXT, LONG_TEXT],
  ['communities[0].memberCount', 'abc', undefined],
  ['communities[0].memberCount', null, undefined],
  ['communities[0].communityId', BIG_ID, undefined],
  ['communities[0].communityId', '201', '201'],
  ['communities[0].latitude', 'abc', undefined],
  ['communities[0].managerUserId', {}, undefined],
  ['communities[0].recentMembers', {}, []],
  ['communities[0].recentMembers', null, []],
  ['communities[0].recentMembers[0]', null, [], 'communities[0].recentMembers'],
  ['communities[0].recentMembers[0].nickname', 42, undefined],
  ['communities[0].recentMembers[0].avatar', '', undefined],
  ['totalMembers', 'abc', undefined],
  ['totalCommunities', [], undefined],
]);

describe('reading the community overview as a whole', () => {
  it.each([null, [], 'abc', 42, undefined])('%j holds no overview', (answer) => {
    expect(readCommunityOverview(answer)).toBeNull();
  });
});

const trendAnswer = {
  trend: [
    { period: '12-01', revenue: 100 },
    { period: '12-02', revenue: 150 },
  ],
};

readingTable('the revenue trend', readTrend, trendAnswer, [
  ['trend', {}, [], ''],
  ['trend', null, [], ''],
  ['trend', MISSING, [], ''],
  ['trend', [], [], ''],
  ['trend[0]', null, [{ period: '12-02', revenue: 150 }], ''],
  ['trend[1]', 'abc', [{ period: '12-01', revenue: 100 }], ''],
  ['trend[0].revenue', 'abc', 0, '[0].revenue'],
  ['trend[0].revenue', null, 0, '[0].revenue'],
  ['trend[0].revenue', MISSING, 0, '[0].revenue'],
  ['trend[0].period', 42, '', '[0].period'],
  ['trend[0].period', LONG_TEXT, LONG_TEXT, '[0].period'],
]);

describe("today's income from a trend of the wrong shape", () => {
  it.each<[string, unknown, { today: number; change: number | null }]>([
    ['a null last day', { trend: [{ period: '12-01', revenue: 100 }, null] }, { today: 100, change: null }],
    [
      'a text revenue',
      {
        trend: [
          { period: '12-01', revenue: 100 },
          { period: '12-02', revenue: '150' },
        ],
      },
      { today: 0, change: -100 },
    ],
    ['no list', { trend: { period: '12-01', revenue: 100 } }, { today: 0, change: null }],
  ])('%s', (_name, answer, income) => {
    expect(todayIncome(readTrend(answer))).toEqual(income);
  });
});

const regionCommunity = {
  communityId: 301,
  name: '西溪花园',
  memberCount: 80,
  distanceKm: 1.2,
  latitude: 30.2,
  longitude: 120.1,
};

readingTable('the region communities', readRegionCommunities, { communities: [regionCommunity] }, [
  ['communities', {}, [], ''],
  ['communities', null, [], ''],
  ['communities[0]', null, [], ''],
  ['communities[0].name', 42, undefined, '[0].name'],
  ['communities[0].memberCount', 'abc', undefined, '[0].memberCount'],
  ['communities[0].distanceKm', null, undefined, '[0].distanceKm'],
  ['communities[0].communityId', BIG_ID, undefined, '[0].communityId'],
]);

const gridStations = {
  operatorStationId: 101,
  minSpacingMeters: 800,
  cellKeys: ['1_2'],
  stations: [
    {
      stationId: 102,
      stationName: '北站',
      lat: 30.3,
      lng: 120.3,
      isOperatorStation: false,
      isAbsorbed: false,
      stationSpacingRadiusMeters: 500,
      coverageRadiusMeters: 600,
    },
  ],
};

readingTable("the region's stations", readGridStations, gridStations, [
  ['stations', {}, []],
  ['stations', null, []],
  ['stations[0]', null, [], 'stations'],
  ['stations[0].lat', 'abc', undefined],
  ['stations[0].isAbsorbed', 'abc', undefined],
  ['stations[0].stationName', 42, undefined],
  ['cellKeys', {}, []],
  ['cellKeys', null, []],
  ['minSpacingMeters', 'abc', undefined],
  ['operatorStationId', BIG_ID, undefined],
  ['operatorStationId', {}, undefined],
]);

readingTable("the station's grids", readPurchases, { purchases: [{ cellKeysJson: '["1_2"]', regionConfigId: 5 }] }, [
  ['purchases', {}, [], ''],
  ['purchases', null, [], ''],
  ['purchases[0]', null, [], ''],
  ['purchases[0].cellKeysJson', 42, undefined, '[0].cellKeysJson'],
  ['purchases[0].regionConfigId', BIG_ID, undefined, '[0].regionConfigId'],
]);

readingTable(
  'the station',
  readMyStation,
  { station: { id: 101, name: '东站', latitude: 30, longitude: 120, absorbedRegionConfigId: null } },
  [
    ['station', [], null, ''],
    ['station', null, null, ''],
    ['station', MISSING, null, ''],
    ['station.name', 42, undefined, 'name'],
    ['station.latitude', 'abc', undefined, 'latitude'],
    ['station.id', BIG_ID, undefined, 'id'],
    ['station.absorbedRegionConfigId', {}, undefined, 'absorbedRegionConfigId'],
  ],
);
