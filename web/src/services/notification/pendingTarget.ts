// The remembered target of the last toast: a click on the toast opens it.
import type { Alert } from '@/api/alert';
import { isGiven } from '@/api/path';
import { resolveNotificationRoute } from '@/services/notificationRoute';
import { isRecord } from '@/shared/records';

/** The remembered target of the last alert, as stored. */
interface PendingNotificationTarget extends Partial<Alert> {
  ts: number;
}

export const PENDING_TARGET_KEY = 'pending_notification_target';

const TARGET_LIFETIME_MS = 7 * 24 * 60 * 60 * 1000;

/** Remembers the alert's type, texts and, when it has a target id, its target. */
export function savePendingTarget(alert: Alert): void {
  const { type, title, content, targetKind, targetId, sceneKey } = alert;
  const record: PendingNotificationTarget = { type, title, content, ts: Date.now() };
  if (isGiven(targetId)) Object.assign(record, { targetKind, targetId, sceneKey });
  try {
    localStorage.setItem(PENDING_TARGET_KEY, JSON.stringify(record));
  } catch {
    // Without storage a toast click simply opens nothing.
  }
}

export function takePendingTarget(): string | null {
  try {
    const stored = localStorage.getItem(PENDING_TARGET_KEY);
    if (stored === null) return null;
    const record = JSON.parse(stored) as PendingNotificationTarget;
    localStorage.removeItem(PENDING_TARGET_KEY);
    if (!isRecord(record) || typeof record.ts !== 'number' || Date.now() - record.ts > TARGET_LIFETIME_MS) return null;
    return resolveNotificationRoute(record);
  } catch {
    return null;
  }
}

/** Forgets the remembered target without navigating. */
export function clearPendingTarget(): void {
  try {
    localStorage.removeItem(PENDING_TARGET_KEY);
  } catch {
    // Nothing stored that could be read either.
  }
}
