// What the chat pages derive from the back end's conversation and message fields.
import dayjs from 'dayjs';
import { resolveAssetUrl } from '@/api/client';
import { inDisplayZone } from '@/shared/format';
import { readId, readList, readRecord, readText } from '@/shared/read';

export interface ChatMessage {
  id?: string | number;
  senderUserId?: string | number | null;
  senderName?: string;
  content?: string;
  createdAt?: string;
  readAt?: string | null;
}

export interface ConversationInfo {
  targetKind?: string;
  counterpartyName?: string;
  counterpartyPhone?: string | null;
}

export interface ChatMessages {
  messages: ChatMessage[];
  conversation: ConversationInfo | null;
}

/** A conversation's messages as they enter: a null message is left out, a field of the wrong type is missing. */
export function readChatMessages(answer: unknown): ChatMessages {
  const r = readRecord(answer);
  const info = readRecord(r?.conversation);
  return {
    messages: readList(r?.items, (m) => ({
      id: readId(m.id),
      senderUserId: readId(m.senderUserId),
      senderName: readText(m.senderName),
      content: readText(m.content),
      createdAt: readText(m.createdAt),
      readAt: readText(m.readAt),
    })),
    conversation:
      info === undefined
        ? null
        : {
            targetKind: readText(info.targetKind),
            counterpartyName: readText(info.counterpartyName),
            counterpartyPhone: readText(info.counterpartyPhone),
          },
  };
}

/** Kind tags of the conversation list; other kinds show none. */
export const KIND_TAGS: Readonly<Record<string, string>> = {
  order: '订单',
  service: '服务',
  merchant: '代买项目',
  publication: '互助',
};

const KIND_TITLES: Readonly<Record<string, string>> = {
  order: '订单沟通',
  service: '服务沟通',
  merchant: '商品沟通',
  publication: '互助沟通',
};

const lookup = (table: Readonly<Record<string, string>>, key: unknown): string | undefined =>
  typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined;

export const kindTag = (kind: unknown): string | undefined => lookup(KIND_TAGS, kind);
export const kindTitle = (kind: unknown): string => lookup(KIND_TITLES, kind) ?? '沟通详情';

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

/** How long ago a conversation changed, as the list shows it; empty for a time that does not parse. */
export function relativeTime(updatedAt: unknown, now: number = Date.now()): string {
  if (typeof updatedAt !== 'string' && typeof updatedAt !== 'number') return '';
  const time = dayjs.utc(updatedAt);
  if (!time.isValid()) return '';
  const elapsed = now - time.valueOf();
  if (elapsed < MINUTE_MS) return '刚刚';
  if (elapsed < HOUR_MS) return `${Math.floor(elapsed / MINUTE_MS)}分钟前`;
  if (elapsed < DAY_MS) return `${Math.floor(elapsed / HOUR_MS)}小时前`;
  if (elapsed < 7 * DAY_MS) return `${Math.floor(elapsed / DAY_MS)}天前`;
  return inDisplayZone(time).format('MM-DD HH:mm');
}

/** A message's time of day, Beijing time. */
export function messageTime(createdAt: unknown): string {
  if (typeof createdAt !== 'string' || createdAt === '') return '';
  const time = dayjs.utc(createdAt);
  return time.isValid() ? inDisplayZone(time).format('HH:mm') : '';
}

const IMAGE_PREFIX = '[image]';

export type MessageBody = { kind: 'text'; text: string } | { kind: 'image'; url: string | null };

/** An image message is "[image]" and the image's URL or path; anything else is text. */
export function messageBody(content: unknown): MessageBody {
  const text = typeof content === 'string' ? content : '';
  if (!text.startsWith(IMAGE_PREFIX)) return { kind: 'text', text };
  return { kind: 'image', url: resolveAssetUrl(text.slice(IMAGE_PREFIX.length)) };
}

/** The conversation id of a route: a positive integer written in digits, else null. */
export function conversationIdOf(param: string | undefined): number | null {
  if (param === undefined || !/^[1-9]\d*$/.test(param)) return null;
  const id = Number(param);
  return Number.isSafeInteger(id) ? id : null;
}

const given = (value: unknown): value is string | number =>
  (typeof value === 'string' && value !== '') || (typeof value === 'number' && Number.isFinite(value));

/**
 * Which sender id is the logged-in user's: the user's own id when a message carries it;
 * for a session without an id, the sender of a message the counterparty did not write.
 * Null while nothing shows it.
 */
export function ownSenderIdOf(
  messages: readonly ChatMessage[],
  user: Record<string, unknown> | null | undefined,
  counterpartyName: unknown,
): string | null {
  const userIds = [user?.id, user?.userId].filter(given).map(String);
  const senders = messages
    .map((m) => m.senderUserId)
    .filter(given)
    .map(String);
  if (userIds.length > 0) return senders.find((sender) => userIds.includes(sender)) ?? null;
  if (typeof counterpartyName !== 'string' || counterpartyName === '') return null;
  const other = messages.find((m) => given(m.senderUserId) && m.senderName !== counterpartyName);
  return other ? String(other.senderUserId) : null;
}
