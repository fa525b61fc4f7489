// The host's own commands: every name, its arguments and its answer in one place.
// Pages and services call these functions, never `invoke` with a raw name.
import { invoke } from '@/host/ipc';

/** Voice notification types that map to a clip beside the executable. */
export type VoiceNotificationType = 'chat' | 'consignment' | 'service_order' | 'proxy_purchase';

/** Either "latest" or the version that is available. */
export type UpdateCheckResult = 'latest' | (string & {});

/** Who installs a newer version: the host's own installer, or the system's package manager. */
export type UpdateChannel = 'installer' | 'package';

export type AttentionKind = 'critical' | 'informational';

interface HostCommands {
  get_dnd: { args: Record<string, never>; result: boolean };
  set_dnd: { args: { enabled: boolean }; result: null };
  get_token: { args: Record<string, never>; result: string };
  set_token: { args: { token: string }; result: null };
  clear_cache: { args: Record<string, never>; result: null };
  get_station_id: { args: Record<string, never>; result: string | null };
  get_app_version: { args: Record<string, never>; result: string };
  get_platform: { args: Record<string, never>; result: string };
  show_window: { args: Record<string, never>; result: null };
  hide_window: { args: Record<string, never>; result: null };
  minimize_to_tray: { args: Record<string, never>; result: null };
  quit_app: { args: Record<string, never>; result: null };
  allow_nap: { args: Record<string, never>; result: null };
  prevent_nap: { args: Record<string, never>; result: null };
  show_notification: { args: { title: string; body: string }; result: null };
  speak_text: { args: { text: string }; result: null };
  play_voice_announcement: { args: { notificationType: string }; result: null };
  set_tray_badge: { args: { count: number }; result: null };
  request_user_attention: { args: { kind?: AttentionKind | null }; result: null };
  check_update: { args: Record<string, never>; result: UpdateCheckResult };
  install_update: { args: Record<string, never>; result: null };
  get_update_channel: { args: Record<string, never>; result: UpdateChannel };
  save_html: { args: { html: string; defaultName: string }; result: string | null };
  save_file_dialog: { args: { title: string; defaultName: string; filters: string[] }; result: string | null };
  print_html: { args: { html: string }; result: never };
  open_url: { args: { url: string }; result: null };
  open_notification_settings: { args: Record<string, never>; result: null };
}

export type HostCommandName = keyof HostCommands;

// Keyed by name, so the compiler rejects a command missing here or named here but not above.
const commandNames: { [K in HostCommandName]: true } = {
  get_dnd: true,
  set_dnd: true,
  get_token: true,
  set_token: true,
  clear_cache: true,
  get_station_id: true,
  get_app_version: true,
  get_platform: true,
  show_window: true,
  hide_window: true,
  minimize_to_tray: true,
  quit_app: true,
  allow_nap: true,
  prevent_nap: true,
  show_notification: true,
  speak_text: true,
  play_voice_announcement: true,
  set_tray_badge: true,
  request_user_attention: true,
  check_update: true,
  install_update: true,
  get_update_channel: true,
  save_html: true,
  save_file_dialog: true,
  print_html: true,
  open_url: true,
  open_notification_settings: true,
};

/** Every host command the page may name, for tests and stand-ins. */
export const hostCommandNames = Object.keys(commandNames) as readonly HostCommandName[];

function call<K extends HostCommandName>(name: K, args: HostCommands[K]['args']): Promise<HostCommands[K]['result']> {
  return invoke<HostCommands[K]['result']>(name, args as Record<string, unknown>);
}

const none = {} as Record<string, never>;

export const getDnd = () => call('get_dnd', none);
export const setDnd = (enabled: boolean) => call('set_dnd', { enabled });
export const getToken = () => call('get_token', none);
export const setToken = (token: string) => call('set_token', { token });
export const clearCache = () => call('clear_cache', none);
export const getAppVersion = () => call('get_app_version', none);
export const showNotification = (title: string, body: string) => call('show_notification', { title, body });
export const speakText = (text: string) => call('speak_text', { text });
export const playVoiceAnnouncement = (notificationType: string) =>
  call('play_voice_announcement', { notificationType });
export const setTrayBadge = (count: number) => call('set_tray_badge', { count });
export const requestUserAttention = (kind?: AttentionKind) =>
  call('request_user_attention', kind === undefined ? {} : { kind });
export const checkUpdate = () => call('check_update', none);
export const installUpdate = () => call('install_update', none);
/** A host that cannot tell installs its updates itself. */
export const getUpdateChannel = (): Promise<UpdateChannel> =>
  call('get_update_channel', none).then(
    (channel) => (channel === 'package' ? 'package' : 'installer'),
    () => 'installer',
  );
export const saveHtml = (html: string, defaultName: string) => call('save_html', { html, defaultName });
export const saveFileDialog = (title: string, defaultName: string, filters: string[]) =>
  call('save_file_dialog', { title, defaultName, filters });
export const printHtml = (html: string) => call('print_html', { html });
export const openUrl = (url: string) => call('open_url', { url });
export const openNotificationSettings = () => call('open_notification_settings', none);
