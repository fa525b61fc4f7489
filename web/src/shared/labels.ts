// Chinese labels for the back end's status and type keys. Lookups go through a
// Map so that a key such as "toString" or "__proto__" is just another unknown key.

export type LabelKey = string | null | undefined;

const EM_DASH = '\u2014';

/** `fallback` null: an unknown key is shown as it came. */
function labelMap(entries: Record<string, string>, empty: string, fallback: string | null): (key: LabelKey) => string {
  const labels = new Map(Object.entries(entries));
  return (key) => {
    if (key === null || key === undefined || key === '') return empty;
    return labels.get(key) ?? fallback ?? key;
  };
}

export const orderStatusLabel = labelMap(
  {
    pending: '待接单',
    accepted: '已接单',
    completed: '已完成',
    cancelled: '已取消',
    refunded: '已退款',
    open: '进行中',
    closed: '已关闭',
  },
  '未知',
  '未知',
);

export const roleLabel = labelMap(
  {
    resident: '居民',
    station_master: '站长',
    partner: '服务方',
    region_operator: '区域运营',
    community_manager: '小区管理',
    platform_admin: '系统管理员',
    staff: '门店成员',
    super_admin: '超级管理员',
    admin: '管理员',
    merchant: '服务方',
    service_provider: '服务方',
    merchant_staff: '门店成员',
    service_staff: '门店成员',
  },
  EM_DASH,
  null,
);

export const accessModeLabel = labelMap(
  {
    auto: '自动',
    manual: '手动',
    grid: '格子模式',
    radius: '半径模式',
    open: '开放',
    gated: '受限',
  },
  EM_DASH,
  '未知',
);

export const recordStatusLabel = labelMap(
  {
    active: '已启用',
    inactive: '未启用',
    archived: '已归档',
    pending: '待审核',
  },
  EM_DASH,
  null,
);

export const executionStatusLabel = labelMap(
  {
    pending: '待执行',
    processing: '执行中',
    success: '已结算',
    refunded: '已退款',
    offline_settlement: '线下结算',
    split_deferred: '分账挂起',
    failed: '分账失败',
    failed_too_many_retries_requires_manual: '多次失败需人工',
    expired: '已过期',
    cancelled: '已取消',
  },
  EM_DASH,
  null,
);

export const relationTypeLabel = labelMap(
  {
    Direct: '直连模式',
    SubMch: '子商户模式',
    PARTNER: '合作模式',
    SERVICE_PROVIDER: '服务商模式',
  },
  EM_DASH,
  null,
);

export const annualFeeStatusLabel = labelMap(
  {
    pending: '待生效',
    active: '生效中',
    expired: '已过期',
    cancelled: '已取消',
    paid: '已支付',
  },
  EM_DASH,
  null,
);

export const splitStatusLabel = labelMap(
  {
    pending: '待分账',
    completed: '已完成',
    failed: '分账失败',
  },
  EM_DASH,
  null,
);

export const tagStatusLabel = labelMap(
  {
    active: '已上架',
    inactive: '已下架',
  },
  EM_DASH,
  null,
);

export const settlementAuditStatusLabel = labelMap(
  {
    pending: '待审核',
    approved: '已通过',
    rejected: '已驳回',
    processing: '打款中',
    paid: '已打款',
  },
  EM_DASH,
  null,
);
