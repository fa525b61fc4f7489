// Dispatch of one alert: de-duplication, then toast or pop-up, voice and the
// listeners.
import type { AlertTarget } from '@/api/alert';
import { isGiven } from '@/api/path';
import { requestUserAttention } from '@/host/commands';
import { isWindowInBackground } from '@/services/notification/focus';
import { savePendingTarget } from '@/services/notification/pendingTarget';
import { notifyChat, notifyInfo, notifyNewOrder } from '@/services/notification/toasts';
import { speakAnnouncement } from '@/services/notification/voice';
import { normalizeEvent } from '@/services/stream/normalize';
import { account, page, type AlertIdentity } from '@/services/stream/state';
import type { NotificationEvent } from '@/services/stream/types';

export const SEEN_CAPACITY = 200;
// The longest the listeners wait for a toast that the host does not answer.
const LISTENERS_WAIT_MS = 1_000;

/** Resolves when work settles, or after ms at the latest. */
function settledWithin(work: Promise<void>, ms: number): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    work.then(done, done);
  });
}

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

function identityOf(event: NotificationEvent): AlertIdentity {
  const identity: AlertIdentity = { type: event.type };
  if (present(event.notificationId)) identity.own = `n:${event.notificationId}`;
  else if (present(event.messageId)) identity.own = `m:${event.messageId}`;
  if (isGiven(event.targetId)) {
    identity.targetId = String(event.targetId);
    if (event.targetKind) identity.targetKind = event.targetKind;
    if (event.sceneKey) identity.sceneKey = event.sceneKey;
  }
  return identity;
}

const agree = (a: string | undefined, b: string | undefined) => a === undefined || b === undefined || a === b;

/**
 * Whether two alerts are one. Two inbox or chat messages are one when their ids
 * are. Otherwise alerts of one type about one target are one, also when one
 * source leaves out the target's kind or scene (the order list of some back
 * ends carries neither, while the stream's alert of the same order has both).
 */
function sameAlert(a: AlertIdentity, b: AlertIdentity): boolean {
  if (a.own !== undefined && b.own !== undefined) return a.own === b.own;
  if (a.targetId === undefined || a.targetId !== b.targetId || a.type !== b.type) return false;
  return agree(a.targetKind, b.targetKind) && agree(a.sceneKey, b.sceneKey);
}

type Outcome = 'dispatched' | 'duplicate' | 'stale';

/**
 * Dispatches one alert, made well-typed where it entered (a stream payload, a polled row);
 * 'stale' when its session ended before it could be shown.
 */
export async function dispatchAlert(event: NotificationEvent): Promise<Outcome> {
  const mine = account();
  const { dispatched } = mine.memory;
  const key = notificationEventKey(event);
  const identity = identityOf(event);
  let duplicate = dispatched.has(key);
  if (!duplicate) {
    for (const earlier of dispatched.values()) {
      if (sameAlert(identity, earlier)) {
        duplicate = true;
        break;
      }
    }
  }
  if (duplicate) {
    console.log('[notification] 同事件已分发，跳过重复（防回音）:', key.slice(0, 48));
    return 'duplicate';
  }
  // Recorded before the first await: two copies arriving together yield one dispatch.
  dispatched.set(key, identity);
  while (dispatched.size > SEEN_CAPACITY) dispatched.delete(dispatched.keys().next().value as string);
  const background = await isWindowInBackground();
  // The session ended while we waited: nothing was shown, so nothing counts as told.
  if (mine !== account()) {
    if (dispatched.get(key) === identity) dispatched.delete(key);
    return 'stale';
  }

  const target: AlertTarget | undefined = isGiven(event.targetId)
    ? { targetKind: event.targetKind, targetId: event.targetId, sceneKey: event.sceneKey }
    : undefined;
  savePendingTarget(event);

  let announced: Promise<void> | null = null;
  if (background) {
    if (event.type === 'new_order' || event.type === 'order_status') announced = notifyNewOrder(1, target, 'order');
    else if (event.type === 'chat') announced = notifyChat(1, target);
    else announced = notifyInfo(event.type, event, target);
  } else {
    try {
      const { type, title, content, targetKind, targetId, sceneKey } = event;
      page.bindings.showPopup({ type, title, content, targetKind, targetId, sceneKey });
    } catch {
      // A failed pop-up never stops the dispatch.
    }
  }
  speakAnnouncement({ type: event.type, title: event.title, content: event.content }).catch(() => {});

  if (announced !== null) {
    // The listeners update counters and lists, which re-render pages: run at once, that work
    // would hold up the toast's host calls behind it.
    await settledWithin(announced, LISTENERS_WAIT_MS);
    // Asked for once the toast is shown: a notification server that announces the attention
    // request as a banner of its own (GNOME) would queue the toast's banner behind it.
    requestUserAttention('informational').catch(() => {});
    // Counted for the account it belongs to only.
    if (mine !== account()) return 'dispatched';
  }
  for (const listener of [...page.listeners]) {
    try {
      listener(event);
    } catch {
      // One listener's failure does not keep the next from its alert.
    }
  }
  return 'dispatched';
}

/** Dispatches an alert handed over by any caller; it enters here, so it is made well-typed here. */
export async function dispatchNotificationEvent(event: NotificationEvent): Promise<void> {
  await dispatchAlert(normalizeEvent(event));
}
