// Endpoints of the admin-config pages: the configuration document with its draft,
// publications and rollback; the finance and platform rules, the global configuration,
// the commerce feature flags; and the audit log.
import { adminOnly, auditEntries, beijingText, recordAudit } from '../admin-audit.mjs';
import { moduleState } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const DAY_MS = 86_400_000;

const SEEDED_CONFIG = [
  { order: { autoCancelMinutes: 30, maxPendingPerStation: 200 }, payment: { channels: ['wechat'] } },
  { order: { autoCancelMinutes: 30, maxPendingPerStation: 300 }, payment: { channels: ['wechat'] } },
  { order: { autoCancelMinutes: 45, maxPendingPerStation: 300 }, payment: { channels: ['wechat', 'offline'] } },
];

function seed() {
  const now = Date.now();
  const versions = SEEDED_CONFIG.map((doc, i) => ({
    versionId: 101 + i,
    version: `v1.${i}`,
    summary: ['初始配置', '提高站点待处理上限', '开通线下支付'][i],
    publishedAt: new Date(now - (SEEDED_CONFIG.length - i) * 7 * DAY_MS).toISOString(),
    publishedBy: i === 0 ? '系统' : '赵超管',
    json: JSON.stringify(doc, null, 2),
  }));
  const current = versions[versions.length - 1];
  const draft = { ...SEEDED_CONFIG[2], order: { ...SEEDED_CONFIG[2].order, autoCancelMinutes: 60 } };
  return {
    config: {
      versions,
      currentVersion: current.version,
      draftJson: JSON.stringify(draft, null, 2),
      lastSavedAt: beijingText(now - DAY_MS),
    },
    financeRules: {
      settlementConfig: {
        goodsPlatformServiceFeeRate: 6,
        servicePlatformServiceFeeRate: 8,
        idlePlatformServiceFeeRate: 3,
        paymentChannelFeeRate: 0.6,
        currency: 'CNY',
      },
      stationConfig: { stationManagementFeeRate: 10 },
      settlementTiming: { tPlusDays: 7, qualityAfterSaleExtraDays: 15, singleLimit: 50_000, dailyLimit: 200_000 },
      per500mAnnualFee: 1_200,
      updatedAt: new Date(now - 3 * DAY_MS).toISOString(),
    },
    platformRules: {
      maxPublications: 50,
      maxOrders: 200,
      maxActiveEntrust: 20,
      riskThreshold: 0.85,
      freezeDays: 7,
      updatedAt: new Date(now - 5 * DAY_MS).toISOString(),
    },
    globalConfig: {
      per500mAnnualFee: 1_200,
      idleVisibilityRadiusKm: 3,
      nearbySyncRadiusKm: 1.5,
      defaultMinStationSpacingMeters: 800,
      stationExpiryMonths: 12,
      idlePlatformServiceFeeRate: 3,
      mapKey: 'demo-map-key',
    },
    // A flag this build does not know, and merchantDirectCollection not set at all.
    featureFlags: { commerceTrade: true, runner: false, refundSimulation: false, offlinePay: true, groupBuyPilot: false },
  };
}

const store = () => moduleState('admin-config', seed);

// [object or null for top level, field, min, max]
const FINANCE_FIELDS = [
  ['settlementConfig', 'goodsPlatformServiceFeeRate', 0, 100],
  ['settlementConfig', 'servicePlatformServiceFeeRate', 0, 100],
  ['settlementConfig', 'idlePlatformServiceFeeRate', 0, 100],
  ['settlementConfig', 'paymentChannelFeeRate', 0, 100],
  ['stationConfig', 'stationManagementFeeRate', 0, 100],
  ['settlementTiming', 'tPlusDays', 0, 365],
  ['settlementTiming', 'qualityAfterSaleExtraDays', 0, 365],
  ['settlementTiming', 'singleLimit', 0, Infinity],
  ['settlementTiming', 'dailyLimit', 0, Infinity],
  [null, 'per500mAnnualFee', 0, Infinity],
];
const PLATFORM_FIELDS = [
  ['maxPublications', 0, Infinity, true],
  ['maxOrders', 0, Infinity, true],
  ['maxActiveEntrust', 0, Infinity, true],
  ['riskThreshold', 0, Infinity, false],
  ['freezeDays', 0, 365, false],
];
const GLOBAL_FIELDS = [
  ['per500mAnnualFee', 0, Infinity],
  ['idleVisibilityRadiusKm', 0, Infinity],
  ['nearbySyncRadiusKm', 0, Infinity],
  ['defaultMinStationSpacingMeters', 0, Infinity],
  ['stationExpiryMonths', 1, 120],
  ['idlePlatformServiceFeeRate', 0, 100],
];

const inRange = (value, min, max, integer = false) =>
  typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max && (!integer || Number.isInteger(value));

const invalid = (field) => fail(400, `字段 ${field} 无效`, { errorCode: 'INVALID_FIELD' });

function saveFinance({ req, body, user }) {
  const sent = jsonObject(body);
  if (sent === null) return fail(400, '请求体必须是 JSON 对象');
  const next = structuredClone(store().financeRules);
  for (const [group, field, min, max] of FINANCE_FIELDS) {
    const value = group === null ? sent[field] : sent[group]?.[field];
    if (!inRange(value, min, max)) return invalid(group === null ? field : `${group}.${field}`);
    if (group === null) next[field] = value;
    else next[group][field] = value;
  }
  next.updatedAt = new Date().toISOString();
  store().financeRules = next;
  recordAudit(req, user, 'finance_rules.update', '财务规则', sent);
  return ok(true);
}

function saveFlat(key, fields, action, target) {
  return ({ req, body, user }) => {
    const sent = jsonObject(body);
    if (sent === null) return fail(400, '请求体必须是 JSON 对象');
    const next = { ...store()[key] };
    for (const [field, min, max, integer] of fields) {
      if (!inRange(sent[field], min, max, integer)) return invalid(field);
      next[field] = sent[field];
    }
    if ('updatedAt' in next) next.updatedAt = new Date().toISOString();
    store()[key] = next;
    recordAudit(req, user, action, target, sent);
    return ok(true);
  };
}

function saveFlags({ req, body, user }) {
  const sent = jsonObject(body);
  if (sent === null) return fail(400, '请求体必须是 JSON 对象');
  const bad = Object.keys(sent).find((key) => typeof sent[key] !== 'boolean');
  if (bad !== undefined) return invalid(bad);
  store().featureFlags = sent;
  recordAudit(req, user, 'feature_flags.update', '经营开关', sent);
  return ok(true);
}

function editorState() {
  const { currentVersion, draftJson, lastSavedAt } = store().config;
  const reply = { currentVersion };
  if (lastSavedAt) reply.lastSavedAt = lastSavedAt;
  if (draftJson) reply.draftJson = draftJson;
  return reply;
}

function saveDraft({ req, body, user }) {
  const { json } = jsonObject(body) ?? {};
  if (typeof json !== 'string') return fail(400, '缺少草稿内容 json');
  const config = store().config;
  config.draftJson = json;
  config.lastSavedAt = beijingText();
  recordAudit(req, user, 'config.save_draft', '配置中心', { length: json.length });
  return ok(true);
}

function isJsonText(text) {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

// Publishes the stored draft, never a request body.
function publish({ req, user }) {
  const config = store().config;
  if (!config.draftJson) return fail(409, '没有可发布的草稿', { errorCode: 'NO_DRAFT' });
  if (!isJsonText(config.draftJson)) return fail(409, '草稿不是有效的 JSON，无法发布', { errorCode: 'INVALID_DRAFT' });
  const last = config.versions[config.versions.length - 1];
  const versionId = last.versionId + 1;
  const version = `v1.${config.versions.length}`;
  config.versions.push({
    versionId,
    version,
    summary: '发布配置草稿',
    publishedAt: new Date().toISOString(),
    publishedBy: user.nickname,
    json: config.draftJson,
  });
  config.currentVersion = version;
  recordAudit(req, user, 'config.publish', '配置中心', { versionId, version });
  return ok({ versionId, version });
}

function history() {
  const versions = store().config.versions.map(({ json: _json, ...row }) => row).reverse();
  return ok({ versions });
}

// Rolling back makes the version's document current and the draft again.
function rollback({ req, body, user }) {
  const { versionId } = jsonObject(body) ?? {};
  if (versionId === undefined || versionId === null) return fail(400, '缺少 versionId');
  const config = store().config;
  const target = config.versions.find((v) => String(v.versionId) === String(versionId));
  if (target === undefined) return fail(404, '版本不存在', { errorCode: 'VERSION_NOT_FOUND' });
  if (target.version === config.currentVersion) return fail(409, '已是当前版本', { errorCode: 'ALREADY_CURRENT' });
  config.currentVersion = target.version;
  config.draftJson = target.json;
  config.lastSavedAt = beijingText();
  recordAudit(req, user, 'config.rollback', '配置中心', { versionId: target.versionId, version: target.version });
  return ok(true);
}

function auditLogs({ query }) {
  const limit = Number(query.limit ?? 50);
  if (!Number.isInteger(limit) || limit < 1 || limit > 200) return fail(400, 'limit 必须是 1 到 200 的整数');
  return ok({ entries: auditEntries(limit) });
}

const route = (method, path, handler) => ({ method, path, handler: adminOnly(handler) });

export default [
  route('GET', '/api/v3/admin/config-center/editor', () => ok(editorState())),
  route('POST', '/api/v3/admin/config-center/draft', saveDraft),
  route('POST', '/api/v3/admin/config-center/publish', publish),
  route('GET', '/api/v3/admin/config-center/history', history),
  route('POST', '/api/v3/admin/config-center/rollback', rollback),
  route('GET', '/api/v3/admin/finance-rules', () => ok(store().financeRules)),
  route('POST', '/api/v3/admin/finance-rules', saveFinance),
  route('GET', '/api/v3/admin/commerce-feature-flags', () => ok(store().featureFlags)),
  route('POST', '/api/v3/admin/commerce-feature-flags', saveFlags),
  route('GET', '/api/v3/admin/platform-rules', () => ok(store().platformRules)),
  route('PUT', '/api/v3/admin/platform-rules/quota', saveFlat('platformRules', PLATFORM_FIELDS, 'platform_rules.update', '系统规则')),
  route('GET', '/api/v3/admin/global-config', () => ok(store().globalConfig)),
  route('PUT', '/api/v3/admin/global-config', saveFlat('globalConfig', GLOBAL_FIELDS, 'global_config.update', '全局配置')),
  route('GET', '/api/v3/admin/audit-logs', auditLogs),
];
