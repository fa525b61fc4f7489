// Chat endpoints.
import { apiGet, apiPost, uploadImage, type QueryParams, type UploadFile } from '@/api/client';
import { segment } from '@/api/path';

export interface Conversation {
  id: string | number;
  title?: string;
  preview?: string;
  unreadCount?: number;
  updatedAt?: string;
  lastMessageId?: string | number;
  [key: string]: unknown;
}

export interface ConversationList {
  items?: Conversation[];
  [key: string]: unknown;
}

export function getConversations(query?: QueryParams): Promise<ConversationList> {
  return apiGet<ConversationList>('/api/v3/chat/conversations', query);
}

export function getChatMessages<T = Record<string, unknown>>(
  conversationId: string | number,
): Promise<{ items?: T[]; conversation?: Record<string, unknown> }> {
  return apiGet('/api/v3/chat/messages', { conversationId: String(conversationId) });
}

export function sendChatMessage(conversationId: string | number, content: string): Promise<unknown> {
  return apiPost('/api/v3/chat/messages', { conversationId, content });
}

export function revokeChatMessage(id: string | number): Promise<unknown> {
  return apiPost(`/api/v3/chat/messages/${segment(id)}/revoke`);
}

export async function uploadChatImage(file: UploadFile): Promise<string> {
  return (await uploadImage(file, 'chat_message')).url;
}
