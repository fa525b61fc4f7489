// Dispatch of one alert: de-duplication by key, then toast or pop-up, voice
// and the listeners.
import { isGiven } from '@/api/path';
import { requestUserAttention } from '@/host/commands';
import {
  isWindowInBackground,
  notifyChat,
  notifyInfo,
  notifyNewOrder,
  savePendingTarget,
  speakAnnouncement,
  type AlertTarget,
} from '@/services/notificationService';
import { account, page } from '@/services/stream/state';
import type { NotificationEvent } from '@/services/stream/types';

export const SEEN_CAPACITY = 200;

export const present = (value: unknown) => value !== null && value !== undefined;

export function remember(set: Set<string>, key: string): void {
  set.add(key);
  while (set.size > SEEN_CAPACITY) {
    const oldest = set.values().next().value as string;
    set.delete(oldest);
  }
}

export function notificationEventKey(event: NotificationEvent): string {
  if (present(event.notificationId)) return `n:${event.notificationId}`;
  if (present(event.messageId)) return `m:${event.messageId}`;
  const text = (value: unknown) => (present(value) ? String(value) : '');
  const base = [text(event.targetKind), text(event.targetId), text(event.sceneKey)].join('|');
  if (isGiven(event.targetId)) return base;
  const tail = present(event.createdAt) ? String(event.createdAt) : `${text(event.title)}|${text(event.content)}`;
  return `${base}|${tail}`;
}

export async function dispatchNotificationEvent(event: NotificationEvent): Promise<void> {
  const mine = account();
  const key = notificationEventKey(event);
  if (mine.dispatchedKeys.has(key)) {
    console.log('[notification] 同事件已分发，跳过重复（防回音）:', key.slice(0, 48));
    return;
  }
  // Recorded before the first await: two copies arriving together yield one dispatch.
  remember(mine.dispatchedKeys, key);
  const background = await isWindowInBackground();
  // The account changed while we waited: this alert belongs to the previous one.
  if (mine !== account()) return;

  const target: AlertTarget | undefined = isGiven(event.targetId)
    ? { targetKind: event.targetKind, targetId: event.targetId, sceneKey: event.sceneKey }
    : undefined;
  savePendingTarget({ type: event.type, title: event.title, content: event.content, ...target });

  if (background) {
    if (event.type === 'new_order' || event.type === 'order_status') void notifyNewOrder(1, target, 'order');
    else if (event.type === 'chat') void notifyChat(1, target);
    else void notifyInfo(event.type, event, target);
    requestUserAttention('informational').catch(() => {});
  } else {
    try {
      const { type, title, content, targetKind, targetId, sceneKey } = event;
      page.bindings.showPopup({ type, title, content, targetKind, targetId, sceneKey });
    } catch {
      // A failed pop-up never stops the dispatch.
    }
  }
  speakAnnouncement({ type: event.type, title: event.title, content: event.content }).catch(() => {});

  for (const listener of [...page.listeners]) {
    try {
      listener(event);
    } catch {
      // One listener's failure does not keep the next from its alert.
    }
  }
}
