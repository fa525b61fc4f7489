// What the hub's tabs show: the entrust statuses, the service status colours, the idle fee.

// Colour undefined: the tag's default look.
const ENTRUST_STATUS = new Map<string, { label: string; color?: string }>([
  ['paid', { label: '待采购', color: 'orange' }],
  ['purchasing', { label: '采购中', color: 'blue' }],
  ['purchased', { label: '待取货', color: 'purple' }],
  ['completed', { label: '已完成', color: 'green' }],
  ['cancelled', { label: '已取消' }],
  ['offline-settled', { label: '已结算', color: 'cyan' }],
]);

/** The filter's status keys, in the order the select offers them. */
export const ENTRUST_STATUS_KEYS = [...ENTRUST_STATUS.keys()];

export function entrustStatus(key: string | null | undefined): { label: string; color?: string } {
  return (key ? ENTRUST_STATUS.get(key) : undefined) ?? { label: '未知' };
}

export function serviceStatusColor(displayStatus: string): string {
  if (displayStatus === '待接单') return 'orange';
  if (displayStatus === '已完成') return 'green';
  return 'blue';
}

/** The fee note of the idle tab: a plain number per item, or free. */
export function idleFeeText(fee: number): string {
  return fee > 0 ? `¥${fee}/件` : '免费';
}
