// What the order detail shows for its fields: the offer type, the amount, the status tag.
import type { OrderDetail } from './types';

export function offerTypeLabel(type: string | null | undefined): string {
  if (type === 'goods') return '实物商品';
  if (type === 'service') return '服务项目';
  return type ? type : '商品';
}

/** The order's amount: what was paid, or the order amount while nothing (0) was paid. */
export function orderAmount(order: Pick<OrderDetail, 'paidAmount' | 'amount'>): number | null | undefined {
  return order.paidAmount !== null && order.paidAmount !== undefined && order.paidAmount !== 0
    ? order.paidAmount
    : order.amount;
}

/** The order's status tag in the card's title; the basic information's tag knows no red. */
export function orderStatusColor(displayStatus: string | undefined, withCancelled: boolean): string {
  if (displayStatus === '已完成') return 'green';
  if (withCancelled && displayStatus === '已取消') return 'red';
  return 'blue';
}
