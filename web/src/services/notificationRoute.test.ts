import { describe, expect, it } from 'vitest';
import { resolveNotificationRoute, type NotificationTargetFields } from '@/services/notificationRoute';

describe('resolveNotificationRoute', () => {
  const cases: [NotificationTargetFields, string][] = [
    [{ sceneKey: 'Seller_New_Order', targetKind: 'order', targetId: 7, type: 'new_order' }, '/orders/7'],
    [{ sceneKey: 'Seller_New_Order', targetKind: 'order', targetId: 7, type: 'notification' }, '/notifications'],
    [{ sceneKey: 'chat_new_message', targetId: 12 }, '/chat/12'],
    [{ targetKind: 'chat' }, '/chat'],
    [{ targetKind: 'entrust', type: 'new_order' }, '/notifications'],
    [{ targetKind: 'entrust', targetId: 'e-1', type: 'new_order' }, '/entrust/e-1'],
    [{ type: 'income' }, '/finance'],
    [{ type: 'fee_change', targetKind: 'order', targetId: 3 }, '/finance'],
    [{ sceneKey: 'review_abc' }, '/review'],
    [{ sceneKey: 'review' }, '/review'],
    [{ sceneKey: 'reviewer' }, '/notifications'],
    [{ targetKind: 'batch', targetId: 0 }, '/notifications'],
    [{ targetKind: 'purchase_batch', targetId: 4 }, '/batch/4'],
    [{ sceneKey: 'x_batch_y', targetKind: 'order', targetId: 4 }, '/batch/4'],
    [{ sceneKey: 'batch_proof_x', targetKind: 'chat', targetId: 1 }, '/finance'],
    [{ sceneKey: 'station_ledger_day' }, '/station-ledger'],
    [{ sceneKey: 'onboarding_done' }, '/station-settings/onboarding'],
    [{ sceneKey: 'profit_sharing_x' }, '/station-settings/profit-sharing'],
    [{ sceneKey: 'demand_new' }, '/review/demand'],
    [{ sceneKey: 'identity_ok' }, '/review/identity'],
    [{ sceneKey: 'community_notice_1' }, '/community/dashboard'],
    [{ sceneKey: 'ad_slot' }, '/notifications'],
    [{ sceneKey: 'station_cooperation' }, '/notifications'],
    [{ sceneKey: 'promotion_x' }, '/promotion'],
    [{ sceneKey: 'referral_bonus' }, '/invite'],
    [{ targetKind: 'station_idle_verify' }, '/idle'],
    [{ targetKind: 'publication', targetId: 2 }, '/idle'],
    [{ targetKind: 'offer', targetId: 2 }, '/proxy-purchase'],
    [{ type: 'audit', targetKind: 'order', targetId: 2 }, '/review'],
    [{ type: 'role_changed', targetKind: 'order', targetId: 2 }, '/notifications'],
    [{ type: 'new_order', targetKind: 'other', targetId: 2 }, '/notifications'],
    [{}, '/notifications'],
    // An id from the network never adds path segments or a query.
    [{ targetKind: 'order', targetId: '7/cancel?x', type: 'new_order' }, '/orders/7%2Fcancel%3Fx'],
    [{ targetKind: 'chat', targetId: '../admin' }, '/chat/..%2Fadmin'],
    // Never throws: a lone surrogate is encoded as U+FFFD, an id that is neither text nor number counts as none.
    [{ targetKind: 'order', targetId: '7\ud800', type: 'new_order' }, '/orders/7%EF%BF%BD'],
    [{ targetKind: 'order', targetId: { id: 7 } as never, type: 'new_order' }, '/notifications'],
    [{ sceneKey: 5 as never, targetKind: 'chat', targetId: 3 }, '/chat/3'],
  ];
  it.each(cases)('%j gives %s', (target, path) => {
    expect(resolveNotificationRoute(target)).toBe(path);
  });
});
