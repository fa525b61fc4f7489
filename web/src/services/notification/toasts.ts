// Host toasts, gated by the user's settings and the toast decision; a toast with a target
// remembers it for the click.
import type { AlertTarget } from '@/api/alert';
import { showNotification } from '@/host/commands';
import { answered } from '@/services/notification/hostCall';
import { savePendingTarget } from '@/services/notification/pendingTarget';
import { readNotificationSettings } from '@/services/notification/settings';
import {
  CHAT_ONE,
  CHAT_TITLE,
  INFO_TITLE,
  ORDER_TEXTS,
  TEST_BODY,
  TEST_TITLE,
  chatMany,
  type OrderKind,
} from '@/services/notification/texts';
import { shouldShowToast } from '@/services/notification/toastDecision';

export function showSystemNotification(title: string, body: string): Promise<void> {
  return answered(showNotification(title, body), 'show_notification').then(() => undefined);
}

export async function notifyNewOrder(count = 1, target?: AlertTarget, kind: OrderKind = 'order'): Promise<void> {
  if (readNotificationSettings().newOrder === false) return;
  try {
    if (!(await shouldShowToast())) return;
    const texts = ORDER_TEXTS[kind] ?? ORDER_TEXTS.order;
    await showSystemNotification(texts.title, count > 1 ? texts.many(count) : texts.one);
    if (target) savePendingTarget({ type: 'new_order', title: texts.title, content: texts.one, ...target });
    console.log('[notification] 新订单系统通知已发送:', kind);
  } catch (error) {
    console.warn('[notification] 系统通知发送失败:', error);
  }
}

export async function notifyChat(count = 1, target?: AlertTarget): Promise<void> {
  if (readNotificationSettings().chatNotice === false) return;
  try {
    if (!(await shouldShowToast())) return;
    await showSystemNotification(CHAT_TITLE, count > 1 ? chatMany(count) : CHAT_ONE);
    if (target) savePendingTarget({ type: 'chat', title: CHAT_TITLE, content: CHAT_ONE, ...target });
    console.log('[notification] 新消息系统通知已发送');
  } catch (error) {
    console.warn('[notification] 系统通知发送失败:', error);
  }
}

export async function notifyInfo(
  type: string,
  event: { title?: string; content?: string },
  target?: AlertTarget,
): Promise<void> {
  const lower = String(type).toLowerCase();
  const settings = readNotificationSettings();
  if ((lower === 'income' || lower === 'fee_change') && settings.financeUpdate === false) return;
  if ((lower === 'system' || lower === 'notification') && settings.systemNotice === false) return;
  try {
    if (!(await shouldShowToast())) return;
    const title = event.title || INFO_TITLE;
    const text = event.content || '';
    await showSystemNotification(title, text);
    savePendingTarget({ type, title, content: text, ...target });
    console.log('[notification] 信息类系统通知已发送:', type);
  } catch (error) {
    console.warn('[notification] 信息类系统通知发送失败:', error);
  }
}

export async function sendTestNotification(): Promise<boolean> {
  try {
    await showSystemNotification(TEST_TITLE, TEST_BODY);
    return true;
  } catch (error) {
    console.warn('[notification] 测试通知失败:', error);
    return false;
  }
}
