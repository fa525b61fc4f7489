import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHost } from '@/test/fakeHost';
import { setUpAlertHost } from '@/services/notification/testHost';
import { forgetAlertAccount } from '@/services/notification/account';
import { savePendingTarget, takePendingTarget } from '@/services/notification/pendingTarget';
import { notifyChat, notifyInfo, notifyNewOrder } from '@/services/notification/toasts';

const alert = setUpAlertHost();
const { commands, calls } = alert;
let host: FakeHost;
beforeEach(() => {
  host = alert.host;
});

describe('the settings gate the toasts', () => {
  it('a new-order toast stays off once the setting is off, and chat still shows', async () => {
    localStorage.setItem('notification_settings_v2', JSON.stringify({ newOrder: false }));
    await notifyNewOrder(1, { targetKind: 'order', targetId: 1 });
    await notifyChat(2);
    expect(calls('show_notification')).toEqual([{ title: '新消息提醒', body: '您有 2 条新消息' }]);
  });
});

describe('toasts', () => {
  it('notifyNewOrder with count 3 and kind review, without a target, keeps the remembered target', async () => {
    savePendingTarget({ type: 'chat', targetKind: 'chat', targetId: 9 });
    await notifyNewOrder(3, undefined, 'review');
    expect(calls('show_notification')).toEqual([{ title: '新审核待办', body: '您有 3 条审核待办，请及时处理！' }]);
    expect(takePendingTarget()).toBe('/chat/9');
  });

  it('do-not-disturb silences all three notify functions and logs why', async () => {
    host.on('get_dnd', () => ({ value: true }));
    await notifyNewOrder(1);
    await notifyChat(1);
    await notifyInfo('system', { title: 't' });
    expect(commands()).toEqual(['get_dnd', 'get_dnd', 'get_dnd']);
    expect(console.log).toHaveBeenCalledWith('[notification] 免打扰模式，通知已静音');
  });

  it('a failed get_dnd counts as off; a refused toast is logged, never thrown', async () => {
    host.on('get_dnd', () => ({ error: 'bridge down' }));
    host.on('show_notification', () => ({ error: 'toast failed' }));
    await expect(notifyNewOrder(1, { targetKind: 'order', targetId: 5 })).resolves.toBeUndefined();
    expect(calls('show_notification')).toHaveLength(1);
    expect(console.warn).toHaveBeenCalledWith('[notification] 系统通知发送失败:', 'toast failed');
    expect(takePendingTarget()).toBeNull();
  });

  it.each([
    ['income', '/finance', true],
    ['system', '/notifications', true],
    ['audit', '/review', true],
  ])('notifyInfo %s saves its target even without one', async (type, path) => {
    await notifyInfo(type, { content: '内容' });
    expect(calls('show_notification')).toEqual([{ title: '新通知', body: '内容' }]);
    expect(takePendingTarget()).toBe(path);
  });

  it('a title with a lone surrogate is handed to the host as it is', async () => {
    await notifyInfo('system', { title: '告警\ud800', content: '\udc00内容' });
    expect(calls('show_notification')).toEqual([{ title: '告警\ud800', body: '\udc00内容' }]);
  });
});

describe('logout', () => {
  it('a toast still waiting on do-not-disturb when the account ends is not shown', async () => {
    host.on('get_dnd', () => 'hold');
    const toast = notifyNewOrder(1, { targetKind: 'order', targetId: 3 });
    await Promise.resolve();
    forgetAlertAccount();
    host.reply(host.requests.find((r) => r.cmd === 'get_dnd')!.id, { value: false });
    await toast;
    expect(calls('show_notification')).toEqual([]);
    expect(takePendingTarget()).toBeNull();
  });
});
