import { describe, expect, it } from 'vitest';
import {
  axisValueLabel,
  bindingStatusTag,
  coverageTypeColor,
  detailRowKey,
  editRatePercent,
  incomeByStation,
  percentOfRate,
  rateOfPercent,
  readCommunityApplications,
  readCommunityStats,
  readCoveredCommunities,
  readPendingStations,
  readRegionId,
  readRegionIncome,
  residentChartData,
  residentTotal,
  uniqueKeys,
} from '@/features/region/rules';
import { stationIncomeOption } from '@/features/region/StationIncomeChart';
import type { RegionIncomeDetail } from '@/features/region/types';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

describe('income by station', () => {
  it('sums each station in the order names first occur, an unnamed station as 未知站点', () => {
    const details: RegionIncomeDetail[] = [
      { stationId: 1, stationName: '东湖站', totalAmount: 100, toolUsageFeeAmount: 3 },
      { stationId: 2, totalAmount: 20, toolUsageFeeAmount: 0.6 },
      { stationId: 1, stationName: '东湖站', totalAmount: 50.5, toolUsageFeeAmount: null },
      { stationId: 3, stationName: '', totalAmount: null, toolUsageFeeAmount: 1 },
    ];
    expect(incomeByStation(details)).toEqual([
      { name: '东湖站', totalAmount: 150.5, income: 3 },
      { name: '未知站点', totalAmount: 20, income: 1.6 },
    ]);
  });

  it('keeps the sums at two decimals, free of binary noise', () => {
    const details = [0.1, 0.2, 0.7].map((amount) => ({
      stationId: 1,
      stationName: 's',
      totalAmount: amount,
      toolUsageFeeAmount: amount / 10,
    }));
    expect(incomeByStation(details)).toEqual([{ name: 's', totalAmount: 1, income: 0.1 }]);
  });

  it.each([
    [4, 0],
    [5, 30],
    [6, 30],
  ])('%i stations turn the axis labels by %i degrees', (count, rotate) => {
    const stations = Array.from({ length: count }, (_, i) => ({ name: `站${i}`, totalAmount: 1, income: 1 }));
    const option = stationIncomeOption(stations) as { xAxis: { axisLabel: { rotate: number; interval: number } } };
    expect(option.xAxis.axisLabel).toMatchObject({ rotate, interval: 0 });
  });

  it.each([
    [25000, '2.5w'],
    [10000, '1.0w'],
    [9999, '9999'],
    [0, '0'],
    [123456, '12.3w'],
  ])('value axis: %d reads %s', (value, text) => {
    expect(axisValueLabel(value)).toBe(text);
  });
});

describe('row keys', () => {
  it.each<[string, RegionIncomeDetail, string]>([
    ['order number first', { stationId: 5, sysOrderNo: 'SO1', orderId: 9, createdAt: 't' }, '5-SO1'],
    ['then the order id', { stationId: 5, sysOrderNo: '', orderId: 9, createdAt: 't' }, '5-9'],
    ['then the time', { stationId: 5, createdAt: '2026-01-01T00:00:00Z' }, '5-2026-01-01T00:00:00Z'],
    ['else nothing after the hyphen', { stationId: 5 }, '5-'],
  ])('a settled order: %s', (_name, detail, key) => {
    expect(detailRowKey(detail)).toBe(key);
  });

  it.each([
    ['distinct keys stay as they are', ['a', 'b'], ['a', 'b']],
    ['repeats are numbered', ['5-', '5-', '5-'], ['5-', '5-#2', '5-#3']],
    ['a numbered key never takes one that is already there', ['x', 'x#2', 'x'], ['x', 'x#2', 'x#3']],
  ])('%s', (_name, keys, unique) => {
    expect(uniqueKeys(keys)).toEqual(unique);
  });
});

describe('tags', () => {
  it.each([
    ['经营区域格子', 'purple'],
    ['间距半径', 'blue'],
    ['合作绑定', 'green'],
    ['默认关联（不在服务半径内）', 'default'],
    ['超出范围', 'red'],
    ['别的', 'default'],
    [null, 'default'],
  ])('coverage type %s is %s', (text, color) => {
    expect(coverageTypeColor(text)).toBe(color);
  });

  it.each([
    ['active', '已合作', 'green'],
    ['bound_by_other', '他站已合作', 'red'],
    ['pending_by_me', '我方待审', 'orange'],
    ['pending_by_other', '他方待审', 'blue'],
    ['free', '未绑定', 'default'],
    ['suspended', 'suspended', 'default'],
    ['toString', 'toString', 'default'],
  ])('cooperation status %s reads %s in %s', (key, label, color) => {
    expect(bindingStatusTag(key)).toEqual({ label, color });
  });
});

describe('covered figures', () => {
  it('counts residents with a missing count as 0', () => {
    expect(
      residentTotal([{ communityId: 1, memberCount: 820 }, { communityId: 2 }, { communityId: 3, memberCount: 40 }]),
    ).toBe(860);
  });

  it('charts bound communities with residents, named or numbered', () => {
    expect(
      residentChartData([
        { communityId: 1, communityName: '东湖花园', residentCount: 820 },
        { communityId: 2, residentCount: 0 },
        { communityId: 3, communityName: '', residentCount: 12 },
      ]),
    ).toEqual([
      { name: '东湖花园', value: 820 },
      { name: '小区 #3', value: 12 },
    ]);
  });
});

describe('rates', () => {
  it.each([
    [0.07, 7],
    [0.125, 13],
    [0.145, 15],
    [0.29, 29],
    [0.1, 10],
    [0, 0],
    [1, 100],
    [0.5699999, 57],
  ])('the fraction %d shows as %d %%', (rate, percent) => {
    expect(percentOfRate(rate)).toBe(percent);
  });

  it.each([
    [15, 0.15],
    [7, 0.07],
    [29, 0.29],
    [57, 0.57],
    [0, 0],
    [100, 1],
    // Not rounded: what the field holds goes back as it is.
    [12.5, 0.125],
    [14.6, 0.146],
  ])('%d %% goes back as %d', (percent, rate) => {
    expect(rateOfPercent(percent)).toBe(rate);
  });

  it('every percent in tenths survives the trip to the back end and back', () => {
    for (let tenths = 0; tenths <= 1000; tenths++) {
      const rate = rateOfPercent(tenths / 10);
      expect(editRatePercent([{ communityId: 1, adManagementFeeRate: rate }], 1)).toBe(tenths / 10);
      expect(rateOfPercent(editRatePercent([{ communityId: 1, adManagementFeeRate: rate }], 1))).toBe(rate);
    }
  });

  it.each([
    ['the stats rate', [{ communityId: 1, adManagementFeeRate: 0.07 }], 7],
    ['the stats rate, not rounded', [{ communityId: 1, adManagementFeeRate: 0.125 }], 12.5],
    ['10 % without a rate', [{ communityId: 1 }], 10],
    ['10 % without a stats entry', [{ communityId: 2, adManagementFeeRate: 0.3 }], 10],
    ['0 % when the rate is 0', [{ communityId: 1, adManagementFeeRate: 0 }], 0],
  ])('the drawer starts at %s', (_name, stats, percent) => {
    expect(editRatePercent(stats, 1)).toBe(percent);
  });
});

// The covered communities' answers as the back end seeds them, then one field changed at a time.
const covered = {
  totalCovered: 2,
  communities: [
    {
      communityId: 201,
      name: '东湖小区',
      memberCount: 120,
      coverageType: '网格覆盖',
      distanceKm: 0.5,
      bindingStatus: 'active',
    },
    {
      communityId: 202,
      name: '西溪花园',
      memberCount: 80,
      coverageType: '半径覆盖',
      distanceKm: 1.2,
      bindingStatus: 'pending_by_me',
    },
  ],
};

readingTable('the covered communities', readCoveredCommunities, covered, [
  ['communities', {}, []],
  ['communities', null, []],
  ['communities', MISSING, []],
  ['communities', [], []],
  ['communities[0]', null, 202, 'communities[0].communityId'],
  ['communities[0].communityId', BIG_ID, 202, 'communities[0].communityId'],
  ['communities[0].communityId', 'abc', 202, 'communities[0].communityId'],
  ['communities[0].name', 42, undefined],
  ['communities[0].name', LONG_TEXT, LONG_TEXT],
  ['communities[0].memberCount', 'abc', undefined],
  ['communities[0].distanceKm', null, undefined],
  ['communities[0].bindingStatus', {}, undefined],
  ['totalCovered', 'abc', undefined],
]);

const stats = [
  { communityId: 201, communityName: '东湖小区', residentCount: 120, adManagementFeeRate: 0.125 },
  { communityId: 203, communityName: '南苑', residentCount: 40, adManagementFeeRate: null },
];

readingTable('the community stats', readCommunityStats, stats, [
  ['[0]', null, 203, '[0].communityId'],
  ['[0]', [], 1, 'length'],
  ['[0].communityId', BIG_ID, 203, '[0].communityId'],
  ['[0].communityName', 42, undefined],
  ['[0].residentCount', 'abc', undefined],
  ['[0].adManagementFeeRate', 'abc', undefined],
  ['[0].adManagementFeeRate', 0.125, 0.125],
]);

const applications = [
  {
    communityId: 204,
    communityName: '北苑',
    applicantName: '赵主任',
    contactInfo: '139',
    appliedAt: '2026-12-01T08:00:00Z',
    adManagementFeeRate: 0.1,
  },
];

readingTable('the applications', readCommunityApplications, applications, [
  ['[0]', null, [], ''],
  ['[0].communityId', BIG_ID, [], ''],
  ['[0].communityId', '204', [], ''],
  ['[0].applicantName', 42, undefined],
  ['[0].contactInfo', LONG_TEXT, LONG_TEXT],
  ['[0].appliedAt', {}, undefined],
  ['[0].adManagementFeeRate', 'abc', undefined],
]);

describe('lists and records of the wrong shape', () => {
  it.each([{}, 'abc', 42, null, undefined])('stats and applications of %j are none', (answer) => {
    expect(readCommunityStats(answer)).toEqual([]);
    expect(readCommunityApplications(answer)).toEqual([]);
  });

  it.each([[], 'abc', null, undefined])('covered communities of %j are no answer', (answer) => {
    expect(readCoveredCommunities(answer)).toBeNull();
  });
});

// The region console's answers as the back end seeds them, then one field changed at a time.
const income = {
  gridName: '2024',
  monthlyRegionFee: 120.5,
  cumulativeRegionFee: 900,
  pendingAmount: 30,
  pendingCount: 2,
  details: [
    {
      stationId: 101,
      stationName: '东站',
      sysOrderNo: 'S1',
      orderId: 1029,
      totalAmount: 100,
      toolUsageFeeAmount: 3,
      toolUsageFeeRate: 3,
      executionStatus: 'done',
      createdAt: '2026-12-01T08:00:00Z',
    },
  ],
};

readingTable('the region income', readRegionIncome, income, [
  ['details', {}, []],
  ['details', null, []],
  ['details', MISSING, []],
  ['details[0]', null, [], 'details'],
  ['details[0].stationId', BIG_ID, [], 'details'],
  ['details[0].stationName', 42, undefined],
  ['details[0].totalAmount', 'abc', undefined],
  ['details[0].orderId', BIG_ID, undefined],
  ['gridName', 42, undefined],
  ['gridName', LONG_TEXT, LONG_TEXT],
  ['monthlyRegionFee', 'abc', undefined],
]);

readingTable("the operator's region", readRegionId, { purchases: [{ id: 7 }] }, [
  ['purchases', {}, undefined, ''],
  ['purchases', null, undefined, ''],
  ['purchases[0]', null, undefined, ''],
  ['purchases[0].id', BIG_ID, undefined, ''],
  ['purchases[0].id', '7', '7', ''],
]);

const pending = {
  grids: [
    {
      purchaseId: 7,
      gridName: '东区',
      pendingCount: 1,
      stations: [{ stationId: 105, stationName: '新站', address: '东路 1 号', createdAt: '2026-12-01T08:00:00Z' }],
    },
  ],
};

readingTable('the stations waiting', readPendingStations, pending, [
  ['grids', {}, []],
  ['grids', null, []],
  ['grids[0]', null, [], 'grids'],
  ['grids[0].purchaseId', 'abc', [], 'grids'],
  ['grids[0].stations', {}, []],
  ['grids[0].stations[0]', null, [], 'grids[0].stations'],
  ['grids[0].stations[0].stationId', BIG_ID, [], 'grids[0].stations'],
  ['grids[0].stations[0].address', 42, undefined],
  ['grids[0].pendingCount', 'abc', undefined],
]);
