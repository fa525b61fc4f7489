// Spoken alerts: the text spoken for an alert, and the fixed clip when speech fails.
import { playVoiceAnnouncement, speakText } from '@/host/commands';
import { alertAccount } from '@/services/notification/account';
import { answered } from '@/services/notification/hostCall';
import { voiceEnabled } from '@/services/notification/settings';

export type VoiceType = 'chat' | 'consignment' | 'service_order' | 'proxy_purchase';

const PREVIEW_SENTENCES: Record<string, string> = {
  consignment: '您有新的二手核验订单，请及时核验。',
  service_order: '您有新的服务订单，请查看并接单。',
  chat: '您有一条新的聊天消息，请及时查看。',
  proxy_purchase: '您有新的代买订单，请查看并接单。',
};

const SPOKEN_STRIP = /[「」『』"'()（）【】[\]]/g;

function cleanSpoken(text: string | undefined): string {
  return (text ?? '').replace(SPOKEN_STRIP, ' ').replace(/\s+/g, ' ').trim();
}

export function buildAnnouncementText(title?: string, content?: string): string {
  const parts = [cleanSpoken(title), cleanSpoken(content)].filter((p) => p !== '');
  return parts.length === 0 ? '' : `${parts.join('。')}。`;
}

export function voiceTypeForEvent(event: { type?: string; title?: string; content?: string }): VoiceType | null {
  const type = String(event.type ?? '').toLowerCase();
  if (type === 'chat') return 'chat';
  if (type !== 'new_order' && type !== 'order_status') return null;
  const text = `${event.title ?? ''}${event.content ?? ''}`;
  if (/闲物|核验|二手/.test(text)) return 'consignment';
  if (/服务|家政|跑腿/.test(text)) return 'service_order';
  return 'proxy_purchase';
}

export async function speakAnnouncement(event: { type?: string; title?: string; content?: string }): Promise<void> {
  try {
    if (!voiceEnabled()) return;
    const text = buildAnnouncementText(event.title, event.content);
    if (text === '') return;
    const epoch = alertAccount();
    try {
      await answered(speakText(text), 'speak_text');
      console.log('[voice] TTS 已播报:', text.slice(0, 24));
    } catch (error) {
      console.warn('[voice] TTS 失败，回退固定语音:', error);
      if (epoch !== alertAccount()) return;
      try {
        await answered(playVoiceAnnouncement(voiceTypeForEvent(event) ?? 'proxy_purchase'), 'play_voice_announcement');
      } catch (fallbackError) {
        console.warn('[voice] 回退语音也失败:', fallbackError);
      }
    }
  } catch {
    // The voice never fails an alert.
  }
}

export async function previewVoice(voiceType: string): Promise<void> {
  const text = PREVIEW_SENTENCES[voiceType] ?? PREVIEW_SENTENCES.proxy_purchase;
  try {
    await answered(speakText(text), 'speak_text');
    console.log('[voice] 测试 TTS 播报:', voiceType);
  } catch (error) {
    console.warn('[voice] 测试 TTS 失败:', error);
    try {
      await answered(playVoiceAnnouncement(voiceType), 'play_voice_announcement');
    } catch {
      // The first error is the one reported.
    }
    throw error;
  }
}
