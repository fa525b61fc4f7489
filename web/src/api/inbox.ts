// Inbox message endpoints.
import type { Alert } from '@/api/alert';
import { apiGet, apiPost, type QueryParams } from '@/api/client';
import { isGiven, segment } from '@/api/path';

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

interface MessagesAnswer {
  items?: InboxMessage[];
  totalCount?: number;
  page?: number;
  pageSize?: number;
}

export async function getMessages(query: MessageQuery = {}): Promise<MessagePage> {
  const params: QueryParams = {};
  if (isGiven(query.page)) params.page = query.page;
  if (isGiven(query.pageSize)) params.pageSize = query.pageSize;
  if (query.isRead !== undefined) params.isRead = query.isRead ? 'true' : 'false';
  const answer = await apiGet<MessagesAnswer>('/api/v3/messages', Object.keys(params).length > 0 ? params : undefined);
  const items = Array.isArray(answer?.items) ? answer.items : null;
  console.log(
    '[notifications] getMessages raw response type:',
    typeof answer,
    'hasItems:',
    items !== null,
    'itemsLen:',
    items?.length ?? 0,
  );
  if (items === null || items.length === 0) {
    console.warn('[notifications] getMessages returned empty items, raw=', (JSON.stringify(answer) ?? '').slice(0, 300));
  }
  return {
    list: items ?? [],
    total: typeof answer?.totalCount === 'number' ? answer.totalCount : 0,
    page: answer?.page,
    pageSize: answer?.pageSize,
  };
}

export function markMessageRead(id: string | number): Promise<unknown> {
  return apiPost(`/api/v3/messages/${segment(id)}/read`);
}

export function markAllMessagesRead(): Promise<unknown> {
  return apiPost('/api/v3/messages/read-all');
}

export function getUnreadCount(): Promise<{ count?: number }> {
  return apiGet<{ count?: number }>('/api/v3/messages/unread-count');
}
