import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeHost } from '@/test/fakeHost';
import { setUpAlertHost } from '@/services/notification/testHost';
import { isWindowInBackground } from '@/services/notification/focus';
import { HOST_CALL_TIMEOUT_MS } from '@/services/notification/hostCall';
import { requestNotificationPermission } from '@/services/notification/permission';
import { notifyInfo, notifyNewOrder } from '@/services/notification/toasts';
import { previewVoice, speakAnnouncement } from '@/services/notification/voice';

const alert = setUpAlertHost();
const { calls } = alert;
let host: FakeHost;
beforeEach(() => {
  host = alert.host;
});

describe('a host that never answers', () => {
  // Each call of the service ends after the time-out with the outcome of a failed call.
  it.each([
    {
      name: 'do-not-disturb unknown counts as off: the toast is shown',
      held: 'get_dnd',
      run: () => notifyNewOrder(1),
      expect: () => expect(calls('show_notification')).toHaveLength(1),
    },
    {
      name: 'a toast never confirmed is logged as failed',
      held: 'show_notification',
      run: () => notifyInfo('system', { title: '公告' }),
      expect: () =>
        expect(console.warn).toHaveBeenCalledWith('[notification] 信息类系统通知发送失败:', expect.any(Error)),
    },
    {
      name: 'speech never confirmed falls back to the clip',
      held: 'speak_text',
      run: () => speakAnnouncement({ type: 'new_order', title: '家政保洁' }),
      expect: () => expect(calls('play_voice_announcement')).toEqual([{ notificationType: 'service_order' }]),
    },
    {
      name: 'a window query never answered is the foreground',
      held: 'plugin:window|is_focused',
      run: async () => expect(await isWindowInBackground()).toBe(false),
      expect: () => undefined,
    },
    {
      name: 'settings that never open answer error',
      held: 'open_notification_settings',
      run: async () => expect(await requestNotificationPermission()).toBe('error'),
      expect: () => undefined,
    },
    {
      name: 'a voice preview never confirmed rejects',
      held: 'speak_text',
      run: () => expect(previewVoice('chat')).rejects.toThrow(/did not answer/),
      expect: () => undefined,
    },
  ])('$name', async ({ held, run, expect: check }) => {
    vi.useFakeTimers();
    host.on(held, () => 'hold');
    let settled = false;
    const done = run().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(HOST_CALL_TIMEOUT_MS - 10);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(HOST_CALL_TIMEOUT_MS + 10);
    await done;
    check();
  });
});
