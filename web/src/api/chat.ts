// The chat endpoint the shell polls: the conversation list, for the unread sum and the alerts.
import { apiGet, type QueryParams } from '@/api/client';
import { readRecord } from '@/shared/read';

export interface Conversation {
  id: string | number;
  title?: string;
  preview?: string;
  unreadCount?: number;
  updatedAt?: string;
  lastMessageId?: string | number;
  [key: string]: unknown;
}

/**
 * The conversation list's page: items that are not a list are none. Its entries stay as they
 * came, each reader takes what it needs of them (the chat store its conversations, the
 * polling fallback the unread counts).
 */
export interface ConversationPage {
  items: unknown[];
}

export function readConversationPage(answer: unknown): ConversationPage {
  const items = readRecord(answer)?.items;
  return { items: Array.isArray(items) ? items : [] };
}

export async function getConversations(query?: QueryParams): Promise<ConversationPage> {
  return readConversationPage(await apiGet('/api/v3/chat/conversations', query));
}
