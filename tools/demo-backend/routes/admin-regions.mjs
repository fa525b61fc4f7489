// Endpoints of the admin-regions pages: the region list, a region's configuration, fee rule
// and invite-share overrides, operator assignment and merging. Platform administrators only.
import { pathParts } from '../business.mjs';
import { adminOnly, adminUserById, platformData } from './admin-accounts.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

export const PLATFORM_INVITE = { platformInviteRatioOfMgmt: 0.05, platformInviteFloorRate: 0.02 };

const region = (fields) => ({
  district: '',
  anchorLatitude: null,
  anchorLongitude: null,
  coverageRadiusKm: 0,
  minStationSpacingMeters: 500,
  navTitleOverride: '',
  note: '',
  communityCount: 0,
  stationCount: 0,
  memberCount: 0,
  isAutoCreated: false,
  operatorName: undefined,
  activeOperator: false,
  rule: null,
  invite: { inviteRatioOfMgmtOverride: 0, inviteFloorRateOverride: 0 },
  createdAt: '2026-01-10 09:00:00',
  updatedAt: '2026-12-01 18:30:00',
  ...fields,
});

const RULE = { systemServiceFeeRate: 0.05, personalGoodsAgentFeeRate: 0.03, personalServiceAgentFeeRate: 0.08 };

const seed = () => ({
  regions: [
    region({
      id: 1, name: '城东运营区', province: '广东省', city: '深圳市', district: '南山区', anchorLatitude: 22.5431, anchorLongitude: 113.9382,
      navTitleOverride: '城东社区服务', note: '首批试点', communityCount: 12, stationCount: 4, memberCount: 5230, cellCount: 36,
      operatorName: '王区域', activeOperator: true, rule: { ...RULE },
    }),
    region({
      id: 2, name: '城西运营区', province: '广东省', city: '深圳市', district: '宝安区', communityCount: 8, stationCount: 2, memberCount: 2100,
      cellCount: 20, rule: { systemServiceFeeRate: 0.06, personalGoodsAgentFeeRate: 0.02, personalServiceAgentFeeRate: 0.1 },
      invite: { inviteRatioOfMgmtOverride: 0.08, inviteFloorRateOverride: 0.03 },
    }),
    region({
      id: 3, name: '滨江运营区', province: '湖北省', city: '武汉市', district: '武昌区', coverageRadiusKm: 3.5, communityCount: 5,
      stationCount: 1, memberCount: 960, operatorName: '刘运营', activeOperator: false, rule: { ...RULE },
    }),
    region({
      id: 4, name: '南湖运营区', province: '湖北省', city: '武汉市', district: '洪山区', communityCount: 3, stationCount: 1, memberCount: 410,
      activeOperator: true, isAutoCreated: true,
    }),
    region({ id: 5, name: '光谷运营区', province: '湖北省', city: '武汉市', district: '东湖高新区', communityCount: 0 }),
  ],
});

const data = () => platformData('admin-regions', seed);

const listRow = ({ id, name, province, city, communityCount, operatorName, activeOperator }) => ({
  id, name, province, city, communityCount, operatorName, activeOperator,
});

function configOf(r) {
  const { rule: _rule, invite: _invite, operatorName: _name, activeOperator: _active, id: _id, ...config } = r;
  return config;
}

function inviteOf(r) {
  const effective = (override, platform) => (override > 0 ? override : platform);
  return {
    ...r.invite,
    ...PLATFORM_INVITE,
    effectiveInviteRatioOfMgmt: effective(r.invite.inviteRatioOfMgmtOverride, PLATFORM_INVITE.platformInviteRatioOfMgmt),
    effectiveInviteFloorRate: effective(r.invite.inviteFloorRateOverride, PLATFORM_INVITE.platformInviteFloorRate),
  };
}

const isPositiveInt = (v) => Number.isInteger(v) && v > 0;
const isText = (v) => typeof v === 'string';
const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const isFraction = (v) => isNumber(v) && v >= 0 && v <= 1;
const now = () => new Date().toISOString().slice(0, 19).replace('T', ' ');

// Optional fields of a create or save body: each may be absent or null, else of its kind.
const OPTIONAL = {
  district: isText,
  anchorLatitude: (v) => isNumber(v) && v >= -90 && v <= 90,
  anchorLongitude: (v) => isNumber(v) && v >= -180 && v <= 180,
  coverageRadiusKm: (v) => isNumber(v) && v >= 0,
  minStationSpacingMeters: (v) => isNumber(v) && v >= 0,
  navTitleOverride: isText,
  note: isText,
  province: isText,
  city: isText,
};

/** The first field of fields that breaks its rule, or null. */
function badField(fields, required) {
  for (const key of required) {
    if (!isText(fields[key]) || fields[key].trim() === '') return key;
  }
  for (const [key, valid] of Object.entries(OPTIONAL)) {
    if (fields[key] !== undefined && fields[key] !== null && !valid(fields[key])) return key;
  }
  return null;
}

function pick(fields) {
  const out = {};
  for (const key of ['name', ...Object.keys(OPTIONAL)]) if (fields[key] !== undefined) out[key] = fields[key];
  return out;
}

function createRegion({ body }) {
  const fields = jsonObject(body);
  if (fields === null) return fail(400, 'body must be a JSON object');
  const bad = badField(fields, ['name', 'province', 'city', 'district']);
  if (bad !== null) return fail(400, `${bad} 无效`);
  let operator = null;
  if (fields.operatorUserId !== undefined) {
    if (!isPositiveInt(fields.operatorUserId)) return fail(400, 'operatorUserId 应为正整数');
    operator = adminUserById(fields.operatorUserId);
    if (operator === null) return fail(404, '用户不存在');
  }
  const { regions } = data();
  const id = Math.max(0, ...regions.map((r) => r.id)) + 1;
  const created = region({ ...pick(fields), id, createdAt: now(), updatedAt: now() });
  if (operator !== null) Object.assign(created, { operatorName: operator.nickname, activeOperator: true });
  regions.push(created);
  return ok({ id });
}

function regionById({ req, url, body }) {
  const [id, what, ...extra] = pathParts(url.pathname, '/api/v3/admin/region-config/');
  const found = /^[1-9]\d*$/.test(id) ? data().regions.find((r) => r.id === Number(id)) : undefined;
  if (found === undefined || extra.length > 0) return fail(404, '区域不存在');
  const key = `${req.method} ${what ?? ''}`;
  if (key === 'GET ') return ok(configOf(found));
  if (key === 'GET rule') return found.rule ? ok(found.rule) : fail(404, '暂无费率规则');
  if (key === 'GET invite') return ok(inviteOf(found));

  const fields = jsonObject(body);
  if (fields === null) return fail(400, 'body must be a JSON object');
  if (key === 'POST ') {
    const bad = badField(fields, ['name']);
    if (bad !== null) return fail(400, `${bad} 无效`);
    Object.assign(found, pick(fields), { updatedAt: now() });
    return ok({ id: found.id });
  }
  if (key === 'POST rule') {
    const bad = Object.keys(RULE).find((k) => !isFraction(fields[k]));
    if (bad !== undefined) return fail(400, `${bad} 应为 0 到 1 之间的数`);
    found.rule = Object.fromEntries(Object.keys(RULE).map((k) => [k, fields[k]]));
    return ok(found.rule);
  }
  if (key === 'POST invite') {
    const keys = ['inviteRatioOfMgmtOverride', 'inviteFloorRateOverride'];
    const bad = keys.find((k) => !isFraction(fields[k]));
    if (bad !== undefined) return fail(400, `${bad} 应为 0 到 1 之间的数`);
    found.invite = Object.fromEntries(keys.map((k) => [k, fields[k]]));
    return ok(inviteOf(found));
  }
  if (key === 'POST assign-operator') {
    if (!isPositiveInt(fields.userId)) return fail(400, 'userId 应为正整数');
    const user = adminUserById(fields.userId);
    if (user === null) return fail(404, '用户不存在');
    Object.assign(found, { operatorName: user.nickname, activeOperator: true, updatedAt: now() });
    return ok({ id: found.id, operatorName: user.nickname });
  }
  return fail(404, 'not found');
}

function mergeRegions({ body }) {
  const fields = jsonObject(body);
  if (fields === null) return fail(400, 'body must be a JSON object');
  const { targetRegionId: target, sourceRegionIds: sources, newName } = fields;
  if (!isPositiveInt(target)) return fail(400, 'targetRegionId 应为正整数');
  if (!Array.isArray(sources) || sources.length === 0 || !sources.every(isPositiveInt)) {
    return fail(400, 'sourceRegionIds 应为正整数列表');
  }
  if (new Set(sources).size !== sources.length) return fail(400, 'sourceRegionIds 有重复');
  if (sources.includes(target)) return fail(400, '目标区域不能同时是待合并区域');
  if (newName !== undefined && (!isText(newName) || newName.trim() === '')) return fail(400, 'newName 无效');
  const { regions } = data();
  const byId = (id) => regions.find((r) => r.id === id);
  const missing = [target, ...sources].find((id) => byId(id) === undefined);
  if (missing !== undefined) return fail(404, `区域 ${missing} 不存在`);
  const survivor = byId(target);
  for (const id of sources) {
    const merged = byId(id);
    for (const k of ['communityCount', 'stationCount', 'memberCount']) survivor[k] += merged[k];
    regions.splice(regions.indexOf(merged), 1);
  }
  if (newName !== undefined) survivor.name = newName;
  survivor.updatedAt = now();
  return ok({ targetRegionId: target, sourceDeletedCount: sources.length });
}

export default [
  { method: 'GET', path: '/api/v3/admin/region-list', handler: adminOnly(() => ok({ items: data().regions.map(listRow) })) },
  { method: 'POST', path: '/api/v3/admin/region-config/create', handler: adminOnly(createRegion) },
  { method: 'POST', path: '/api/v3/admin/region-configs/merge', handler: adminOnly(mergeRegions) },
  ...['GET', 'POST'].map((method) => ({ method, prefix: '/api/v3/admin/region-config/', handler: adminOnly(regionById) })),
];
