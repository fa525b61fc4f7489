// Inbox message endpoints.
import type { Alert } from '@/api/alert';
import { apiGet, apiPost, type QueryParams } from '@/api/client';
import { isGiven, segment } from '@/api/path';
import { readFlag, readId, readList, readNumber, readRecord, readText, type Fields } from '@/shared/read';

/** A message of the inbox: an alert the back end keeps, whose type may be missing. */
export interface InboxMessage extends Partial<Alert> {
  id?: string | number;
  createdAt?: string;
  isRead?: boolean;
}

export interface MessageQuery {
  page?: number;
  pageSize?: number;
  isRead?: boolean;
}

export interface MessagePage {
  list: InboxMessage[];
  total: number;
  page?: number;
  pageSize?: number;
}

/** A message as it enters: a field of the wrong type is missing; what is no record is no message. */
function readMessage(m: Fields): InboxMessage {
  return {
    id: readId(m.id),
    type: readText(m.type),
    title: readText(m.title),
    content: readText(m.content),
    targetKind: readText(m.targetKind),
    targetId: readId(m.targetId),
    sceneKey: readText(m.sceneKey),
    createdAt: readText(m.createdAt),
    isRead: readFlag(m.isRead),
  };
}

/** A page of messages: items that are not a list are none, a null item is left out. */
export function readMessagePage(answer: unknown): MessagePage {
  const r = readRecord(answer);
  return {
    list: readList(r?.items, readMessage),
    total: readNumber(r?.totalCount) ?? 0,
    page: readNumber(r?.page),
    pageSize: readNumber(r?.pageSize),
  };
}

export async function getMessages(query: MessageQuery = {}): Promise<MessagePage> {
  const params: QueryParams = {};
  if (isGiven(query.page)) params.page = query.page;
  if (isGiven(query.pageSize)) params.pageSize = query.pageSize;
  if (query.isRead !== undefined) params.isRead = query.isRead ? 'true' : 'false';
  const answer = await apiGet('/api/v3/messages', Object.keys(params).length > 0 ? params : undefined);
  const page = readMessagePage(answer);
  const items = readRecord(answer)?.items;
  console.log(
    '[notifications] getMessages raw response type:',
    typeof answer,
    'hasItems:',
    Array.isArray(items),
    'itemsLen:',
    page.list.length,
  );
  if (page.list.length === 0) {
    console.warn(
      '[notifications] getMessages returned empty items, raw=',
      (JSON.stringify(answer) ?? '').slice(0, 300),
    );
  }
  return page;
}

export function markMessageRead(id: string | number): Promise<unknown> {
  return apiPost(`/api/v3/messages/${segment(id)}/read`);
}

export function markAllMessagesRead(): Promise<unknown> {
  return apiPost('/api/v3/messages/read-all');
}

export interface UnreadCount {
  count?: number;
}

/** The unread count; one that is no number is missing. */
export const readUnreadCount = (answer: unknown): UnreadCount => ({ count: readNumber(readRecord(answer)?.count) });

export async function getUnreadCount(): Promise<UnreadCount> {
  return readUnreadCount(await apiGet('/api/v3/messages/unread-count'));
}
