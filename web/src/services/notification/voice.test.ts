import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHost } from '@/test/fakeHost';
import { setUpAlertHost } from '@/services/notification/testHost';
import { buildAnnouncementText, previewVoice, speakAnnouncement } from '@/services/notification/voice';

const alert = setUpAlertHost();
const { commands, calls } = alert;
let host: FakeHost;
beforeEach(() => {
  host = alert.host;
});

describe('voice', () => {
  it.each([
    ['新订单提醒', '您有一个新订单「鲜牛奶」待接单', '新订单提醒。您有一个新订单 鲜牛奶 待接单。'],
    ['【公告】', '', '公告。'],
    ['a "b" (c)  [d]', '『e』（f）', 'a b c d。e f。'],
    ['', '', ''],
  ])('title %j with content %j is spoken as %j', (title, content, text) => {
    expect(buildAnnouncementText(title, content)).toBe(text);
  });

  it('empty texts invoke nothing; voice off invokes nothing', async () => {
    await speakAnnouncement({ type: 'system', title: '', content: '' });
    localStorage.setItem('voice_announcement_v1', JSON.stringify({ enabled: false }));
    await speakAnnouncement({ type: 'system', title: '公告' });
    expect(commands()).toEqual([]);
  });

  it.each([
    ['new_order', '家政保洁', 'service_order'],
    ['order_status', '二手核验', 'consignment'],
    ['new_order', '鲜牛奶', 'proxy_purchase'],
    ['chat', '你好', 'chat'],
    ['system', '公告', 'proxy_purchase'],
  ])('a refused speak_text for %s %s falls back to the %s clip', async (type, title, clip) => {
    host.on('speak_text', () => ({ error: 'tts refused' }));
    await speakAnnouncement({ type, title });
    expect(calls('play_voice_announcement')).toEqual([{ notificationType: clip }]);
    expect(console.warn).toHaveBeenCalledWith('[voice] TTS 失败，回退固定语音:', 'tts refused');
  });

  it('a failed fallback is logged, never thrown', async () => {
    host.on('speak_text', () => ({ error: 'a' }));
    host.on('play_voice_announcement', () => ({ error: 'b' }));
    await expect(speakAnnouncement({ type: 'chat', title: 'x' })).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('[voice] 回退语音也失败:', 'b');
  });

  it('previewVoice rejects with the speech error after trying the clip', async () => {
    host.on('speak_text', () => ({ error: 'no voice' }));
    await expect(previewVoice('service_order')).rejects.toBe('no voice');
    expect(calls('speak_text')).toEqual([{ text: '您有新的服务订单，请查看并接单。' }]);
    expect(calls('play_voice_announcement')).toEqual([{ notificationType: 'service_order' }]);
  });
});
