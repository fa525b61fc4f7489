import { describe, expect, it } from 'vitest';
import { formatMoney } from '@/shared/format';
import {
  entrustPage,
  entrustStatus,
  idleFeeText,
  idlePage,
  ingredientCount,
  offerTypeLabel,
  orderAmount,
  parseRouteId,
  readEntrustDetail,
  readIngredientAudits,
  readOrderDetail,
  readServiceOrderRow,
  riskFigures,
  serviceCounts,
  servicePage,
  viewableImages,
  withEntrustFallbacks,
} from './rules';
import type { EntrustDetailReply } from './types';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

describe('route ids', () => {
  it.each([
    ['5', 5],
    ['1029', 1029],
    ['9007199254740991', 9007199254740991],
    ['0', null],
    ['-3', null],
    ['007', null],
    ['1.5', null],
    ['1e3', null],
    [' 5', null],
    ['5/accept', null],
    ['NaN', null],
    ['abc', null],
    ['', null],
    [undefined, null],
    ['9007199254740993', null],
  ])('%j reads as %j', (raw, id) => {
    expect(parseRouteId(raw)).toBe(id);
  });
});

describe('amount fallbacks', () => {
  it.each([
    ['paid amount', { paidAmount: 88, amount: 120 }, '¥88.00'],
    ['nothing paid (0): the order amount', { paidAmount: 0, amount: 120 }, '¥120.00'],
    ['paid amount missing', { amount: 1234.5 }, '¥1,234.50'],
    ['neither', {}, '¥--'],
  ])('order: %s', (_name, order, shown) => {
    expect(formatMoney(orderAmount(order))).toBe(shown);
  });

  const items = [
    { actualProductPrice: 30, estimatedProductPrice: 35, estimatedServiceFee: 5 },
    { actualProductPrice: 20, estimatedServiceFee: 5, actualServiceFee: 0 },
  ];
  it.each<[string, EntrustDetailReply, [string, string, string]]>([
    ['current fields win', { estimatedProductPrice: 50, totalEstimatedProduct: 70, serviceFee: 6, paidAmount: 56, totalPaid: 1 }, ['¥50.00', '¥6.00', '¥56.00']],
    ['older totals', { totalEstimatedProduct: 70, totalEstimatedService: 7, totalPaid: 77 }, ['¥70.00', '¥7.00', '¥77.00']],
    ['only the estimated total', { totalEstimated: 100 }, ['¥100.00', '¥0.00', '¥--']],
    ['estimated total and a goods estimate', { totalEstimated: 100, estimatedProductPrice: 80 }, ['¥80.00', '¥20.00', '¥--']],
    ['goods estimate above the total', { totalEstimated: 100, estimatedProductPrice: 130 }, ['¥130.00', '¥0.00', '¥--']],
    ['a zero service fee is filled from the total', { totalEstimated: 100, estimatedProductPrice: 90, serviceFee: 0 }, ['¥90.00', '¥10.00', '¥--']],
    ['paid from the items: actual goods, else estimated; fee 0 counts as absent', { items }, ['¥--', '¥--', '¥60.00']],
    ['items priced as text', { items: [{ estimatedProductPrice: '12.5' as never, estimatedServiceFee: 'x' as never }] }, ['¥--', '¥--', '¥12.50']],
    ['nothing paid, no priced items', { items: [{ estimatedProductPrice: 0 }] }, ['¥--', '¥--', '¥--']],
    ['paid 0 and no priced items', { totalPaid: 0 }, ['¥--', '¥--', '¥0.00']],
  ])('entrust: %s', (_name, reply, [goods, fee, paid]) => {
    const order = withEntrustFallbacks(reply);
    expect([formatMoney(order.estimatedProductPrice), formatMoney(order.serviceFee), formatMoney(order.paidAmount)]).toEqual([goods, fee, paid]);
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

describe('status and type fallbacks', () => {
  it.each([
    ['paid', '待采购', 'orange'],
    ['offline-settled', '已结算', 'cyan'],
    ['cancelled', '已取消', undefined],
    ['refunded', '未知', undefined],
    ['', '未知', undefined],
    [undefined, '未知', undefined],
    ['toString', '未知', undefined],
  ])('entrust status %j: %s', (key, label, color) => {
    expect(entrustStatus(key)).toEqual(color === undefined ? { label } : { label, color });
  });

  it.each([
    ['goods', '实物商品'],
    ['service', '服务项目'],
    ['bundle', 'bundle'],
    ['', '商品'],
    [null, '商品'],
  ])('offer type %j reads %s', (type, label) => {
    expect(offerTypeLabel(type)).toBe(label);
  });

  it.each([
    ['all given', { id: 1, orderNo: 'N1', title: '保洁', amount: 80, displayStatus: '待接单', statusLabel: '待上门', orderType: '维修' }, ['保洁', 80, '待上门', '维修', 'N1']],
    ['empty texts', { id: 2, title: '', statusLabel: '', displayStatus: '', orderType: '' }, ['家政服务', 0, '未知', '家政服务', '']],
    ['label from the display status', { id: 3, displayStatus: '已完成' }, ['家政服务', 0, '已完成', '家政服务', '']],
    ['nulls', { id: 4, title: null, amount: null, statusLabel: null, orderNo: null }, ['家政服务', 0, '未知', '家政服务', '']],
  ])('service row, %s', (_name, raw, [title, amount, statusLabel, orderType, orderNo]) => {
    const row = readServiceOrderRow(raw)!;
    expect([row.title, row.amount, row.statusLabel, row.orderType, row.orderNo]).toEqual([title, amount, statusLabel, orderType, orderNo]);
    expect([row.sellerName, row.buyerName, row.createdAt]).toEqual(['', '', '']);
  });
});

describe('list replies', () => {
  it.each([
    ['items and total', { items: [{ id: 1 }], total: 9, page: 2 }, 3, [1, 9, 2]],
    ['list and totalCount', { list: [{ id: 1 }, { id: 2 }], totalCount: 4 }, 3, [2, 4, 3]],
    ['nothing', {}, 1, [0, 0, 1]],
  ])('entrust: %s', (_name, reply, asked, [rows, total, page]) => {
    const read = entrustPage(reply, asked);
    expect([read.rows.length, read.total, read.page]).toEqual([rows, total, page]);
  });

  it.each([
    ['at the top', { items: [{ id: 1 }], total: 5 }, [1, 5]],
    ['under data', { data: { items: [{ id: 1 }, { id: 2 }], total: 7 } }, [2, 7]],
    ['nothing', {}, [0, 0]],
  ])('service and idle: %s', (_name, reply, [rows, total]) => {
    const service = servicePage(reply, 1);
    const idle = idlePage(reply);
    expect([service.rows.length, service.total, idle.items.length, idle.total]).toEqual([rows, total, rows, total]);
  });

  it.each([
    ['under data', { data: { servicePendingCount: 3, serviceActiveCount: 2, serviceCompletedCount: 1 }, servicePendingCount: 9 }, [3, 2, 1]],
    ['at the top', { servicePendingCount: 3, serviceCompletedCount: 1 }, [3, 0, 1]],
  ])('overview counts %s', (_name, reply, counts) => {
    const read = serviceCounts(reply);
    expect([read.pending, read.active, read.completed]).toEqual(counts);
  });
});

describe('idle goods and audits', () => {
  it.each([
    [2.5, '¥2.5/件'],
    [3, '¥3/件'],
    [0, '免费'],
  ])('fee %s reads %s', (fee, text) => {
    expect(idleFeeText(fee)).toBe(text);
  });

  it('only non-empty image addresses are viewable', () => {
    expect(viewableImages(['', 'a.png', null, 'b.png'])).toEqual(['a.png', 'b.png']);
    expect(viewableImages([''])).toEqual([]);
  });

  it.each([
    [1, [2, 1, 1], []],
    [2, [0, 0, 0], []],
    [2, [0, 1, 2], ['中风险 1 项', '过敏原 2 项']],
    [3, [1, 0, 0], ['高风险 1 项']],
  ])('status %i with high, medium, allergen %j shows %j', (status, [high, medium, allergen], figures) => {
    expect(riskFigures(status, high, medium, allergen)).toEqual(figures);
  });

  it.each([
    ['the summary total', { summary: { total: 7 }, ingredients: [{ name: 'a' }] }, 7],
    ['the listed ingredients', { summary: { text: 'x' }, ingredients: [{ name: 'a' }, { name: 'b' }] }, 2],
    ['nothing', null, 0],
  ])('ingredient count from %s', (_name, card, count) => {
    expect(ingredientCount(card)).toBe(count);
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
    ingredients: [{ name: '燕麦', status: 'ok', detail: null }, { name: '麦芽糊精', status: 'warning', detail: '高升糖' }],
    summary: { total: 2, text: '含注意项' },
  },
  recheck: { diffSummary: '1 项变化', recheckedAt: '2026-12-02', diffJson: { changes: [{ from: 'ok', to: 'warning', name: '麦芽糊精' }] } },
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

describe('the ingredient count of a card of the wrong shape', () => {
  it.each<[string, unknown, number]>([
    ['a text total: the list counts', { ingredients: [{ name: 'a' }], summary: { total: 'abc' } }, 1],
    ['ingredients an object: none', { ingredients: { name: 'a' }, summary: null }, 0],
    ['the card a list', [], 0],
  ])('%s', (_name, card, count) => {
    expect(ingredientCount(readIngredientAudits({ items: [{ offerId: 1, card }] })[0].card)).toBe(count);
  });
});

const entrustRow = { id: 7009, orderId: 7009, orderNo: 'WT7009', title: '代买燕麦片', status: 'paid', buyerName: '王阿姨', totalEstimatedProduct: 30, totalEstimatedService: 5, totalPaid: 35, createdAt: '2026-12-01T08:00:00Z' };

readingTable('a page of entrust orders', (reply) => entrustPage(reply, 1), { items: [entrustRow], total: 1, page: 1 }, [
  ['items', {}, [], 'rows'],
  ['items', null, [], 'rows'],
  ['items[0]', null, [], 'rows'],
  ['items[0].id', BIG_ID, [], 'rows'],
  ['items[0].id', {}, [], 'rows'],
  ['items[0].title', 42, undefined, 'rows[0].title'],
  ['items[0].totalPaid', 'abc', undefined, 'rows[0].totalPaid'],
  ['items[0].orderId', BIG_ID, undefined, 'rows[0].orderId'],
  ['total', 'abc', 0],
]);

const serviceRow = { id: 1029, orderNo: 'QM1029', title: '空调清洗 1 台', amount: 80, displayStatus: '待接单', statusLabel: '待上门', orderType: '家电清洗', sellerName: '东湖一号站', buyerName: '刘女士', createdAt: '2026-12-01T08:00:00Z' };

// A row is opened at /orders/{id}: one whose id is missing or not to be trusted is not listed;
// a text id is one.
readingTable('a page of service orders', (reply) => servicePage(reply, 1), { items: [serviceRow], total: 1 }, [
  ['items[0]', null, [], 'rows'],
  ['items[0]', 'abc', [], 'rows'],
  ['items[0].id', MISSING, [], 'rows'],
  ['items[0].id', null, [], 'rows'],
  ['items[0].id', '', [], 'rows'],
  ['items[0].id', {}, [], 'rows'],
  ['items[0].id', BIG_ID, [], 'rows'],
  ['items[0].id', 1.5, [], 'rows'],
  ['items[0].id', 'SO-1029', 'SO-1029', 'rows[0].id'],
]);

const idleItem = { id: 4001, publicationId: 4101, title: '实木书桌', price: 80, priceLabel: null, statusLabel: '待核验', description: '1.2 米', userName: '林先生', createdAt: '2026-12-01T08:00:00Z', images: ['https://img/desk.png'] };

readingTable('the idle goods waiting', idlePage, { items: [idleItem], total: 1 }, [
  ['items', {}, [], 'items'],
  ['items[0]', null, [], 'items'],
  ['items[0].id', 'abc', [], 'items'],
  ['items[0].id', BIG_ID, [], 'items'],
  ['items[0].images', {}, [], 'items[0].images'],
  ['items[0].images', null, [], 'items[0].images'],
  ['items[0].images[0]', null, [], 'items[0].images'],
  ['items[0].publicationId', BIG_ID, undefined, 'items[0].publicationId'],
  ['items[0].price', 'abc', undefined, 'items[0].price'],
  ['items[0].statusLabel', 42, undefined, 'items[0].statusLabel'],
]);

const order = {
  orderNo: 'SO1029',
  displayStatus: '待接单',
  permissions: { canAccept: true, canMerchantComplete: false, canCancel: true },
  offerType: 'service',
  paidAmount: 88,
  amount: 88,
  title: '上门保洁',
  buyerName: '王阿姨',
  buyerPhone: '138',
  sellerName: '李师傅',
  createdAt: '2026-12-01T08:00:00Z',
  fulfillment: { deliveryMode: '上门', displayStatus: '待服务' },
  items: [{ offerId: 3001, imageUrl: 'https://img/s.png', title: '保洁 2 小时', offerType: 'service', quantity: 1, unitPrice: 88, price: 88 }],
};

readingTable('the order', readOrderDetail, order, [
  ['items', {}, []],
  ['items', null, []],
  ['items[0]', null, [], 'items'],
  ['items[0].offerId', BIG_ID, undefined],
  ['items[0].quantity', 'abc', undefined],
  ['permissions', [], null],
  ['permissions.canAccept', 'abc', undefined],
  ['fulfillment', [], null],
  ['fulfillment.deliveryMode', 42, undefined],
  ['paidAmount', 'abc', undefined],
  ['title', LONG_TEXT, LONG_TEXT],
  ['buyerPhone', 42, undefined],
]);
