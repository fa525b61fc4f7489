// What the administration endpoints share: the admin-only gate and the audit log
// that every admin write appends to.
import { authed } from './business.mjs';
import { moduleState } from './state.mjs';
import { fail } from './routes/reply.mjs';

export const FORBIDDEN = fail(403, '需要平台管理员权限', { errorCode: 'FORBIDDEN' });

/** Runs handler only for a platform administrator: 401 without a session, 403 for any other role. */
export function adminOnly(handler) {
  return authed((ctx) => (ctx.user.roles.includes('platform_admin') ? handler(ctx) : FORBIDDEN));
}

/** A time as the audit log and the configuration editor send it: Beijing time, "YYYY-MM-DD HH:mm:ss". */
export function beijingText(time = Date.now()) {
  return new Date(time).toLocaleString('sv-SE', { timeZone: 'Asia/Shanghai', hour12: false });
}

const OPERATORS = ['赵超管', '钱运营', '孙审核'];
const SEEDED_ACTIONS = [
  ['config.publish', '配置中心', { version: 'v1.2', keys: ['order', 'payment'] }],
  ['finance_rules.update', '财务规则', { goodsPlatformServiceFeeRate: [5, 6] }],
  ['feature_flags.update', '经营开关', { runner: [false, true] }],
  ['home_decoration.publish', '首页装修', { version: 2, summary: '春季活动版头上线' }],
  ['recommend_tag.create', '推荐标签: 家电维修', { targetType: 'service', sort: 30 }],
  ['contact_config.update', '联系方式', {}],
  ['platform_rules.update', '系统规则', { maxOrders: [100, 200] }],
];
export const SEEDED_AUDIT_COUNT = 64;

function seedAudit() {
  const now = Date.now();
  const entries = Array.from({ length: SEEDED_AUDIT_COUNT }, (_, i) => {
    const [action, target, detail] = SEEDED_ACTIONS[i % SEEDED_ACTIONS.length];
    let detailJson = Object.keys(detail).length === 0 ? '' : JSON.stringify(detail);
    // One long change record, so the page's cut at 200 characters shows.
    if (i === 1) detailJson = JSON.stringify({ changed: Array.from({ length: 20 }, (_, k) => `settlementConfig.field${k}`) });
    return {
      id: SEEDED_AUDIT_COUNT - i,
      operatorName: OPERATORS[i % OPERATORS.length],
      action,
      target,
      detailJson,
      ipAddress: `10.0.${i % 4}.${20 + i}`,
      createdAt: beijingText(now - (i + 1) * 3_600_000),
    };
  });
  return { entries, nextId: SEEDED_AUDIT_COUNT + 1 };
}

const audit = () => moduleState('admin-audit', seedAudit);

/** Appends an entry for an admin write; the newest comes first. */
export function recordAudit(req, user, action, target, detail = null) {
  const log = audit();
  log.entries.unshift({
    id: log.nextId++,
    operatorName: user.nickname,
    action,
    target,
    detailJson: detail === null ? '' : JSON.stringify(detail),
    ipAddress: req.socket?.remoteAddress ?? '',
    createdAt: beijingText(),
  });
}

export function auditEntries(limit) {
  return audit().entries.slice(0, limit);
}
