// The host the alert service's tests run against: every command the service sends answers as a
// quiet, focused, foreground window would, until a test says otherwise; the service's own
// state starts afresh, and its console lines are caught.
import { afterEach, beforeEach, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { resetFocusCache } from '@/services/notification/focus';
import { resetPermission } from '@/services/notification/permission';

export interface AlertHost {
  host: FakeHost;
  commands: () => string[];
  calls: (cmd: string) => unknown[];
}

/** Call at the top of a test file; `host` is a new one for each test. */
export function setUpAlertHost(): AlertHost {
  const held = { host: null as unknown as FakeHost };
  beforeEach(() => {
    localStorage.clear();
    resetPermission();
    resetFocusCache();
    held.host = installFakeHost();
    for (const cmd of ['show_notification', 'speak_text', 'play_voice_announcement', 'open_notification_settings']) {
      held.host.on(cmd, () => ({ value: null }));
    }
    held.host.on('get_dnd', () => ({ value: false }));
    held.host.on('plugin:window|is_minimized', () => ({ value: false }));
    held.host.on('plugin:window|is_focused', () => ({ value: true }));
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    held.host.close();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return {
    get host() {
      return held.host;
    },
    commands: () => held.host.requests.map((r) => r.cmd),
    calls: (cmd) => held.host.requests.filter((r) => r.cmd === cmd).map((r) => r.args),
  };
}
