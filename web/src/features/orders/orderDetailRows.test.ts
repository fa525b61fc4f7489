import { readOrderDetail } from './orderDetailRows';
import { BIG_ID, LONG_TEXT, readingTable } from '@/test/answers';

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
  items: [
    {
      offerId: 3001,
      imageUrl: 'https://img/s.png',
      title: '保洁 2 小时',
      offerType: 'service',
      quantity: 1,
      unitPrice: 88,
      price: 88,
    },
  ],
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
