import { describe, expect, it } from 'vitest';
import { formatMoney } from '@/shared/format';
import { readEntrustDetail, readIngredientAudits, withEntrustFallbacks } from './entrustDetailRows';
import type { EntrustDetailReply } from './types';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

describe('amount fallbacks', () => {
  const items = [
    { actualProductPrice: 30, estimatedProductPrice: 35, estimatedServiceFee: 5 },
    { actualProductPrice: 20, estimatedServiceFee: 5, actualServiceFee: 0 },
  ];
  it.each<[string, EntrustDetailReply, [string, string, string]]>([
    [
      'current fields win',
      { estimatedProductPrice: 50, totalEstimatedProduct: 70, serviceFee: 6, paidAmount: 56, totalPaid: 1 },
      ['¥50.00', '¥6.00', '¥56.00'],
    ],
    [
      'older totals',
      { totalEstimatedProduct: 70, totalEstimatedService: 7, totalPaid: 77 },
      ['¥70.00', '¥7.00', '¥77.00'],
    ],
    ['only the estimated total', { totalEstimated: 100 }, ['¥100.00', '¥0.00', '¥--']],
    [
      'estimated total and a goods estimate',
      { totalEstimated: 100, estimatedProductPrice: 80 },
      ['¥80.00', '¥20.00', '¥--'],
    ],
    [
      'goods estimate above the total',
      { totalEstimated: 100, estimatedProductPrice: 130 },
      ['¥130.00', '¥0.00', '¥--'],
    ],
    [
      'a zero service fee is filled from the total',
      { totalEstimated: 100, estimatedProductPrice: 90, serviceFee: 0 },
      ['¥90.00', '¥10.00', '¥--'],
    ],
    ['paid from the items: actual goods, else estimated; fee 0 counts as absent', { items }, ['¥--', '¥--', '¥60.00']],
    [
      'items priced as text',
      { items: [{ estimatedProductPrice: '12.5' as never, estimatedServiceFee: 'x' as never }] },
      ['¥--', '¥--', '¥12.50'],
    ],
    ['nothing paid, no priced items', { items: [{ estimatedProductPrice: 0 }] }, ['¥--', '¥--', '¥--']],
    ['paid 0 and no priced items', { totalPaid: 0 }, ['¥--', '¥--', '¥0.00']],
  ])('entrust: %s', (_name, reply, [goods, fee, paid]) => {
    const order = withEntrustFallbacks(reply);
    expect([
      formatMoney(order.estimatedProductPrice),
      formatMoney(order.serviceFee),
      formatMoney(order.paidAmount),
    ]).toEqual([goods, fee, paid]);
  });

  it('entrust items get their title, unit price and quantity', () => {
    const order = withEntrustFallbacks({
      items: [
        { itemTitle: '酱油', estimatedProductPrice: 12 },
        { title: '香醋', itemTitle: '旧名', unitPrice: 8, estimatedProductPrice: 9, quantity: 3 },
      ],
    });
    expect(order.items?.map((i) => [i.title, i.unitPrice, i.quantity])).toEqual([
      ['酱油', 12, 1],
      ['香醋', 8, 3],
    ]);
  });
});

// The entrust detail's answers as the back end seeds them, then one field changed at a time.
const entrust = {
  orderNo: 'WT7009',
  title: '代买燕麦片',
  status: 'paid',
  displayStatus: '已付款',
  buyerName: '王阿姨',
  buyerPhone: '138',
  estimatedProductPrice: 30,
  serviceFee: 5,
  paidAmount: 35,
  totalEstimated: 35,
  createdAt: '2026-12-01T08:00:00Z',
  items: [{ title: '进口燕麦片', quantity: 2, unitPrice: 15, estimatedProductPrice: '15.00', purchased: false }],
};

readingTable('the entrust order', readEntrustDetail, entrust, [
  ['items', {}, []],
  ['items', null, []],
  ['items', MISSING, []],
  ['items[0]', null, [], 'items'],
  ['items[0].quantity', 'abc', undefined],
  ['items[0].purchased', 'abc', undefined],
  ['items[0].estimatedProductPrice', '15.00', '15.00'],
  ['items[0].estimatedProductPrice', {}, undefined],
  ['items[0].title', 42, undefined],
  ['title', LONG_TEXT, LONG_TEXT],
  ['title', 42, undefined],
  ['buyerName', [], undefined],
  ['status', null, undefined],
  ['displayStatus', {}, undefined],
  ['paidAmount', 'abc', undefined],
  ['createdAt', 42, undefined],
]);

describe('the entrust order as a whole', () => {
  it.each([null, [], 'abc', undefined])('%j holds no order', (answer) => {
    expect(readEntrustDetail(answer)).toBeNull();
  });

  it('an order whose items are an object still sums nothing and shows its fields', () => {
    const order = withEntrustFallbacks(readEntrustDetail({ ...entrust, paidAmount: null, items: { a: 1 } }) ?? {});
    expect(order.items).toEqual([]);
    expect(order.paidAmount).toBeUndefined();
    expect(formatMoney(order.paidAmount)).toBe('¥--');
  });
});

const audit = {
  offerId: 5001,
  status: 2,
  riskHigh: 1,
  riskMedium: 0,
  allergen: 1,
  card: {
    ingredients: [
      { name: '燕麦', status: 'ok', detail: null },
      { name: '麦芽糊精', status: 'warning', detail: '高升糖' },
    ],
    summary: { total: 2, text: '含注意项' },
  },
  recheck: {
    diffSummary: '1 项变化',
    recheckedAt: '2026-12-02',
    diffJson: { changes: [{ from: 'ok', to: 'warning', name: '麦芽糊精' }] },
  },
};
const audits = { items: [audit] };

readingTable('the ingredient audits', readIngredientAudits, audits, [
  ['items', {}, [], ''],
  ['items', null, [], ''],
  ['items', MISSING, [], ''],
  ['items[0]', null, [], ''],
  ['items[0].offerId', BIG_ID, [], ''],
  ['items[0].offerId', 'abc', [], ''],
  ['items[0].status', null, 0, '[0].status'],
  ['items[0].status', 'abc', 0, '[0].status'],
  ['items[0].riskHigh', 'abc', 0, '[0].riskHigh'],
  ['items[0].card', [], null, '[0].card'],
  ['items[0].card', null, null, '[0].card'],
  ['items[0].card.ingredients', {}, [], '[0].card.ingredients'],
  ['items[0].card.ingredients', null, [], '[0].card.ingredients'],
  ['items[0].card.ingredients[0]', null, 1, '[0].card.ingredients.length'],
  ['items[0].card.ingredients[0].name', 42, undefined, '[0].card.ingredients[0].name'],
  ['items[0].card.ingredients[0].status', null, undefined, '[0].card.ingredients[0].status'],
  ['items[0].card.summary', [], {}, '[0].card.summary'],
  ['items[0].card.summary.total', 'abc', undefined, '[0].card.summary.total'],
  ['items[0].card.summary.text', LONG_TEXT, LONG_TEXT, '[0].card.summary.text'],
  ['items[0].recheck', [], null, '[0].recheck'],
  ['items[0].recheck.diffJson', [], [], '[0].recheck.changes'],
  ['items[0].recheck.diffJson.changes', {}, [], '[0].recheck.changes'],
  ['items[0].recheck.diffJson.changes', 'abc', [], '[0].recheck.changes'],
  ['items[0].recheck.diffJson.changes[0]', null, [], '[0].recheck.changes'],
  ['items[0].recheck.diffJson.changes[0].to', 42, undefined, '[0].recheck.changes[0].to'],
  ['items[0].recheck.diffSummary', 42, undefined, '[0].recheck.diffSummary'],
]);
