// Station, grid and region endpoints for one seeded station (101, the station master's), the
// grid it bought, its region (9) and the region's stations and communities. The answers carry
// the fields the workbench's pages read; what the pages change (bindings, applications, the
// region's name, pending stations, reservations) lives until /__test/reset.
//
// Sub-resources of a station and of one of its communities are rows of STATION_RESOURCES and
// COMMUNITY_ACTIONS; a new one is a new row there.
import { authed, orderCounters, pathParts, sameId } from '../business.mjs';
import { moduleState } from '../state.mjs';
import { managedCommunityCounts } from './community.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;
const ago = (ms) => new Date(Date.now() - ms).toISOString();

const STATION = {
  id: 101,
  name: '东湖一号站',
  status: 'active',
  address: '东湖路 1 号',
  latitude: 30.5526,
  longitude: 114.3615,
  absorbedRegionConfigId: null,
  verificationFeeAmount: 2.5,
};
const REGION_ID = 9;

// Cell keys "row_column" of the service grid: a block of rows × columns from a south-west cell.
function cellBlock(row, column, rows, columns) {
  const keys = [];
  for (let i = row; i < row + rows; i++) for (let j = column; j < column + columns; j++) keys.push(`${i}_${j}`);
  return keys;
}
// The station sits in cell 6794_20833.
const PURCHASED_CELLS = cellBlock(6793, 20832, 3, 4);
const REGION_CELLS = cellBlock(6792, 20831, 5, 6);

const REGION_STATIONS = [
  { stationId: 101, stationName: '东湖一号站', lat: 30.5526, lng: 114.3615, isOperatorStation: true, isAbsorbed: false, stationSpacingRadiusMeters: 800, coverageRadiusMeters: 1000 },
  { stationId: 102, stationName: '湖畔二号站', lat: 30.5612, lng: 114.3735, isOperatorStation: false, isAbsorbed: true, stationSpacingRadiusMeters: null, coverageRadiusMeters: 900 },
  { stationId: 103, stationName: '珞珈三号站', lat: 30.5441, lng: 114.3512, isOperatorStation: false, isAbsorbed: false, stationSpacingRadiusMeters: 700, coverageRadiusMeters: 800 },
  { stationId: 104, stationName: '东亭四号站', lat: null, lng: null, isOperatorStation: false, isAbsorbed: false, stationSpacingRadiusMeters: null, coverageRadiusMeters: null },
];

// [id, name, members, distance km, latitude, longitude, coverage type, cooperation status]
// 东湖花园 is the community console's: its members are counted there (membersOf).
const COMMUNITIES = [
  [201, '东湖花园', null, 0.6, 30.5558, 114.3652, '合作绑定', 'active'],
  [202, '湖畔小区', 560, 1.2, 30.5589, 114.3701, '间距半径', 'pending_by_me'],
  [203, '珞珈山庄', 430, 1.8, 30.5472, 114.3541, '经营区域格子', 'free'],
  [204, '东亭新村', 300, 2.4, null, null, '超出范围', 'bound_by_other'],
].map(([communityId, name, memberCount, distanceKm, latitude, longitude, coverageType, bindingStatus]) => ({
  communityId, name, memberCount, distanceKm, latitude, longitude, coverageType, bindingStatus,
}));

const RESIDENTS = {
  201: [
    { userId: 2, nickName: '李社区', phoneNumber: '13800000002' },
    { userId: 31, nickName: '陈阿姨', phoneNumber: '13800000031' },
    { userId: 32, nickName: '刘先生', phoneNumber: '13800000032' },
  ],
  202: [{ userId: 41, nickName: '王女士', phoneNumber: '13800000041' }],
  203: [],
  204: [],
};

const TREND_REVENUE = [320.5, 412, 289.9, 505, 468.2, 390, 356.5];

const shanghaiDay = new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Shanghai', month: '2-digit', day: '2-digit' });
const dayLabel = (time) => shanghaiDay.format(time).replace('/', '-');

/** One bar per day up to today (Beijing time): "MM-DD" and the day's revenue. */
function revenueTrend(days) {
  return Array.from({ length: days }, (_, i) => ({
    period: dayLabel(Date.now() - (days - 1 - i) * DAY_MS),
    revenue: days === TREND_REVENUE.length ? TREND_REVENUE[i] : TREND_REVENUE[i % TREND_REVENUE.length],
  }));
}

const REGION_DETAILS = [
  [101, '东湖一号站', 'SO202412010001', 1021, 120, 3.6, 3, 'success', 26],
  [101, '东湖一号站', 'SO202412010002', 1022, 56.5, 1.7, 3, 'success', 30],
  [102, '湖畔二号站', 'SO202412010003', 1023, 200, 6, 3, 'processing', 34],
  [103, '珞珈三号站', 'SO202412010004', 1024, 88, 2.64, 3, 'split_deferred', 40],
  [102, '湖畔二号站', null, 1025, 45, 1.35, 3, 'failed', 50],
].map(([stationId, stationName, sysOrderNo, orderId, totalAmount, toolUsageFeeAmount, toolUsageFeeRate, executionStatus, hours]) => ({
  stationId, stationName, sysOrderNo, orderId, totalAmount, toolUsageFeeAmount, toolUsageFeeRate, executionStatus, createdAt: ago(hours * HOUR_MS),
}));

// What the pages change, until /__test/reset.
const world = () =>
  moduleState('station', () => ({
    gridName: '东湖片区',
    communities: COMMUNITIES.map((c) => ({ ...c })),
    rates: new Map([[201, 0.1]]),
    managers: new Map([[201, 2]]),
    pendingStations: [
      { stationId: 105, stationName: '东湖五号站', address: '东湖路 88 号', createdAt: ago(5 * HOUR_MS) },
      { stationId: 106, stationName: '沙湖六号站', address: null, createdAt: ago(2 * DAY_MS) },
    ],
    decided: new Map(),
    reservations: 2,
  }));

// The console's community counts the members it holds; the others carry their seeded count.
const membersOf = (c) => managedCommunityCounts(c.communityId)?.memberCount ?? c.memberCount;

const community = (id) => world().communities.find((c) => sameId(c.communityId, id)) ?? null;
const bound = () => world().communities.filter((c) => c.bindingStatus === 'active');

// Who may do what: a station's own resources belong to its master; the region's to its
// operator, the administrators and the station masters of the region.
const REGION_ROLES = ['region_operator', 'platform_admin', 'station_master'];
const APPROVAL_ROLES = ['station_master', 'region_operator', 'platform_admin'];
const hasAny = (user, roles) => user.roles.some((r) => roles.includes(r));
const ownsStation = (user, id) => user.roles.includes('station_master') && sameId(user.stationId, id) && sameId(id, STATION.id);
const FORBIDDEN = fail(403, '无权访问该站点', { errorCode: 'FORBIDDEN' });

function overview(data) {
  const counters = orderCounters(data);
  const service = (status) => data.orders.filter((o) => o.type === 'service_order' && o.status === status).length;
  return {
    ...counters,
    monthlyIncome: 8230.5,
    pendingReviewCount: 2,
    servicePendingCount: service('pending'),
    serviceActiveCount: service('accepted'),
    serviceCompletedCount: service('completed'),
    idleVerifyCount: data.idle.length,
    pendingIdentityCount: 0,
    pendingOfferCount: 4,
    pendingStationServiceCount: 0,
    pendingDemandCount: 1,
  };
}

function communityOverview() {
  const [garden, lakeside] = COMMUNITIES;
  const communities = [
    {
      communityId: garden.communityId, communityName: garden.name, memberCount: membersOf(garden), servicePointCount: 3,
      pendingReviewCount: managedCommunityCounts(garden.communityId)?.pendingReviewCount ?? 0,
      latitude: garden.latitude, longitude: garden.longitude, managerNickname: '李社区', managerUserId: 2,
      recentMembers: [
        { userId: 2, nickname: '李社区', avatar: null, phone: '13800000002', joinedAt: ago(30 * DAY_MS) },
        { userId: 31, nickname: '陈阿姨', avatar: null, phone: '13800000031', joinedAt: ago(3 * DAY_MS) },
        { userId: 33, nickname: null, avatar: null, phone: null, joinedAt: ago(DAY_MS) },
      ],
    },
    {
      communityId: lakeside.communityId, communityName: lakeside.name, memberCount: membersOf(lakeside), servicePointCount: 1, pendingReviewCount: 0,
      latitude: lakeside.latitude, longitude: lakeside.longitude, managerNickname: null, managerUserId: null, recentMembers: [],
    },
  ];
  return { totalCommunities: communities.length, totalMembers: communities.reduce((n, c) => n + c.memberCount, 0), communities };
}

const STATION_RESOURCES = [
  { method: 'GET', sub: 'community-overview', handler: () => ok(communityOverview()) },
  {
    method: 'GET',
    sub: 'region-communities',
    handler: () => ok({ communities: COMMUNITIES.map((c) => ({ communityId: c.communityId, name: c.name, memberCount: membersOf(c), distanceKm: c.distanceKm, latitude: c.latitude, longitude: c.longitude })) }),
  },
  {
    method: 'GET',
    sub: 'covered-communities',
    handler: () => {
      const communities = world().communities.map((c) => ({ communityId: c.communityId, name: c.name, memberCount: membersOf(c), coverageType: c.coverageType, distanceKm: c.distanceKm, bindingStatus: c.bindingStatus }));
      return ok({ totalCovered: communities.length, communities });
    },
  },
  {
    method: 'GET',
    sub: 'community-stats',
    handler: () => ok(bound().map((c) => ({ communityId: c.communityId, communityName: c.name, residentCount: membersOf(c), adManagementFeeRate: world().rates.get(c.communityId) }))),
  },
  {
    method: 'GET',
    sub: 'applications',
    handler: () =>
      ok(world().communities.filter((c) => c.bindingStatus === 'pending_by_me').map((c) => ({
        communityId: c.communityId, communityName: c.name, applicantName: '王女士', contactInfo: '13800000041', appliedAt: ago(6 * HOUR_MS), adManagementFeeRate: 0.125,
      }))),
  },
];

const optionalUserId = (value) => value === null || value === undefined || Number.isInteger(value);

const COMMUNITY_ACTIONS = [
  {
    method: 'DELETE',
    action: 'unbind',
    handler: ({ target }) => {
      if (target.bindingStatus !== 'active') return fail(409, '该小区未与本站合作');
      target.bindingStatus = 'free';
      world().rates.delete(target.communityId);
      world().managers.delete(target.communityId);
      return ok(true);
    },
  },
  {
    method: 'PUT',
    action: 'respond',
    handler: ({ target, fields }) => {
      if (typeof fields.accept !== 'boolean' || !optionalUserId(fields.designatedManagerUserId)) return fail(400, '参数错误');
      if (target.bindingStatus !== 'pending_by_me') return fail(409, '该申请已处理');
      target.bindingStatus = fields.accept ? 'active' : 'free';
      if (fields.accept) world().rates.set(target.communityId, 0.125);
      return ok(true);
    },
  },
  {
    method: 'PUT',
    action: 'bind',
    handler: ({ target, fields }) => {
      const { adManagementFeeRate: rate, designatedManagerUserId: manager } = fields;
      if (typeof rate !== 'number' || rate < 0 || rate > 1) return fail(400, '管理费率须在 0 到 1 之间');
      if (!optionalUserId(manager)) return fail(400, '参数错误');
      if (target.bindingStatus !== 'active') return fail(409, '该小区未与本站合作');
      // Only a certified resident of the community may manage it.
      const named = manager !== null && manager !== undefined;
      if (named && !(RESIDENTS[target.communityId] ?? []).some((u) => u.userId === manager)) return fail(400, '指定的管理员不是该小区认证居民');
      world().rates.set(target.communityId, rate);
      if (named) world().managers.set(target.communityId, manager);
      return ok(true);
    },
  },
  {
    method: 'GET',
    action: 'search-users',
    handler: ({ target, query }) => {
      const keyword = String(query.keyword ?? '').trim();
      const residents = RESIDENTS[target.communityId] ?? [];
      return ok(keyword === '' ? [] : residents.filter((u) => u.nickName.includes(keyword) || u.phoneNumber.includes(keyword)));
    },
  },
];

// POST /api/v3/station/{id}/approve|reject: an application to open a station in the region.
function decideStation({ user, id, what }) {
  if (!hasAny(user, APPROVAL_ROLES)) return fail(403, '无权审批建站申请', { errorCode: 'FORBIDDEN' });
  const state = world();
  if (state.decided.has(Number(id))) return fail(409, '该申请已处理');
  const index = state.pendingStations.findIndex((s) => sameId(s.stationId, id));
  if (index === -1) return fail(404, '建站申请不存在');
  state.pendingStations.splice(index, 1);
  state.decided.set(Number(id), what);
  return ok(true);
}

// /api/v3/station/{id}/<sub> and /api/v3/station/{id}/community/{communityId}/<action>.
function stationById({ req, url, user, query, body }) {
  const [id, sub, communityId, action, ...extra] = pathParts(url.pathname, '/api/v3/station/');
  if (id === '' || sub === undefined || extra.length > 0) return fail(404, 'not found');
  if (req.method === 'POST' && (sub === 'approve' || sub === 'reject') && communityId === undefined) {
    return decideStation({ user, id, what: sub });
  }
  const resource =
    sub === 'community'
      ? COMMUNITY_ACTIONS.find((r) => r.method === req.method && r.action === action)
      : communityId === undefined && STATION_RESOURCES.find((r) => r.method === req.method && r.sub === sub);
  if (!resource) return fail(404, 'not found');
  if (!ownsStation(user, id)) return FORBIDDEN;
  if (sub !== 'community') return resource.handler({ user, query });
  const target = community(communityId);
  if (target === null) return fail(404, '小区不存在');
  let fields = {};
  if (req.method === 'PUT') {
    fields = jsonObject(body);
    if (fields === null) return fail(400, 'body must be a JSON object');
  }
  return resource.handler({ user, query, target, fields });
}

function regionById({ req, url, user, body }) {
  const [id, what, ...extra] = pathParts(url.pathname, '/api/v3/region/');
  if (extra.length > 0) return fail(404, 'not found');
  if (!hasAny(user, REGION_ROLES)) return fail(403, '无权访问该区域', { errorCode: 'FORBIDDEN' });
  if (!sameId(id, REGION_ID)) return fail(404, '区域不存在');
  const state = world();
  if (req.method === 'GET' && what === 'income') {
    return ok({ gridName: state.gridName, monthlyRegionFee: 8230.5, cumulativeRegionFee: 52300, pendingAmount: 333, pendingCount: 3, details: REGION_DETAILS });
  }
  if (req.method === 'PUT' && what === 'rename') {
    const { DisplayName } = jsonObject(body) ?? {};
    if (typeof DisplayName !== 'string' || DisplayName.trim() === '') return fail(400, '名称不能为空');
    state.gridName = DisplayName.trim();
    return ok(true);
  }
  return fail(404, 'not found');
}

function gridStations({ url }) {
  const [id, what, ...extra] = pathParts(url.pathname, '/api/v3/grids/');
  if (what !== 'stations' || extra.length > 0) return fail(404, 'not found');
  if (!sameId(id, REGION_ID)) return fail(404, '区域不存在');
  return ok({ operatorStationId: STATION.id, minSpacingMeters: 800, cellKeys: REGION_CELLS, stations: REGION_STATIONS });
}

const managesGrids = (user) => user.roles.includes('station_master') || user.roles.includes('region_operator');

function myGrids({ user }) {
  if (!managesGrids(user)) return ok({ purchases: [] });
  const [first, second] = [PURCHASED_CELLS.slice(0, 8), PURCHASED_CELLS.slice(6)];
  return ok({
    purchases: [
      { id: REGION_ID, regionConfigId: REGION_ID, gridName: world().gridName, cellKeysJson: JSON.stringify(first) },
      { id: 12, regionConfigId: REGION_ID, gridName: world().gridName, cellKeysJson: JSON.stringify(second) },
    ],
  });
}

function pendingStations({ user }) {
  const state = world();
  if (!managesGrids(user) || state.pendingStations.length === 0) return ok({ grids: [] });
  return ok({ grids: [{ purchaseId: REGION_ID, gridName: state.gridName, pendingCount: state.pendingStations.length, stations: state.pendingStations }] });
}

function releaseReservations({ user }) {
  if (!managesGrids(user)) return fail(403, '无权释放占位', { errorCode: 'FORBIDDEN' });
  const state = world();
  const releasedCount = state.reservations;
  state.reservations = 0;
  return ok({ releasedCount });
}

function revenueSummary({ user, query }) {
  if (!ownsStation(user, query.stationId)) return FORBIDDEN;
  const period = query.period ?? 'month';
  if (period !== 'week' && period !== 'month') return fail(400, '不支持的统计周期');
  return ok({ trend: revenueTrend(period === 'week' ? 7 : 30) });
}

const DISPUTES = [{ id: 'd-1', orderId: 1003, status: 'open', reason: '商品与描述不符' }];

export default [
  { method: 'GET', path: '/api/v3/station/overview', handler: authed(({ data }) => ok(overview(data))) },
  { method: 'GET', path: '/api/v3/station/disputes', handler: authed(() => ok({ items: DISPUTES, total: DISPUTES.length })) },
  { method: 'GET', path: '/api/v3/station/my', handler: authed(({ user }) => ok({ station: sameId(user.stationId, STATION.id) ? STATION : null })) },
  { method: 'GET', path: '/api/v3/global-config/public', handler: authed(() => ok({ defaultCoverageRadiusMeters: 1000 })) },
  { method: 'GET', path: '/api/v3/grids/mine', handler: authed(myGrids) },
  { method: 'GET', path: '/api/v3/grids/mine/pending-stations', handler: authed(pendingStations) },
  { method: 'POST', path: '/api/v3/grids/reservations/release', handler: authed(releaseReservations) },
  { method: 'GET', path: '/api/v3/grid/revenue/summary', handler: authed(revenueSummary) },
  ...['GET', 'POST', 'PUT', 'DELETE'].map((method) => ({ method, prefix: '/api/v3/station/', handler: authed(stationById) })),
  ...['GET', 'PUT'].map((method) => ({ method, prefix: '/api/v3/region/', handler: authed(regionById) })),
  { method: 'GET', prefix: '/api/v3/grids/', handler: authed(gridStations) },
];
