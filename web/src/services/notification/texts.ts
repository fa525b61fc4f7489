// The toasts' texts.

export type OrderKind = 'order' | 'purchase' | 'review' | 'dispute';

export const ORDER_TEXTS: Record<OrderKind, { title: string; one: string; many: (n: number) => string }> = {
  order: {
    title: '新订单提醒',
    one: '您有一个新订单待接单，请及时处理！',
    many: (n) => `您有 ${n} 个新订单待接单，请及时处理！`,
  },
  purchase: { title: '新代买待处理', one: '您有一个新代买订单待处理！', many: (n) => `您有 ${n} 个新代买订单待处理！` },
  review: {
    title: '新审核待办',
    one: '您有一条审核待办，请及时处理！',
    many: (n) => `您有 ${n} 条审核待办，请及时处理！`,
  },
  dispute: {
    title: '新纠纷待办',
    one: '您有一个新纠纷待处理，请及时处理！',
    many: (n) => `您有 ${n} 个纠纷待处理，请及时处理！`,
  },
};
export const CHAT_TITLE = '新消息提醒';
export const CHAT_ONE = '您有一条新消息';
export const chatMany = (n: number) => `您有 ${n} 条新消息`;
export const INFO_TITLE = '新通知';
export const TEST_TITLE = '测试通知';
export const TEST_BODY = '如果您看到这条消息，说明系统通知正常工作！';
