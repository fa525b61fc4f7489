// The two stored settings that the alert service reads at each alert, as the settings page
// shows and writes them. A switch shows what the alert service will do: it mutes only on an
// exact false, so a missing or odd value shows on.
import { SETTINGS_KEY, VOICE_KEY, readNotificationSettings } from '@/services/notification/settings';
import { isRecord } from '@/shared/records';

export type SwitchKey = 'newOrder' | 'chatNotice' | 'systemNotice';
/** The stored switch object; keys the page does not show are kept as they are. */
export type Switches = Record<string, unknown>;

const DEFAULT_SWITCHES: Readonly<Record<SwitchKey, boolean>> = { newOrder: true, chatNotice: true, systemNotice: true };

function readStored(key: string): unknown {
  try {
    const stored = localStorage.getItem(key);
    return stored === null ? null : (JSON.parse(stored) as unknown);
  } catch {
    return null;
  }
}

/** The stored switches laid over the defaults; anything stored that is not an object gives the defaults. */
export function readSwitches(): Switches {
  // The alert service moves older settings over on its first read; reading after it shows
  // the values it will apply.
  readNotificationSettings();
  const stored = readStored(SETTINGS_KEY);
  return isRecord(stored) ? { ...DEFAULT_SWITCHES, ...stored } : { ...DEFAULT_SWITCHES };
}

export const switchOn = (switches: Switches, key: SwitchKey): boolean => switches[key] !== false;

/** Flips one switch and stores the whole object; throws when it cannot be stored. */
export function storeToggled(switches: Switches, key: SwitchKey): Switches {
  const next = { ...switches, [key]: !switchOn(switches, key) };
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(next));
  return next;
}

export function readVoiceOn(): boolean {
  const stored = readStored(VOICE_KEY);
  return !(isRecord(stored) && stored.enabled === false);
}

/** Throws when it cannot be stored. */
export function storeVoiceOn(enabled: boolean): void {
  localStorage.setItem(VOICE_KEY, JSON.stringify({ enabled }));
}
