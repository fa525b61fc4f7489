import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { ConfigProvider, message } from 'antd';
import { installFakeHost, type FakeHost, type Request } from '@/test/fakeHost';
import { renderPage } from '@/test/pageRender';
import { resetFocusCache } from '@/services/notification/focus';
import { resetPermission } from '@/services/notification/permission';
import { readNotificationSettings } from '@/services/notification/settings';
import SettingsPage from '@/features/settings/SettingsPage';

// Messages render outside the page; without motion they also leave at once.
ConfigProvider.config({
  holderRender: (children) => <ConfigProvider theme={{ token: { motion: false } }}>{children}</ConfigProvider>,
});

let host: FakeHost;
const sent = (cmd: string) => host.requests.filter((r) => r.cmd === cmd).map((r) => r.args);

const switchOf = (name: string) => screen.getByRole('switch', { name });
const switchStates = () =>
  ['新订单通知', '聊天消息通知', '系统公告通知'].map((name) => switchOf(name).getAttribute('aria-checked') === 'true');
const MESSAGE = '.ant-message-notice-title';
const toast = (text: string | RegExp) => screen.findAllByText(text, { selector: MESSAGE });
const noToast = (text: string | RegExp) => expect(screen.queryAllByText(text, { selector: MESSAGE })).toEqual([]);
const card = (title: string) => screen.getByText(title).closest<HTMLElement>('.ant-card')!;
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

/** Mounts the page and waits for every load started at mount to have answered. */
async function mounted() {
  renderPage(<SettingsPage />);
  await waitFor(() => expect(card('关于')).toHaveTextContent(/版本号v\d/));
  await waitFor(() => expect(sent('plugin:autostart|is_enabled')).toHaveLength(1));
}

beforeEach(() => {
  localStorage.clear();
  resetPermission();
  resetFocusCache();
  host = installFakeHost();
  host.on('get_app_version', () => ({ value: '6.1.68' }));
  host.on('get_dnd', () => ({ value: false }));
  host.on('plugin:autostart|is_enabled', () => ({ value: false }));
  for (const cmd of [
    'set_dnd',
    'speak_text',
    'play_voice_announcement',
    'show_notification',
    'open_notification_settings',
    'install_update',
    'plugin:autostart|enable',
    'plugin:autostart|disable',
  ]) {
    host.on(cmd, () => ({ value: null }));
  }
  host.on('check_update', () => ({ value: 'latest' }));
  host.on('get_update_channel', () => ({ value: 'installer' }));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  act(() => message.destroy());
  host.close();
  vi.restoreAllMocks();
});

describe('what the page reads at mount', () => {
  it("shows the host's version, do-not-disturb and start at login, and the granted permission off a Mac", async () => {
    host.on('get_dnd', () => ({ value: true }));
    host.on('plugin:autostart|is_enabled', () => ({ value: true }));
    await mounted();
    expect(switchStates()).toEqual([true, true, true]);
    expect(switchOf('语音播报')).toBeChecked();
    expect(card('关于')).toHaveTextContent('应用名称Quenmar (Quenmar)版本号v6.1.68运行环境Windows');
    await waitFor(() => expect(switchOf('免打扰模式')).toBeChecked());
    expect(
      screen.getByText('免打扰已开启：所有系统通知和语音播报将被静音。应专注于重要任务时使用。'),
    ).toBeInTheDocument();
    expect(switchOf('开机自动启动')).toBeChecked();
    expect(screen.getByText('已开启：系统登录后Quenmar将自动启动并自动登录。')).toBeInTheDocument();
    expect(screen.getByText('✅ 已授权 — 通知正常工作')).toBeInTheDocument();
    expect(button(/重新请求权限/)).toBeInTheDocument();
  });

  it('failed host calls at mount leave v4.0.0 and both switches off', async () => {
    host.on('get_app_version', () => ({ error: 'no version' }));
    host.on('get_dnd', () => ({ error: 'state unavailable' }));
    host.on('plugin:autostart|is_enabled', () => ({ error: 'Command plugin:autostart|is_enabled not allowed by ACL' }));
    await mounted();
    expect(card('关于')).toHaveTextContent('版本号v4.0.0');
    expect(switchOf('免打扰模式')).not.toBeChecked();
    expect(switchOf('开机自动启动')).not.toBeChecked();
    expect(screen.getByText('关闭：开机后需要手动启动Quenmar。')).toBeInTheDocument();
  });
});

describe('notification switches', () => {
  it.each([
    ['nothing stored', null, null, [true, true, true]],
    ['the three keys', '{"newOrder":false,"chatNotice":true,"systemNotice":false}', null, [false, true, false]],
    ['a missing key shows on', '{"chatNotice":false}', null, [true, false, true]],
    ['only an exact false mutes', '{"newOrder":"no","chatNotice":0,"systemNotice":null}', null, [true, true, true]],
    ['a number', '42', null, [true, true, true]],
    ['a list', '[false,false,false]', null, [true, true, true]],
    ['null', 'null', null, [true, true, true]],
    ['a text', '"off"', null, [true, true, true]],
    ['text that does not parse', '{broken', null, [true, true, true]],
    ['old settings only', null, '{"newOrder":false,"systemNotice":false}', [false, false, true]],
  ])('%s: the switches show what the alert service applies', async (_name, v2, v1, expected) => {
    if (v2 !== null) localStorage.setItem('notification_settings_v2', v2);
    if (v1 !== null) localStorage.setItem('notification_settings_v1', v1);
    await mounted();
    expect(switchStates()).toEqual(expected);
    // The alert service mutes a kind only on an exact false.
    const applied = readNotificationSettings();
    expect([applied.newOrder, applied.chatNotice, applied.systemNotice].map((v) => v !== false)).toEqual(expected);
  });

  it('switching chat off with nothing stored stores the whole object and says so', async () => {
    await mounted();
    fireEvent.click(switchOf('聊天消息通知'));
    await toast('设置已更新');
    expect(stored('notification_settings_v2')).toEqual({ newOrder: true, chatNotice: false, systemNotice: true });
    expect(switchStates()).toEqual([true, false, true]);
  });

  it('a toggle over stored settings keeps what the page does not show', async () => {
    localStorage.setItem('notification_settings_v2', '{"financeUpdate":false,"newOrder":"yes"}');
    await mounted();
    fireEvent.click(switchOf('新订单通知'));
    await toast('设置已更新');
    expect(stored('notification_settings_v2')).toEqual({
      financeUpdate: false,
      newOrder: false,
      chatNotice: true,
      systemNotice: true,
    });
    expect(readNotificationSettings().financeUpdate).toBe(false);
  });

  it('a toggle that cannot be stored says it failed and keeps the switch', async () => {
    await mounted();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    fireEvent.click(switchOf('系统公告通知'));
    await toast('操作失败');
    noToast('设置已更新');
    expect(switchOf('系统公告通知')).toBeChecked();
  });
});

describe('voice', () => {
  const previews = () => screen.getAllByRole('button', { name: /试听：/ });

  it('voice off disables the previews; switching it on enables them at once and stores it', async () => {
    localStorage.setItem('voice_announcement_v1', '{"enabled":false}');
    await mounted();
    expect(switchOf('语音播报')).not.toBeChecked();
    expect(previews().every((b) => (b as HTMLButtonElement).disabled)).toBe(true);

    fireEvent.click(switchOf('语音播报'));
    await toast('已开启语音播报');
    expect(previews().some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
    expect(stored('voice_announcement_v1')).toEqual({ enabled: true });

    fireEvent.click(switchOf('语音播报'));
    await toast('已关闭语音播报');
    expect(stored('voice_announcement_v1')).toEqual({ enabled: false });
  });

  it.each([
    ['{}', true],
    ['"yes"', true],
    ['{"enabled":0}', true],
  ])('stored voice %s shows on=%s, as the alert service reads it', async (value, on) => {
    localStorage.setItem('voice_announcement_v1', value);
    await mounted();
    expect(switchOf('语音播报').getAttribute('aria-checked')).toBe(String(on));
  });

  it('each preview speaks its sentence; a refused speech falls back to its clip and says it failed', async () => {
    await mounted();
    expect(previews().map((b) => b.textContent)).toEqual([
      '试听：您有新消息',
      '试听：您有新的委托单',
      '试听：您有新的服务订单',
      '试听：您有新的闲物待核验',
    ]);
    fireEvent.click(previews()[2]);
    await toast('正在试听播报');
    expect(sent('speak_text')).toEqual([{ text: '您有新的服务订单，请查看并接单。' }]);

    host.on('speak_text', () => ({ error: 'espeak-ng not found' }));
    for (const preview of previews()) fireEvent.click(preview);
    await waitFor(() => expect(sent('play_voice_announcement')).toHaveLength(4));
    expect(sent('play_voice_announcement').map((a) => a.notificationType)).toEqual([
      'chat',
      'proxy_purchase',
      'service_order',
      'consignment',
    ]);
    await toast('语音播报失败');
  });
});

describe('do-not-disturb and start at login', () => {
  it.each([
    [
      'do-not-disturb on',
      '免打扰模式',
      'set_dnd',
      { enabled: true },
      '免打扰已开启，通知和语音将被静音',
      '免打扰已开启：所有系统通知和语音播报将被静音。应专注于重要任务时使用。',
    ],
    [
      'start at login on',
      '开机自动启动',
      'plugin:autostart|enable',
      {},
      '已开启开机自动启动',
      '已开启：系统登录后Quenmar将自动启动并自动登录。',
    ],
  ])('%s: the host is asked, and the switch and text follow', async (_name, label, cmd, args, success, text) => {
    await mounted();
    fireEvent.click(switchOf(label));
    await toast(success);
    expect(sent(cmd)).toEqual([args]);
    expect(switchOf(label)).toBeChecked();
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('switching both off again asks the host the other way', async () => {
    host.on('get_dnd', () => ({ value: true }));
    host.on('plugin:autostart|is_enabled', () => ({ value: true }));
    await mounted();
    await waitFor(() => expect(switchOf('免打扰模式')).toBeChecked());
    fireEvent.click(switchOf('免打扰模式'));
    await toast('免打扰已关闭，通知和语音已恢复');
    fireEvent.click(switchOf('开机自动启动'));
    await toast('已关闭开机自动启动');
    expect(sent('set_dnd')).toEqual([{ enabled: false }]);
    expect(sent('plugin:autostart|disable')).toHaveLength(1);
  });

  it.each([
    ['do-not-disturb', '免打扰模式', 'set_dnd'],
    ['start at login', '开机自动启动', 'plugin:autostart|enable'],
  ])('a refused %s switch says so and keeps the old state', async (_name, label, cmd) => {
    host.on(cmd, () => ({ error: 'refused' }));
    await mounted();
    fireEvent.click(switchOf(label));
    await toast('操作失败');
    expect(switchOf(label)).not.toBeChecked();
  });
});

describe('double clicks', () => {
  // The host holds its answer: a second click meanwhile sends nothing, and the answer then
  // lands once.
  it.each([
    ['do-not-disturb', () => switchOf('免打扰模式'), 'set_dnd', '免打扰已开启，通知和语音将被静音'],
    ['start at login', () => switchOf('开机自动启动'), 'plugin:autostart|enable', '已开启开机自动启动'],
    ['the permission request', () => button(/重新请求权限/), 'open_notification_settings', /已打开系统通知设置/],
    [
      'the test toast',
      () => button(/发送测试通知/),
      'show_notification',
      '测试通知已发送，请查看 Windows 屏幕右下角 / macOS 通知中心',
    ],
  ])('%s: one request', async (_name, control, cmd, success) => {
    const held: Request[] = [];
    host.on(cmd, (r) => (held.push(r), 'hold'));
    await mounted();
    fireEvent.click(control());
    fireEvent.click(control());
    expect(sent(cmd)).toHaveLength(1);
    act(() => host.reply(held[0].id, { value: null }));
    expect(await toast(success)).toHaveLength(1);
    expect(sent(cmd)).toHaveLength(1);
  });

  it('the permission request and its re-check share one busy state', async () => {
    const held: Request[] = [];
    host.on('open_notification_settings', (r) => (held.push(r), 'hold'));
    await mounted();
    fireEvent.click(button(/重新请求权限/));
    await waitFor(() => expect(button(/重新检测/)).toHaveClass('ant-btn-loading'));
    act(() => host.reply(held[0].id, { value: null }));
    await toast(/已打开系统通知设置/);
    await waitFor(() => expect(button(/重新检测/)).not.toHaveClass('ant-btn-loading'));
  });
});

describe('notification permission off a Mac', () => {
  it.each([
    [
      'the settings open and the test toast is handed over',
      () => undefined,
      '已打开系统通知设置，并发送了一条测试通知。若屏幕右下角看到它，说明通知已正常可用。',
      ['open_notification_settings', 'show_notification'],
    ],
    [
      'a refused test toast gives the hint to look for the switch',
      () => host.on('show_notification', () => ({ error: 'no notification server' })),
      '已打开系统通知设置，请找到「Quenmar」并确认开关已打开。',
      ['open_notification_settings', 'show_notification'],
    ],
    [
      'settings that cannot be opened are a failure, never "opened"',
      () =>
        host.on('open_notification_settings', () => ({
          error: '打开系统设置失败: No such file or directory (os error 2)',
        })),
      '权限请求失败，请重试',
      ['open_notification_settings'],
    ],
  ])('%s', async (_name, arrange, text, commands) => {
    arrange();
    await mounted();
    fireEvent.click(button(/重新请求权限/));
    await toast(text);
    expect(
      host.requests.map((r) => r.cmd).filter((c) => c === 'open_notification_settings' || c === 'show_notification'),
    ).toEqual(commands);
    if (commands.length === 1) noToast(/已打开系统通知设置/);
    expect(screen.getByText('✅ 已授权 — 通知正常工作')).toBeInTheDocument();
  });

  it('re-check and the test button report what they find', async () => {
    await mounted();
    fireEvent.click(button(/重新检测/));
    await toast('已重新检测到通知权限');
    fireEvent.click(button(/发送测试通知/));
    await toast('测试通知已发送，请查看 Windows 屏幕右下角 / macOS 通知中心');
    await waitFor(() => expect(button(/发送测试通知/)).not.toHaveClass('ant-btn-loading'));
    host.on('show_notification', () => ({ error: 'refused' }));
    fireEvent.click(button(/发送测试通知/));
    await toast('通知权限未开启，请先授权后再测试');
  });
});

describe('notification permission on a Mac', () => {
  beforeEach(() => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
  });

  it('a denied permission shows how to allow it and turns the test off; a granted request says so', async () => {
    host.on('plugin:notification|is_permission_granted', () => ({ value: false }));
    host.on('plugin:notification|request_permission', () => ({ value: 'granted' }));
    await mounted();
    await screen.findByText('⚠️ 已拒绝 — 将无法收到系统弹窗');
    expect(screen.getByText('macOS：系统偏好设置 → 通知 → Quenmar → 允许通知')).toBeInTheDocument();
    expect(screen.getByText('Windows：设置 → 系统 → 通知和操作 → Quenmar → 开')).toBeInTheDocument();
    expect(button(/发送测试通知/)).toBeDisabled();

    fireEvent.click(button(/打开系统设置开启/));
    await toast('通知权限已授予！');
    expect(screen.queryByText('如何开启：')).toBeNull();
    expect(button(/发送测试通知/)).toBeEnabled();
    expect(sent('open_notification_settings')).toEqual([]);
  });

  it('a refused request warns; a permission that cannot be read shows checking and still allows the test', async () => {
    host.on('plugin:notification|is_permission_granted', () => ({ error: 'no plugin' }));
    host.on('plugin:notification|request_permission', () => ({ value: 'denied' }));
    await mounted();
    await waitFor(() => expect(sent('plugin:notification|is_permission_granted')).toHaveLength(1));
    expect(screen.getByText('⏳ 检测中…')).toBeInTheDocument();
    expect(button(/发送测试通知/)).toBeEnabled();
    fireEvent.click(button(/打开系统设置开启/));
    await toast('权限被拒绝，请在系统偏好设置 → 通知中手动开启');
    fireEvent.click(button(/重新检测/));
    await toast('系统通知权限仍未开启');
  });
});

describe('检查更新', () => {
  it.each([
    ['"latest"', { value: 'latest' }, '当前已是最新版本'],
    ['an empty answer', { value: '' }, '当前已是最新版本'],
    ['a failed check', { error: 'error sending request' }, '检查更新失败'],
  ])('%s ends with its message and installs nothing', async (_name, answer, text) => {
    host.on('check_update', () => answer);
    await mounted();
    fireEvent.click(button(/检查更新/));
    await toast(text);
    expect(sent('install_update')).toEqual([]);
    if ('error' in answer) expect(console.error).toHaveBeenCalledWith('[Updater] 检查失败:', 'error sending request');
  });

  it.each([
    ['a started install', { value: null }, '更新已启动，应用即将自动重启'],
    ['a failed install', { error: 'signature mismatch' }, '更新安装失败'],
  ])('a new version starts the install at once: %s', async (_name, answer, text) => {
    host.on('check_update', () => ({ value: '6.2.0' }));
    host.on('install_update', () => answer);
    await mounted();
    fireEvent.click(button(/检查更新/));
    await toast(text);
    expect(sent('install_update')).toHaveLength(1);
    noToast('发现新版本 v6.2.0，正在准备更新...');
    if ('error' in answer) expect(console.error).toHaveBeenCalledWith('[Updater] 安装失败:', 'signature mismatch');
  });

  it('a program the package manager installed is told to update through it and installs nothing', async () => {
    host.on('check_update', () => ({ value: '6.2.0' }));
    host.on('get_update_channel', () => ({ value: 'package' }));
    await mounted();
    fireEvent.click(button(/检查更新/));
    await toast('发现新版本 v6.2.0，请通过系统的软件包管理器安装（例如 sudo apt update && sudo apt upgrade）');
    expect(sent('get_update_channel')).toHaveLength(1);
    expect(sent('install_update')).toEqual([]);
    noToast('发现新版本 v6.2.0，正在准备更新...');
  });

  it('stays busy through the check and the install, so clicks meanwhile start nothing', async () => {
    const held: Request[] = [];
    host.on('check_update', (r) => (held.push(r), 'hold'));
    host.on('install_update', (r) => (held.push(r), 'hold'));
    await mounted();
    const update = () => within(card('关于')).getByRole('button');

    fireEvent.click(update());
    fireEvent.click(update());
    expect(sent('check_update')).toHaveLength(1);
    await waitFor(() => expect(update()).toHaveClass('ant-btn-loading'));

    act(() => host.reply(held[0].id, { value: '6.2.0' }));
    await toast('发现新版本 v6.2.0，正在准备更新...');
    await waitFor(() => expect(sent('install_update')).toHaveLength(1));
    fireEvent.click(update());
    expect(update()).toHaveClass('ant-btn-loading');
    expect(sent('check_update')).toHaveLength(1);

    act(() => host.reply(held[1].id, { error: 'download failed' }));
    await toast('更新安装失败');
    await waitFor(() => expect(update()).not.toHaveClass('ant-btn-loading'));
    fireEvent.click(update());
    await waitFor(() => expect(sent('check_update')).toHaveLength(2));
  });
});
