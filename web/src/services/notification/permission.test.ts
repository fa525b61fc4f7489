import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHost } from '@/test/fakeHost';
import { setUpAlertHost } from '@/services/notification/testHost';
import { getNotificationPermission, requestNotificationPermission } from '@/services/notification/permission';
import { sendTestNotification } from '@/services/notification/toasts';

const alert = setUpAlertHost();
let host: FakeHost;
beforeEach(() => {
  host = alert.host;
});

describe('permission and test toast', () => {
  it('off a Mac: granted, opens the system settings, and the test toast is handed over', async () => {
    expect(await getNotificationPermission()).toBe('granted');
    expect(await requestNotificationPermission()).toBe('granted');
    expect(await sendTestNotification()).toBe(true);
    expect(host.requests.map((r) => [r.cmd, r.args])).toEqual([
      ['open_notification_settings', {}],
      ['show_notification', { title: '测试通知', body: '如果您看到这条消息，说明系统通知正常工作！' }],
    ]);
  });

  it('off a Mac, settings that cannot be opened answer error, not granted', async () => {
    host.on('open_notification_settings', () => ({ error: '打开系统设置失败: 系统找不到指定的文件。 (os error 2)' }));
    expect(await requestNotificationPermission()).toBe('error');
    expect(console.warn).toHaveBeenCalledWith(
      '[notification] 打开系统设置失败:',
      '打开系统设置失败: 系统找不到指定的文件。 (os error 2)',
    );
  });
});
