import { describe, expect, it } from 'vitest';
import { entrustPage, idlePage, readServiceOrderRow, serviceCounts, servicePage, viewableImages } from './hubRows';
import { BIG_ID, MISSING, readingTable } from '@/test/answers';

describe('status and type fallbacks', () => {
  it.each([
    [
      'all given',
      {
        id: 1,
        orderNo: 'N1',
        title: '保洁',
        amount: 80,
        displayStatus: '待接单',
        statusLabel: '待上门',
        orderType: '维修',
      },
      ['保洁', 80, '待上门', '维修', 'N1'],
    ],
    [
      'empty texts',
      { id: 2, title: '', statusLabel: '', displayStatus: '', orderType: '' },
      ['家政服务', 0, '未知', '家政服务', ''],
    ],
    ['label from the display status', { id: 3, displayStatus: '已完成' }, ['家政服务', 0, '已完成', '家政服务', '']],
    [
      'nulls',
      { id: 4, title: null, amount: null, statusLabel: null, orderNo: null },
      ['家政服务', 0, '未知', '家政服务', ''],
    ],
  ])('service row, %s', (_name, raw, [title, amount, statusLabel, orderType, orderNo]) => {
    const row = readServiceOrderRow(raw)!;
    expect([row.title, row.amount, row.statusLabel, row.orderType, row.orderNo]).toEqual([
      title,
      amount,
      statusLabel,
      orderType,
      orderNo,
    ]);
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
    [
      'under data',
      { data: { servicePendingCount: 3, serviceActiveCount: 2, serviceCompletedCount: 1 }, servicePendingCount: 9 },
      [3, 2, 1],
    ],
    ['at the top', { servicePendingCount: 3, serviceCompletedCount: 1 }, [3, 0, 1]],
  ])('overview counts %s', (_name, reply, counts) => {
    const read = serviceCounts(reply);
    expect([read.pending, read.active, read.completed]).toEqual(counts);
  });
});

describe('idle goods', () => {
  it('only non-empty image addresses are viewable', () => {
    expect(viewableImages(['', 'a.png', null, 'b.png'])).toEqual(['a.png', 'b.png']);
    expect(viewableImages([''])).toEqual([]);
  });
});

const entrustRow = {
  id: 7009,
  orderId: 7009,
  orderNo: 'WT7009',
  title: '代买燕麦片',
  status: 'paid',
  buyerName: '王阿姨',
  totalEstimatedProduct: 30,
  totalEstimatedService: 5,
  totalPaid: 35,
  createdAt: '2026-12-01T08:00:00Z',
};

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

const serviceRow = {
  id: 1029,
  orderNo: 'QM1029',
  title: '空调清洗 1 台',
  amount: 80,
  displayStatus: '待接单',
  statusLabel: '待上门',
  orderType: '家电清洗',
  sellerName: '东湖一号站',
  buyerName: '刘女士',
  createdAt: '2026-12-01T08:00:00Z',
};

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

const idleItem = {
  id: 4001,
  publicationId: 4101,
  title: '实木书桌',
  price: 80,
  priceLabel: null,
  statusLabel: '待核验',
  description: '1.2 米',
  userName: '林先生',
  createdAt: '2026-12-01T08:00:00Z',
  images: ['https://img/desk.png'],
};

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
