// The background test that picks toast or pop-up: is the window hidden, minimized or without
// focus? A focus answer is kept a moment, for the alerts that arrive together.
import { isFocused, isMinimized } from '@/host/window';
import { answered } from '@/services/notification/hostCall';

const FOCUS_CACHE_MS = 200;

let focusCache: { focused: boolean; at: number } | null = null;

/** Forgets the kept focus answer; for tests. */
export function resetFocusCache(): void {
  focusCache = null;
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
