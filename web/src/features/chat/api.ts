// Endpoints of one conversation: its messages, sending, revoking and the image upload.
import { apiGet, apiPost, uploadImage, type UploadFile } from '@/api/client';
import { segment } from '@/api/path';
import { readChatMessages, type ChatMessages } from '@/features/chat/chatText';

export async function getChatMessages(conversationId: string | number): Promise<ChatMessages> {
  return readChatMessages(await apiGet('/api/v3/chat/messages', { conversationId: String(conversationId) }));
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
