import { describe, expect, it } from 'vitest';
import { formatMoney } from '@/shared/format';
import { offerTypeLabel, orderAmount } from './orderDetailLabels';

describe('amount fallbacks', () => {
  it.each([
    ['paid amount', { paidAmount: 88, amount: 120 }, '¥88.00'],
    ['nothing paid (0): the order amount', { paidAmount: 0, amount: 120 }, '¥120.00'],
    ['paid amount missing', { amount: 1234.5 }, '¥1,234.50'],
    ['neither', {}, '¥--'],
  ])('order: %s', (_name, order, shown) => {
    expect(formatMoney(orderAmount(order))).toBe(shown);
  });
});

describe('status and type fallbacks', () => {
  it.each([
    ['goods', '实物商品'],
    ['service', '服务项目'],
    ['bundle', 'bundle'],
    ['', '商品'],
    [null, '商品'],
  ])('offer type %j reads %s', (type, label) => {
    expect(offerTypeLabel(type)).toBe(label);
  });
});
