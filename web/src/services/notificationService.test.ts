import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import * as service from '@/services/notificationService';
import { usePopupStore } from '@/stores/usePopupStore';

let host: FakeHost;
const commands = () => host.requests.map((r) => r.cmd);
const calls = (cmd: string) => host.requests.filter((r) => r.cmd === cmd).map((r) => r.args);

beforeEach(() => {
  localStorage.clear();
  service.resetNotificationServiceState();
  host = installFakeHost();
  for (const cmd of ['show_notification', 'speak_text', 'play_voice_announcement', 'open_notification_settings']) {
    host.on(cmd, () => ({ value: null }));
  }
  host.on('get_dnd', () => ({ value: false }));
  host.on('plugin:window|is_minimized', () => ({ value: false }));
  host.on('plugin:window|is_focused', () => ({ value: true }));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  host.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('notification settings', () => {
  it('migrates v1 on the first read and answers the new values from the next read on', () => {
    localStorage.setItem('notification_settings_v1', JSON.stringify({ newOrder: false, systemNotice: false }));
    expect(service.readNotificationSettings()).toEqual({ newOrder: true, chatNotice: true, systemNotice: true, financeUpdate: true });
    expect(localStorage.getItem('notification_settings_v1')).toBeNull();
    expect(service.readNotificationSettings()).toEqual({ newOrder: false, chatNotice: false, systemNotice: true, financeUpdate: true });
  });

  it.each([
    ['the three keys of the settings page keep financeUpdate on', '{"newOrder":false,"chatNotice":true,"systemNotice":false}', { newOrder: false, chatNotice: true, systemNotice: false, financeUpdate: true }],
    ['a value that does not parse gives the defaults', '{broken', { newOrder: true, chatNotice: true, systemNotice: true, financeUpdate: true }],
  ])('%s', (_name, stored, expected) => {
    localStorage.setItem('notification_settings_v2', stored);
    expect(service.readNotificationSettings()).toEqual(expected);
  });

  it('a new-order toast stays off once the setting is off, and chat still shows', async () => {
    localStorage.setItem('notification_settings_v2', JSON.stringify({ newOrder: false }));
    await service.notifyNewOrder(1, { targetKind: 'order', targetId: 1 });
    await service.notifyChat(2);
    expect(calls('show_notification')).toEqual([{ title: '新消息提醒', body: '您有 2 条新消息' }]);
  });
});

describe('toasts', () => {
  it('notifyNewOrder with count 3 and kind review, without a target, keeps the remembered target', async () => {
    service.savePendingTarget({ type: 'chat', targetKind: 'chat', targetId: 9 });
    await service.notifyNewOrder(3, undefined, 'review');
    expect(calls('show_notification')).toEqual([{ title: '新审核待办', body: '您有 3 条审核待办，请及时处理！' }]);
    expect(service.takePendingTarget()).toBe('/chat/9');
  });

  it('do-not-disturb silences all three notify functions and logs why', async () => {
    host.on('get_dnd', () => ({ value: true }));
    await service.notifyNewOrder(1);
    await service.notifyChat(1);
    await service.notifyInfo('system', { title: 't' });
    expect(commands()).toEqual(['get_dnd', 'get_dnd', 'get_dnd']);
    expect(console.log).toHaveBeenCalledWith('[notification] 免打扰模式，通知已静音');
  });

  it('a failed get_dnd counts as off; a refused toast is logged, never thrown', async () => {
    host.on('get_dnd', () => ({ error: 'bridge down' }));
    host.on('show_notification', () => ({ error: 'toast failed' }));
    await expect(service.notifyNewOrder(1, { targetKind: 'order', targetId: 5 })).resolves.toBeUndefined();
    expect(calls('show_notification')).toHaveLength(1);
    expect(console.warn).toHaveBeenCalledWith('[notification] 系统通知发送失败:', 'toast failed');
    expect(service.takePendingTarget()).toBeNull();
  });

  it.each([
    ['income', '/finance', true],
    ['system', '/notifications', true],
    ['audit', '/review', true],
  ])('notifyInfo %s saves its target even without one', async (type, path) => {
    await service.notifyInfo(type, { content: '内容' });
    expect(calls('show_notification')).toEqual([{ title: '新通知', body: '内容' }]);
    expect(service.takePendingTarget()).toBe(path);
  });
});

describe('logout', () => {
  it('a toast still waiting on do-not-disturb when the account ends is not shown', async () => {
    host.on('get_dnd', () => 'hold');
    const toast = service.notifyNewOrder(1, { targetKind: 'order', targetId: 3 });
    await Promise.resolve();
    service.forgetAlertAccount();
    host.reply(host.requests.find((r) => r.cmd === 'get_dnd')!.id, { value: false });
    await toast;
    expect(calls('show_notification')).toEqual([]);
    expect(service.takePendingTarget()).toBeNull();
  });
});

describe('pending target', () => {
  it.each([
    ['a fresh one resolves', 0, '/orders/7'],
    ['one 8 days old is removed and yields nothing', 8 * 24 * 3600 * 1000, null],
  ])('%s', (_name, age, path) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    service.savePendingTarget({ type: 'new_order', targetKind: 'order', targetId: 7 });
    expect(JSON.parse(localStorage.getItem('pending_notification_target') ?? 'null')).toEqual({
      type: 'new_order',
      targetKind: 'order',
      targetId: 7,
      ts: Date.now(),
    });
    vi.setSystemTime(Date.now() + age);
    expect(service.takePendingTarget()).toBe(path);
    expect(localStorage.getItem('pending_notification_target')).toBeNull();
  });
});

describe('voice', () => {
  it.each([
    ['新订单提醒', '您有一个新订单「鲜牛奶」待接单', '新订单提醒。您有一个新订单 鲜牛奶 待接单。'],
    ['【公告】', '', '公告。'],
    ['a "b" (c)  [d]', '『e』（f）', 'a b c d。e f。'],
    ['', '', ''],
  ])('title %j with content %j is spoken as %j', (title, content, text) => {
    expect(service.buildAnnouncementText(title, content)).toBe(text);
  });

  it('empty texts invoke nothing; voice off invokes nothing', async () => {
    await service.speakAnnouncement({ type: 'system', title: '', content: '' });
    localStorage.setItem('voice_announcement_v1', JSON.stringify({ enabled: false }));
    await service.speakAnnouncement({ type: 'system', title: '公告' });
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
    await service.speakAnnouncement({ type, title });
    expect(calls('play_voice_announcement')).toEqual([{ notificationType: clip }]);
    expect(console.warn).toHaveBeenCalledWith('[voice] TTS 失败，回退固定语音:', 'tts refused');
  });

  it('a failed fallback is logged, never thrown', async () => {
    host.on('speak_text', () => ({ error: 'a' }));
    host.on('play_voice_announcement', () => ({ error: 'b' }));
    await expect(service.speakAnnouncement({ type: 'chat', title: 'x' })).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('[voice] 回退语音也失败:', 'b');
  });

  it('previewVoice rejects with the speech error after trying the clip', async () => {
    host.on('speak_text', () => ({ error: 'no voice' }));
    await expect(service.previewVoice('service_order')).rejects.toBe('no voice');
    expect(calls('speak_text')).toEqual([{ text: '您有新的服务订单，请查看并接单。' }]);
    expect(calls('play_voice_announcement')).toEqual([{ notificationType: 'service_order' }]);
  });
});

describe('background test', () => {
  it('asks both questions at once; a minimized window is background whatever its focus, which is not kept', async () => {
    host.on('plugin:window|is_minimized', () => 'hold');
    host.on('plugin:window|is_focused', () => 'hold');
    const pending = service.isWindowInBackground();
    expect(commands()).toEqual(['plugin:window|is_minimized', 'plugin:window|is_focused']);
    const [minimized, focused] = host.requests;
    host.reply(focused.id, { value: true });
    host.reply(minimized.id, { value: true });
    expect(await pending).toBe(true);

    // Restored at once and not focused: a focus answer kept from the minimized window would say foreground.
    host.on('plugin:window|is_minimized', () => ({ value: false }));
    host.on('plugin:window|is_focused', () => ({ value: false }));
    expect(await service.isWindowInBackground()).toBe(true);
    expect(calls('plugin:window|is_focused')).toHaveLength(2);
  });

  it('two tests 100 ms apart ask for focus once', async () => {
    vi.useFakeTimers();
    host.on('plugin:window|is_focused', () => ({ value: false }));
    const first = service.isWindowInBackground();
    await vi.advanceTimersByTimeAsync(5);
    expect(await first).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    const second = service.isWindowInBackground();
    await vi.advanceTimersByTimeAsync(5);
    expect(await second).toBe(true);
    expect(calls('plugin:window|is_focused')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(300);
    const third = service.isWindowInBackground();
    await vi.advanceTimersByTimeAsync(5);
    await third;
    expect(calls('plugin:window|is_focused')).toHaveLength(2);
  });

  it('a failed window query answers foreground', async () => {
    host.on('plugin:window|is_minimized', () => ({ error: 'no window' }));
    expect(await service.isWindowInBackground()).toBe(false);
  });
});

describe('permission and test toast', () => {
  it('off a Mac: granted, opens the system settings, and the test toast is handed over', async () => {
    expect(await service.getNotificationPermission()).toBe('granted');
    expect(await service.requestNotificationPermission()).toBe('granted');
    expect(await service.sendTestNotification()).toBe(true);
    expect(host.requests.map((r) => [r.cmd, r.args])).toEqual([
      ['open_notification_settings', {}],
      ['show_notification', { title: '测试通知', body: '如果您看到这条消息，说明系统通知正常工作！' }],
    ]);
  });

  it('off a Mac, settings that cannot be opened answer error, not granted', async () => {
    host.on('open_notification_settings', () => ({ error: '打开系统设置失败: 系统找不到指定的文件。 (os error 2)' }));
    expect(await service.requestNotificationPermission()).toBe('error');
    expect(console.warn).toHaveBeenCalledWith('[notification] 打开系统设置失败:', '打开系统设置失败: 系统找不到指定的文件。 (os error 2)');
  });
});

describe('a host that never answers', () => {
  // Each call of the service ends after the time-out with the outcome of a failed call.
  it.each([
    {
      name: 'do-not-disturb unknown counts as off: the toast is shown',
      held: 'get_dnd',
      run: () => service.notifyNewOrder(1),
      expect: () => expect(calls('show_notification')).toHaveLength(1),
    },
    {
      name: 'a toast never confirmed is logged as failed',
      held: 'show_notification',
      run: () => service.notifyInfo('system', { title: '公告' }),
      expect: () => expect(console.warn).toHaveBeenCalledWith('[notification] 信息类系统通知发送失败:', expect.any(Error)),
    },
    {
      name: 'speech never confirmed falls back to the clip',
      held: 'speak_text',
      run: () => service.speakAnnouncement({ type: 'new_order', title: '家政保洁' }),
      expect: () => expect(calls('play_voice_announcement')).toEqual([{ notificationType: 'service_order' }]),
    },
    {
      name: 'a window query never answered is the foreground',
      held: 'plugin:window|is_focused',
      run: async () => expect(await service.isWindowInBackground()).toBe(false),
      expect: () => undefined,
    },
    {
      name: 'settings that never open answer error',
      held: 'open_notification_settings',
      run: async () => expect(await service.requestNotificationPermission()).toBe('error'),
      expect: () => undefined,
    },
    {
      name: 'a voice preview never confirmed rejects',
      held: 'speak_text',
      run: () => expect(service.previewVoice('chat')).rejects.toThrow(/did not answer/),
      expect: () => undefined,
    },
  ])('$name', async ({ held, run, expect: check }) => {
    vi.useFakeTimers();
    host.on(held, () => 'hold');
    let settled = false;
    const done = run().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(service.HOST_CALL_TIMEOUT_MS - 10);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(service.HOST_CALL_TIMEOUT_MS + 10);
    await done;
    check();
  });

  it('a title with a lone surrogate is handed to the host as it is', async () => {
    await service.notifyInfo('system', { title: '告警\ud800', content: '\udc00内容' });
    expect(calls('show_notification')).toEqual([{ title: '告警\ud800', body: '\udc00内容' }]);
  });
});

describe('pop-up queue', () => {
  it('eleven pushes keep ten, the oldest shown is the second pushed, and dismiss removes by id', () => {
    usePopupStore.getState().clear();
    for (let i = 1; i <= 11; i++) usePopupStore.getState().push({ type: 'new_order', title: `#${i}` });
    const { items } = usePopupStore.getState();
    expect(items.map((i) => i.title)).toEqual(['#2', '#3', '#4', '#5', '#6', '#7', '#8', '#9', '#10', '#11']);
    expect(new Set(items.map((i) => i.id)).size).toBe(10);
    expect(items[0].id).toMatch(/^popup_\d+_\d+$/);
    usePopupStore.getState().dismiss(items[0].id);
    expect(usePopupStore.getState().items[0].title).toBe('#3');
  });
});
