import { beforeEach, describe, expect, it } from 'vitest';
import { backend } from '@/test/backend';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const api = await import('@/features/admin-regions/api');

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

describe('region endpoints send their method, path and body', () => {
  const rule = { systemServiceFeeRate: 0.05, personalGoodsAgentFeeRate: 0, personalServiceAgentFeeRate: 1 };
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['list', () => api.fetchAdminRegions(), 'GET', '/api/v3/admin/region-list'],
    [
      'create',
      () => api.createRegionConfig({ name: 'a', province: 'b', city: 'c', district: 'd' }),
      'POST',
      '/api/v3/admin/region-config/create',
      { name: 'a', province: 'b', city: 'c', district: 'd' },
    ],
    ['config', () => api.fetchRegionConfig(7), 'GET', '/api/v3/admin/region-config/7'],
    [
      'save config',
      () => api.saveRegionConfig(7, { name: 'n', note: '' }),
      'POST',
      '/api/v3/admin/region-config/7',
      { name: 'n', note: '' },
    ],
    ['rule', () => api.fetchRegionRule(7), 'GET', '/api/v3/admin/region-config/7/rule'],
    [
      'save rule',
      () => api.saveRegionRule(7, { ...rule, extra: 1 } as typeof rule),
      'POST',
      '/api/v3/admin/region-config/7/rule',
      rule,
    ],
    [
      'assign',
      () => api.assignRegionOperator(7, 12),
      'POST',
      '/api/v3/admin/region-config/7/assign-operator',
      { userId: 12 },
    ],
    [
      'merge',
      () => api.mergeRegionConfigs({ targetRegionId: 1, sourceRegionIds: [2, 3] }),
      'POST',
      '/api/v3/admin/region-configs/merge',
      { targetRegionId: 1, sourceRegionIds: [2, 3] },
    ],
    ['invite', () => api.fetchRegionInviteConfig(7), 'GET', '/api/v3/admin/region-config/7/invite'],
    [
      'save invite',
      () => api.saveRegionInviteConfig(7, { inviteRatioOfMgmtOverride: 0.05, inviteFloorRateOverride: 0 }),
      'POST',
      '/api/v3/admin/region-config/7/invite',
      { inviteRatioOfMgmtOverride: 0.05, inviteFloorRateOverride: 0 },
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    backend.answer({ status: 200, body: { code: 0, data: { done: true } } });
    await call();
    const [request] = backend.requests;
    expect({
      method: request.method,
      path: request.url.slice(apiBaseUrl.length),
      body: request.body === undefined ? undefined : JSON.parse(String(request.body)),
    }).toEqual({ method, path, body });
  });

  it('a list reply without items is empty', async () => {
    backend.answer({ status: 200, body: { code: 0, data: {} } });
    await expect(api.fetchAdminRegions()).resolves.toEqual([]);
  });
});

// The region list as the back end seeds it, then one field changed at a time.
const region = {
  id: 1,
  name: '东区',
  province: '浙江',
  city: '杭州',
  communityCount: 12,
  operatorName: '赵',
  activeOperator: true,
};

readingTable('the region list', api.readAdminRegions, { items: [region] }, [
  ['items', {}, [], ''],
  ['items', null, [], ''],
  ['items', MISSING, [], ''],
  ['items[0]', null, [], ''],
  ['items[0].id', BIG_ID, [], ''],
  ['items[0].id', 'abc', [], ''],
  ['items[0].name', 42, '', '[0].name'],
  ['items[0].name', LONG_TEXT, LONG_TEXT, '[0].name'],
  ['items[0].communityCount', 'abc', 0, '[0].communityCount'],
  ['items[0].activeOperator', 'abc', false, '[0].activeOperator'],
  ['items[0].operatorName', null, undefined, '[0].operatorName'],
]);

const config = {
  name: '城东运营区',
  province: '广东省',
  anchorLatitude: 22.5431,
  anchorLongitude: null,
  communityCount: 12,
  isAutoCreated: false,
};
readingTable('the region configuration', api.readRegionConfig, config, [
  ['name', MISSING, ''],
  ['name', 7, ''],
  ['province', ['广东省'], undefined],
  ['anchorLatitude', '22.5', undefined],
  // null is the back end's "not set", and goes back as null.
  ['anchorLongitude', null, null],
  ['communityCount', '12', undefined],
  ['isAutoCreated', 'false', undefined],
]);

readingTable(
  'the fee rule',
  api.readRegionRule,
  { systemServiceFeeRate: 0.05, personalGoodsAgentFeeRate: 0.03, personalServiceAgentFeeRate: 0.08 },
  [
    ['systemServiceFeeRate', '0.05', undefined],
    ['personalGoodsAgentFeeRate', null, null],
    ['personalServiceAgentFeeRate', MISSING, undefined],
  ],
);

readingTable('the merge result', api.readMergeResult, { sourceDeletedCount: 2 }, [
  ['sourceDeletedCount', '2', undefined],
  ['sourceDeletedCount', BIG_ID, BIG_ID],
]);

const invite = {
  inviteRatioOfMgmtOverride: 0.08,
  inviteFloorRateOverride: 0,
  platformInviteRatioOfMgmt: 0.05,
  platformInviteFloorRate: 0.02,
  effectiveInviteRatioOfMgmt: 0.08,
  effectiveInviteFloorRate: 0.02,
};
readingTable('the invite shares', api.readRegionInviteConfig, invite, [
  // An override the back end does not send is none set.
  ['inviteRatioOfMgmtOverride', MISSING, 0],
  ['inviteFloorRateOverride', '0.03', 0],
  ['platformInviteRatioOfMgmt', null, undefined],
  ['effectiveInviteFloorRate', '2%', undefined],
]);
