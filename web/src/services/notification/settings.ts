// The user's alert settings as stored: which toasts show, and whether alerts are spoken.
// An older record of the toast switches is moved over on the first read that finds none.
import { isRecord } from '@/shared/records';

export interface NotificationSettings {
  newOrder: boolean;
  chatNotice: boolean;
  systemNotice: boolean;
  financeUpdate: boolean;
}

export const SETTINGS_KEY = 'notification_settings_v2';
export const OLD_SETTINGS_KEY = 'notification_settings_v1';
export const VOICE_KEY = 'voice_announcement_v1';

const DEFAULT_SETTINGS: NotificationSettings = {
  newOrder: true,
  chatNotice: true,
  systemNotice: true,
  financeUpdate: true,
};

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

/** Spoken alerts are on unless the stored record says exactly false. */
export function voiceEnabled(): boolean {
  try {
    const stored = localStorage.getItem(VOICE_KEY);
    if (stored === null) return true;
    const parsed: unknown = JSON.parse(stored);
    return !(isRecord(parsed) && parsed.enabled === false);
  } catch {
    return true;
  }
}
