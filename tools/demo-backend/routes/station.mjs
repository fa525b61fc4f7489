// Station, grid, region and profile endpoints with seeded figures.
import { authed, orderCounters, pathParts } from '../business.mjs';
import { fail, jsonObject, ok } from './reply.mjs';
import { regionOperatorGrids, regionStationRoute } from './region.mjs';

const STATION = { id: 'st-001', name: '东湖一号站', status: 'active', address: '东湖路 1 号', latitude: 30.55, longitude: 114.36, regionConfigId: 9 };
const COMMUNITIES = [
  { id: 'c-1', name: '东湖花园', households: 820, bound: true, adManagementFeeRate: 0.1 },
  { id: 'c-2', name: '湖畔小区', households: 560, bound: false, adManagementFeeRate: 0 },
];

// Figures of the station home; the pending-work counters follow the station's orders.
const FIGURES = {
  todayOrders: 12,
  todayIncome: 356.5,
  monthIncome: 8230,
  communityCount: 2,
  providerCount: 5,
  pendingReviewCount: 2,
};

function overview(data) {
  const counters = orderCounters(data);
  return { ...FIGURES, pendingOrders: counters.pendingCount, ...counters };
}
const DISPUTES = [{ id: 'd-1', orderId: 1003, status: 'open', reason: '商品与描述不符' }];

// GET /api/v3/station/{id}/<what> and the community sub-paths.
function stationById(ctx) {
  // Approval and covered-community paths belong to the region pages (region.mjs).
  const regional = regionStationRoute(ctx);
  if (regional !== null) return regional;
  const { req, url, body } = ctx;
  const [id, what, communityId, action, ...extra] = pathParts(url.pathname, '/api/v3/station/');
  if (extra.length > 0 || id === '') return fail(404, 'not found');
  if (req.method === 'POST' && (what === 'approve' || what === 'reject') && communityId === undefined) {
    return ok({ id, status: what === 'approve' ? 'approved' : 'rejected' });
  }
  if (req.method === 'GET' && communityId === undefined) {
    const answers = {
      'covered-communities': { items: COMMUNITIES.filter((c) => c.bound) },
      'community-stats': { bound: 1, pending: 1, households: 820 },
      'community-overview': { items: COMMUNITIES },
      applications: { items: [{ communityId: 'c-2', communityName: '湖畔小区', applicantName: '李社区', status: 'pending' }] },
      'region-communities': { items: COMMUNITIES },
    };
    if (what in answers) return ok(answers[what]);
  }
  if (what === 'community' && COMMUNITIES.some((c) => c.id === communityId)) {
    if (req.method === 'DELETE' && action === 'unbind') return ok(true);
    if (req.method === 'PUT' && (action === 'respond' || action === 'bind')) {
      const fields = jsonObject(body);
      if (fields === null) return fail(400, 'body must be a JSON object');
      return ok({ communityId, ...fields });
    }
    if (req.method === 'GET' && action === 'search-users') {
      return ok({ items: [{ userId: 'u-community', nickname: '李社区', phone: '13800000002' }] });
    }
  }
  return fail(404, 'not found');
}

function gridStations({ url }) {
  const [id, what, ...extra] = pathParts(url.pathname, '/api/v3/grids/');
  if (what !== 'stations' || extra.length > 0) return fail(404, 'not found');
  return ok({ regionConfigId: id, items: [STATION] });
}

let profile = { nickname: '张站长', phone: '13800000001', avatarUrl: null };

export default [
  { method: 'GET', path: '/api/v3/station/overview', handler: authed(({ data }) => ok(overview(data))) },
  { method: 'GET', path: '/api/v3/station/disputes', handler: authed(() => ok({ items: DISPUTES, total: DISPUTES.length })) },
  { method: 'GET', path: '/api/v3/station/my', handler: authed(({ user }) => ok({ station: user.stationId ? STATION : null })) },
  { method: 'POST', path: '/api/v3/station/idle/verify-and-list', handler: authed(({ body }) => ok({ ...(jsonObject(body) ?? {}), status: 'listed' })) },
  { method: 'POST', path: '/api/v3/station/idle/reject', handler: authed(({ body }) => ok({ ...(jsonObject(body) ?? {}), status: 'rejected' })) },
  { method: 'GET', path: '/api/v3/global-config/public', handler: authed(() => ok({ mapKey: 'demo-map-key', servicePhone: '400-000-0000' })) },
  { method: 'GET', path: '/api/v3/grids/mine', handler: authed((ctx) => regionOperatorGrids(ctx) ?? ok({ items: [{ id: 9, name: '东湖网格', cells: ['8a2a1072b59ffff'] }] })) },
  {
    method: 'GET',
    path: '/api/v3/grid/revenue/summary',
    handler: authed(({ query }) => ok({ stationId: query.stationId, period: query.period, points: [{ day: '2026-12-14', income: 120 }, { day: '2026-12-15', income: 356.5 }] })),
  },
  { method: 'GET', path: '/api/v3/profile', handler: authed(() => ok(profile)) },
  {
    method: 'POST',
    path: '/api/v3/profile',
    handler: authed(({ body }) => {
      profile = { ...profile, ...(jsonObject(body) ?? {}) };
      return ok(profile);
    }),
  },
  ...['GET', 'POST', 'PUT', 'DELETE'].map((method) => ({ method, prefix: '/api/v3/station/', handler: authed(stationById) })),
  { method: 'GET', prefix: '/api/v3/grids/', handler: authed(gridStations) },
];
