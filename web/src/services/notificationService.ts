// The alert service: host toasts gated by the user's settings and
// do-not-disturb, spoken announcements, the remembered target of the last
// alert, and the background test that picks toast or pop-up.
import type { Alert, AlertTarget } from '@/api/alert';
import { isGiven } from '@/api/path';
import { getDnd, openNotificationSettings, playVoiceAnnouncement, showNotification, speakText } from '@/host/commands';
import { isMacPlatform } from '@/host/platform';
import { isFocused, isMinimized } from '@/host/window';
import { resolveNotificationRoute } from '@/services/notificationRoute';
import { isRecord } from '@/shared/records';

export interface NotificationSettings {
  newOrder: boolean;
  chatNotice: boolean;
  systemNotice: boolean;
  financeUpdate: boolean;
}

/** The remembered target of the last alert, as stored. */
interface PendingNotificationTarget extends Partial<Alert> {
  ts: number;
}

export type OrderKind = 'order' | 'purchase' | 'review' | 'dispute';
export type VoiceType = 'chat' | 'consignment' | 'service_order' | 'proxy_purchase';

export const SETTINGS_KEY = 'notification_settings_v2';
export const OLD_SETTINGS_KEY = 'notification_settings_v1';
export const VOICE_KEY = 'voice_announcement_v1';
export const PENDING_TARGET_KEY = 'pending_notification_target';

/** The longest the service waits for the host to answer one call; then the call counts as failed. */
export const HOST_CALL_TIMEOUT_MS = 5_000;

const DEFAULT_SETTINGS: NotificationSettings = { newOrder: true, chatNotice: true, systemNotice: true, financeUpdate: true };
const TARGET_LIFETIME_MS = 7 * 24 * 60 * 60 * 1000;
const FOCUS_CACHE_MS = 200;

const ORDER_TEXTS: Record<OrderKind, { title: string; one: string; many: (n: number) => string }> = {
  order: { title: '新订单提醒', one: '您有一个新订单待接单，请及时处理！', many: (n) => `您有 ${n} 个新订单待接单，请及时处理！` },
  purchase: { title: '新代买待处理', one: '您有一个新代买订单待处理！', many: (n) => `您有 ${n} 个新代买订单待处理！` },
  review: { title: '新审核待办', one: '您有一条审核待办，请及时处理！', many: (n) => `您有 ${n} 条审核待办，请及时处理！` },
  dispute: { title: '新纠纷待办', one: '您有一个新纠纷待处理，请及时处理！', many: (n) => `您有 ${n} 个纠纷待处理，请及时处理！` },
};
const CHAT_TITLE = '新消息提醒';
const CHAT_ONE = '您有一条新消息';

const PREVIEW_SENTENCES: Record<string, string> = {
  consignment: '您有新的二手核验订单，请及时核验。',
  service_order: '您有新的服务订单，请查看并接单。',
  chat: '您有一条新的聊天消息，请及时查看。',
  proxy_purchase: '您有新的代买订单，请查看并接单。',
};

let permissionAsked = false;
let permissionGranted = true;
let focusCache: { focused: boolean; at: number } | null = null;
// Bumped when an account ends: a toast or voice still waiting on the host for the
// previous account is dropped instead of shown to the next one.
let accountEpoch = 0;

/** The account has ended: what is still waiting on the host for it is dropped. */
export function forgetAlertAccount(): void {
  accountEpoch++;
}

/** Forgets the module state; for tests. */
export function resetNotificationServiceState(): void {
  permissionAsked = false;
  permissionGranted = true;
  focusCache = null;
}

/**
 * A host call with an end: a host that never answers (a message it could not
 * read, a stuck thread) fails it after the time-out, so no alert, poll cycle or
 * button waits for ever.
 */
function answered<T>(call: Promise<T>, name: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`host command ${name} did not answer within ${HOST_CALL_TIMEOUT_MS} ms`)),
      HOST_CALL_TIMEOUT_MS,
    );
    call.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

export function showSystemNotification(title: string, body: string): Promise<void> {
  return answered(showNotification(title, body), 'show_notification').then(() => undefined);
}

function migrateSettings(): void {
  try {
    const old = localStorage.getItem(OLD_SETTINGS_KEY);
    if (old === null) return;
    const parsed: unknown = JSON.parse(old);
    const fields = isRecord(parsed) ? parsed : {};
    const next = { newOrder: fields.newOrder !== false, chatNotice: fields.systemNotice !== false, systemNotice: true };
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(next));
    localStorage.removeItem(OLD_SETTINGS_KEY);
    console.log('[notification] 已迁移 v1→v2 设置:', next);
  } catch {
    // A broken old record is simply not migrated.
  }
}

export function readNotificationSettings(): NotificationSettings {
  try {
    const stored = localStorage.getItem(SETTINGS_KEY);
    if (stored !== null) {
      const parsed: unknown = JSON.parse(stored);
      if (isRecord(parsed)) return { ...DEFAULT_SETTINGS, ...parsed } as NotificationSettings;
    }
  } catch {
    // Falls through to the migration and the defaults.
  }
  migrateSettings();
  return { ...DEFAULT_SETTINGS };
}

function voiceEnabled(): boolean {
  try {
    const stored = localStorage.getItem(VOICE_KEY);
    if (stored === null) return true;
    const parsed: unknown = JSON.parse(stored);
    return !(isRecord(parsed) && parsed.enabled === false);
  } catch {
    return true;
  }
}

async function shouldShowToast(): Promise<boolean> {
  const epoch = accountEpoch;
  let dnd = false;
  try {
    dnd = (await answered(getDnd(), 'get_dnd')) === true;
  } catch {
    // A failed query counts as do-not-disturb off.
  }
  if (dnd) {
    console.log('[notification] 免打扰模式，通知已静音');
    return false;
  }
  if (epoch !== accountEpoch) return false;
  if (!permissionAsked) {
    permissionAsked = true;
    permissionGranted = true;
  }
  return permissionGranted;
}

/** Remembers the alert's type, texts and, when it has a target id, its target. */
export function savePendingTarget(alert: Alert): void {
  const { type, title, content, targetKind, targetId, sceneKey } = alert;
  const record: PendingNotificationTarget = { type, title, content, ts: Date.now() };
  if (isGiven(targetId)) Object.assign(record, { targetKind, targetId, sceneKey });
  try {
    localStorage.setItem(PENDING_TARGET_KEY, JSON.stringify(record));
  } catch {
    // Without storage a toast click simply opens nothing.
  }
}

export function takePendingTarget(): string | null {
  try {
    const stored = localStorage.getItem(PENDING_TARGET_KEY);
    if (stored === null) return null;
    const record = JSON.parse(stored) as PendingNotificationTarget;
    localStorage.removeItem(PENDING_TARGET_KEY);
    if (!isRecord(record) || typeof record.ts !== 'number' || Date.now() - record.ts > TARGET_LIFETIME_MS) return null;
    return resolveNotificationRoute(record);
  } catch {
    return null;
  }
}

/** Forgets the remembered target without navigating. */
export function clearPendingTarget(): void {
  try {
    localStorage.removeItem(PENDING_TARGET_KEY);
  } catch {
    // Nothing stored that could be read either.
  }
}

export async function notifyNewOrder(count = 1, target?: AlertTarget, kind: OrderKind = 'order'): Promise<void> {
  if (readNotificationSettings().newOrder === false) return;
  try {
    if (!(await shouldShowToast())) return;
    const texts = ORDER_TEXTS[kind] ?? ORDER_TEXTS.order;
    await showSystemNotification(texts.title, count > 1 ? texts.many(count) : texts.one);
    if (target) savePendingTarget({ type: 'new_order', title: texts.title, content: texts.one, ...target });
    console.log('[notification] 新订单系统通知已发送:', kind);
  } catch (error) {
    console.warn('[notification] 系统通知发送失败:', error);
  }
}

export async function notifyChat(count = 1, target?: AlertTarget): Promise<void> {
  if (readNotificationSettings().chatNotice === false) return;
  try {
    if (!(await shouldShowToast())) return;
    await showSystemNotification(CHAT_TITLE, count > 1 ? `您有 ${count} 条新消息` : CHAT_ONE);
    if (target) savePendingTarget({ type: 'chat', title: CHAT_TITLE, content: CHAT_ONE, ...target });
    console.log('[notification] 新消息系统通知已发送');
  } catch (error) {
    console.warn('[notification] 系统通知发送失败:', error);
  }
}

export async function notifyInfo(
  type: string,
  event: { title?: string; content?: string },
  target?: AlertTarget,
): Promise<void> {
  const lower = String(type).toLowerCase();
  const settings = readNotificationSettings();
  if ((lower === 'income' || lower === 'fee_change') && settings.financeUpdate === false) return;
  if ((lower === 'system' || lower === 'notification') && settings.systemNotice === false) return;
  try {
    if (!(await shouldShowToast())) return;
    const title = event.title || '新通知';
    const text = event.content || '';
    await showSystemNotification(title, text);
    savePendingTarget({ type, title, content: text, ...target });
    console.log('[notification] 信息类系统通知已发送:', type);
  } catch (error) {
    console.warn('[notification] 信息类系统通知发送失败:', error);
  }
}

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
    const epoch = accountEpoch;
    try {
      await answered(speakText(text), 'speak_text');
      console.log('[voice] TTS 已播报:', text.slice(0, 24));
    } catch (error) {
      console.warn('[voice] TTS 失败，回退固定语音:', error);
      if (epoch !== accountEpoch) return;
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

export async function isWindowInBackground(): Promise<boolean> {
  try {
    if (typeof document === 'undefined' || document.visibilityState === 'hidden' || document.hidden) return true;
    const startedAt = Date.now();
    const cached = (): { focused: boolean; at: number } | null =>
      focusCache !== null && Date.now() - focusCache.at < FOCUS_CACHE_MS ? focusCache : null;
    // Both questions go out at once: each answer waits for the page's thread, which an alert keeps
    // busy, so asking one after the other pays that wait twice. The focus answer is used only as
    // the steps below say: not for a minimized window, nor while the cache is young.
    const minimized = answered(isMinimized(), 'plugin:window|is_minimized');
    const focusing = cached() === null ? answered(isFocused(), 'plugin:window|is_focused') : null;
    focusing?.catch(() => {});
    if (await minimized) return true;
    const young = cached();
    if (young !== null) return !young.focused;
    const focused = (await (focusing ?? answered(isFocused(), 'plugin:window|is_focused'))) === true;
    focusCache = { focused, at: startedAt };
    return !focused;
  } catch {
    // A broken window query leads to pop-ups, never to toasts.
    return false;
  }
}

export async function getNotificationPermission(): Promise<'granted' | 'denied' | 'unknown'> {
  if (!isMacPlatform()) return 'granted';
  try {
    const { isPermissionGranted } = await import('@/host/notification');
    return (await answered(isPermissionGranted(), 'plugin:notification|is_permission_granted')) ? 'granted' : 'denied';
  } catch {
    return 'unknown';
  }
}

export async function requestNotificationPermission(): Promise<'granted' | 'denied' | 'error'> {
  try {
    if (isMacPlatform()) {
      const { requestPermission } = await import('@/host/notification');
      const granted = (await requestPermission()) === 'granted';
      permissionGranted = granted;
      permissionAsked = true;
      return granted ? 'granted' : 'denied';
    }
    try {
      await answered(openNotificationSettings(), 'open_notification_settings');
    } catch (error) {
      console.warn('[notification] 打开系统设置失败:', error);
      // Nothing was opened, so the caller must not report the settings as open.
      return 'error';
    }
    permissionGranted = true;
    permissionAsked = true;
    return 'granted';
  } catch (error) {
    console.warn('[notification] 重新请求权限失败:', error);
    return 'error';
  }
}

export async function sendTestNotification(): Promise<boolean> {
  try {
    await showSystemNotification('测试通知', '如果您看到这条消息，说明系统通知正常工作！');
    return true;
  } catch (error) {
    console.warn('[notification] 测试通知失败:', error);
    return false;
  }
}
