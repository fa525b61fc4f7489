// Alerts come from outside (the stream's payloads, the polled rows) and may
// carry anything. They are made into well-typed events where they enter: a
// text field holds a text or is absent, an id is a text or a number or is
// absent, and texts are bounded so no alert can flood the toast, the voice,
// the card or the key sets.
import type { NotificationEvent } from '@/services/stream/types';
import { isRecord } from '@/shared/records';

export const MAX_TEXT_LENGTH = 1_000;
const MAX_ID_LENGTH = 200;
const MAX_TYPE_LENGTH = 100;

export type Fields = Record<string, unknown>;

/** Cuts a long text without leaving half of a surrogate pair at the end. */
function bounded(value: string, max: number): string {
  if (value.length <= max) return value;
  let end = max;
  const last = value.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return value.slice(0, end);
}

/** A text, a finite number as its text, or nothing. */
export function textOf(value: unknown, max = MAX_TEXT_LENGTH): string | undefined {
  if (typeof value === 'string') return bounded(value, max);
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

/** An id as the back end gave it (text or number), or nothing. */
export function idOf(value: unknown): string | number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string') return value.length <= MAX_ID_LENGTH ? value : undefined;
  return undefined;
}

/** The event type: a short text, else the fallback. */
export function typeOf(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' && value.length <= MAX_TYPE_LENGTH ? value : fallback;
}

const TEXT_FIELDS = ['title', 'content', 'targetKind', 'sceneKey', 'createdAt'] as const;
const ID_FIELDS = ['targetId', 'notificationId', 'messageId'] as const;

/**
 * The event of a stream payload (or of any other source) with the given type.
 * Fields of the wrong kind are dropped, and named in a warning.
 */
export function eventFrom(type: string, fields: Fields): NotificationEvent {
  const event: NotificationEvent = { type };
  const dropped: string[] = [];
  for (const name of TEXT_FIELDS) {
    const raw = fields[name];
    if (raw === undefined || raw === null) continue;
    const value = textOf(raw);
    if (value === undefined) dropped.push(name);
    else event[name] = value;
  }
  for (const name of ID_FIELDS) {
    const raw = fields[name];
    if (raw === undefined || raw === null) continue;
    const value = idOf(raw);
    if (value === undefined) dropped.push(name);
    else event[name] = value;
  }
  if (dropped.length > 0) console.warn('[sse] 事件字段无效，已忽略:', type, dropped.join(','));
  return event;
}

/** An event handed to the dispatcher by any caller, made well-typed. */
export function normalizeEvent(event: NotificationEvent): NotificationEvent {
  if (!isRecord(event)) return { type: 'notification' };
  return eventFrom(typeOf(event.type, 'notification'), event as unknown as Fields);
}
