// Endpoints of the region pages: the region operator's region with its income,
// the station applications inside its grids, and the communities a station covers.
// The data is seeded per user on first use and forgotten at /__test/reset (it hangs
// off the user's business data, which the reset replaces).
import { authed, pathParts } from '../business.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

export const REGION_ID = 9;
const REGION_ROLES = ['region_operator', 'platform_admin', 'station_master'];
const APPROVAL_ROLES = ['station_master', 'region_operator', 'platform_admin'];
const FORBIDDEN = fail(403, '当前账号无权访问该功能');

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;
const ago = (now, ms) => new Date(now - ms).toISOString();
const hasAnyRole = (user, roles) => user.roles.some((role) => roles.includes(role));

// [stationId, stationName | null, sysOrderNo | null, orderId, totalAmount, toolUsageFeeAmount, rate % | null, executionStatus, days ago]
const SETTLED = [
  [1, '东湖一号站', 'SO20261201001', 1101, 268, 8.04, 3, 'success', 1],
  [1, '东湖一号站', 'SO20261201002', 1102, 100, 3, 3, 'success', 2],
  [1, '东湖一号站', null, 1103, 50.5, 1.52, 3, 'offline_settlement', 2],
  [2, '湖畔二号站', 'SO20261202001', 1201, 12800, 384, 3, 'success', 3],
  [2, '湖畔二号站', 'SO20261202002', 1202, 436.8, 21.84, 5, 'processing', 4],
  [3, '桂园三号站', 'SO20261203001', 1301, 980, 29.4, 3, 'split_deferred', 5],
  [4, '水果湖站', 'SO20261204001', 1401, 1560, 46.8, null, 'success', 6],
  [5, null, 'SO20261205001', 1501, 320, 9.6, 3, 'failed', 8],
];

// [communityId, name, memberCount | null, coverageType, distanceKm | null, bindingStatus]
const COVERED = [
  [101, '东湖花园', 820, '经营区域格子', 0.4, 'active'],
  [102, '湖畔小区', 560, '间距半径', 1.2, 'pending_by_me'],
  [103, '桂园新村', 1340, '合作绑定', 2.6, 'active'],
  [104, '水果湖社区', null, '间距半径', 1.8, 'free'],
  [105, '沙湖公寓', 430, '默认关联（不在服务半径内）', 4.3, 'bound_by_other'],
  [106, '珞珈山庄', 610, '超出范围', null, 'pending_by_other'],
  [107, '中南小区', 380, '间距半径', 0.9, 'pending_by_me'],
];

// Certified residents a station may name as a community's manager.
const RESIDENTS = {
  101: [[3002, '李社区', '13800000002'], [3003, '王阿姨', '13912340001'], [3004, '王建国', '13912340002'], [3005, '周晓', '13912340003']],
  103: [[3101, '陈桂兰', '13912350001'], [3102, '陈明', '13912350002']],
  102: [[3201, '陈主任', '13900001111']],
  107: [[3301, '刘经理', '13900002222']],
};

function seed(now = Date.now()) {
  const details = SETTLED.map(([stationId, stationName, sysOrderNo, orderId, totalAmount, toolUsageFeeAmount, rate, executionStatus, days]) => ({
    stationId,
    ...(stationName === null ? {} : { stationName }),
    ...(sysOrderNo === null ? {} : { sysOrderNo }),
    orderId,
    totalAmount,
    toolUsageFeeAmount,
    ...(rate === null ? {} : { toolUsageFeeRate: rate }),
    executionStatus,
    createdAt: ago(now, days * DAY_MS + 3 * HOUR_MS),
  }));
  return {
    region: {
      id: REGION_ID,
      gridName: '东湖片区',
      monthlyRegionFee: 1286.4,
      cumulativeRegionFee: 15230.75,
      pendingAmount: 342.6,
      pendingCount: 5,
      details,
    },
    pending: [
      {
        purchaseId: REGION_ID,
        gridName: '东湖片区',
        stations: [
          { stationId: 201, stationName: '东湖四号站', address: '东湖路 88 号', createdAt: ago(now, 5 * HOUR_MS) },
          { stationId: 202, stationName: '沙湖驿站', createdAt: ago(now, DAY_MS + 2 * HOUR_MS) },
        ],
      },
      {
        purchaseId: 12,
        gridName: '湖畔片区',
        stations: [{ stationId: 203, stationName: '湖畔三号站', address: '湖畔路 6 号', createdAt: ago(now, 2 * DAY_MS) }],
      },
    ],
    reservations: 2,
    communities: COVERED.map(([communityId, name, memberCount, coverageType, distanceKm, bindingStatus]) => ({
      communityId,
      name,
      ...(memberCount === null ? {} : { memberCount }),
      coverageType,
      ...(distanceKm === null ? {} : { distanceKm }),
      bindingStatus,
    })),
    stats: [
      { communityId: 101, communityName: '东湖花园', residentCount: 820, adManagementFeeRate: 0.07 },
      { communityId: 103, communityName: '桂园新村', residentCount: 1340 },
    ],
    applications: [
      { communityId: 102, communityName: '湖畔小区', applicantName: '陈主任', contactInfo: '13900001111', appliedAt: ago(now, 3 * HOUR_MS), adManagementFeeRate: 0.125 },
      { communityId: 107, communityName: '中南小区', applicantName: '刘经理', contactInfo: '13900002222', appliedAt: ago(now, DAY_MS + 6 * HOUR_MS), adManagementFeeRate: 0.08 },
    ],
    managers: new Map(), // communityId -> userId named by the station
  };
}

const seeded = new WeakMap();
function regionData(data) {
  if (!seeded.has(data)) seeded.set(data, seed());
  return seeded.get(data);
}

const pendingGroups = (mine) =>
  mine.pending
    .filter((group) => group.stations.length > 0)
    .map((group) => ({ ...group, pendingCount: group.stations.length }));

/** The region operator's grids: their region as the first purchase. Null for anyone else. */
export function regionOperatorGrids({ user, data }) {
  if (!user.roles.includes('region_operator')) return null;
  const { region } = regionData(data);
  return ok({ purchases: [{ id: region.id, regionConfigId: region.id, gridName: region.gridName, cellKeysJson: '["1_2","1_3","2_2"]' }] });
}

function regionById({ req, url, body, user, data }) {
  const [id, what, ...extra] = pathParts(url.pathname, '/api/v3/region/');
  if (extra.length > 0) return fail(404, 'not found');
  if (!hasAnyRole(user, REGION_ROLES)) return FORBIDDEN;
  const { region } = regionData(data);
  if (id !== String(region.id)) return fail(404, '区域不存在');
  if (req.method === 'GET' && what === 'income') {
    const { id: _id, ...income } = region;
    return ok(income);
  }
  if (req.method === 'PUT' && what === 'rename') {
    const { DisplayName } = jsonObject(body) ?? {};
    if (typeof DisplayName !== 'string' || DisplayName.trim() === '') return fail(400, '区域名称不能为空');
    region.gridName = DisplayName.trim();
    return ok({ id: region.id, gridName: region.gridName });
  }
  return fail(404, 'not found');
}

function decideStation(mine, stationId, decision) {
  const group = mine.pending.find((g) => g.stations.some((s) => String(s.stationId) === stationId));
  if (!group) return fail(409, '该建站申请不存在或已处理');
  group.stations = group.stations.filter((s) => String(s.stationId) !== stationId);
  return ok({ stationId: Number(stationId), status: decision === 'approve' ? 'approved' : 'rejected' });
}

function coveredCommunity({ req, mine, communityId, action, body, query }) {
  const community = mine.communities.find((c) => String(c.communityId) === communityId);
  if (!community) return fail(404, '小区不存在');
  const id = community.communityId;
  if (req.method === 'GET' && action === 'search-users') {
    const keyword = typeof query.keyword === 'string' ? query.keyword.trim() : '';
    const found = (RESIDENTS[id] ?? [])
      .filter(([, nickName, phone]) => keyword !== '' && (nickName.includes(keyword) || phone.includes(keyword)))
      .map(([userId, nickName, phoneNumber]) => ({ userId, nickName, phoneNumber }));
    return ok(found);
  }
  if (req.method === 'DELETE' && action === 'unbind') {
    if (community.bindingStatus !== 'active') return fail(409, '该小区未与本站合作');
    community.bindingStatus = 'free';
    mine.stats = mine.stats.filter((s) => s.communityId !== id);
    mine.managers.delete(id);
    return ok(true);
  }
  const fields = jsonObject(body);
  if (req.method === 'PUT' && action === 'respond') {
    if (fields === null || typeof fields.accept !== 'boolean') return fail(400, '请求参数错误');
    const application = mine.applications.find((a) => a.communityId === id);
    if (!application) return fail(409, '该申请不存在或已处理');
    mine.applications = mine.applications.filter((a) => a !== application);
    community.bindingStatus = fields.accept ? 'active' : 'free';
    if (fields.accept) {
      mine.stats.push({
        communityId: id,
        communityName: community.name,
        residentCount: community.memberCount ?? 0,
        ...(application.adManagementFeeRate === undefined ? {} : { adManagementFeeRate: application.adManagementFeeRate }),
      });
    }
    return ok(true);
  }
  if (req.method === 'PUT' && action === 'bind') {
    if (fields === null) return fail(400, '请求参数错误');
    const { adManagementFeeRate: rate, designatedManagerUserId: manager } = fields;
    if (typeof rate !== 'number' || !Number.isFinite(rate) || rate < 0 || rate > 1) return fail(400, '管理费率须在 0 到 1 之间');
    if (community.bindingStatus !== 'active') return fail(409, '该小区未与本站合作');
    if (manager !== null && manager !== undefined && !(RESIDENTS[id] ?? []).some(([userId]) => userId === manager)) {
      return fail(400, '指定的管理员不是该小区认证居民');
    }
    const stat = mine.stats.find((s) => s.communityId === id);
    if (stat) stat.adManagementFeeRate = rate;
    else mine.stats.push({ communityId: id, communityName: community.name, residentCount: community.memberCount ?? 0, adManagementFeeRate: rate });
    if (manager !== null && manager !== undefined) mine.managers.set(id, manager);
    return ok(true);
  }
  return fail(404, 'not found');
}

/**
 * The /api/v3/station/{id}/... paths of the region pages (approval and covered
 * communities); null for the station's other paths. Station ids of the approval
 * are the applications'; the community paths take the user's own station only.
 */
export function regionStationRoute({ req, url, body, query, user, data }) {
  const [stationId, what, communityId, action, ...extra] = pathParts(url.pathname, '/api/v3/station/');
  if (extra.length > 0 || stationId === '') return null;
  const mine = regionData(data);
  if (req.method === 'POST' && (what === 'approve' || what === 'reject') && communityId === undefined) {
    if (!hasAnyRole(user, APPROVAL_ROLES)) return FORBIDDEN;
    return decideStation(mine, stationId, what);
  }
  const reads = { 'covered-communities': true, 'community-stats': true, applications: true };
  const ownPath = (req.method === 'GET' && communityId === undefined && what in reads) || (what === 'community' && communityId !== undefined && action !== undefined);
  if (!ownPath) return null;
  if (!user.stationId || String(user.stationId) !== stationId) return fail(403, '无权操作该站点');
  if (what === 'covered-communities') return ok({ totalCovered: mine.communities.length, communities: mine.communities });
  if (what === 'community-stats') return ok(mine.stats);
  if (what === 'applications') return ok(mine.applications);
  return coveredCommunity({ req, mine, communityId, action, body, query });
}

export default [
  {
    method: 'GET',
    path: '/api/v3/grids/mine/pending-stations',
    handler: authed(({ user, data }) => (hasAnyRole(user, APPROVAL_ROLES) ? ok({ grids: pendingGroups(regionData(data)) }) : FORBIDDEN)),
  },
  {
    method: 'POST',
    path: '/api/v3/grids/reservations/release',
    handler: authed(({ user, data }) => {
      if (!hasAnyRole(user, APPROVAL_ROLES)) return FORBIDDEN;
      const mine = regionData(data);
      const releasedCount = mine.reservations;
      mine.reservations = 0;
      return ok({ releasedCount });
    }),
  },
  ...['GET', 'PUT'].map((method) => ({ method, prefix: '/api/v3/region/', handler: authed(regionById) })),
];
