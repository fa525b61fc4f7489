import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeHost } from '@/test/fakeHost';
import { setUpAlertHost } from '@/services/notification/testHost';
import { isWindowInBackground } from '@/services/notification/focus';

const alert = setUpAlertHost();
const { commands, calls } = alert;
let host: FakeHost;
beforeEach(() => {
  host = alert.host;
});

describe('background test', () => {
  it('asks both questions at once; a minimized window is background whatever its focus, which is not kept', async () => {
    host.on('plugin:window|is_minimized', () => 'hold');
    host.on('plugin:window|is_focused', () => 'hold');
    const pending = isWindowInBackground();
    expect(commands()).toEqual(['plugin:window|is_minimized', 'plugin:window|is_focused']);
    const [minimized, focused] = host.requests;
    host.reply(focused.id, { value: true });
    host.reply(minimized.id, { value: true });
    expect(await pending).toBe(true);

    // Restored at once and not focused: a focus answer kept from the minimized window would say foreground.
    host.on('plugin:window|is_minimized', () => ({ value: false }));
    host.on('plugin:window|is_focused', () => ({ value: false }));
    expect(await isWindowInBackground()).toBe(true);
    expect(calls('plugin:window|is_focused')).toHaveLength(2);
  });

  it('two tests 100 ms apart ask for focus once', async () => {
    vi.useFakeTimers();
    host.on('plugin:window|is_focused', () => ({ value: false }));
    const first = isWindowInBackground();
    await vi.advanceTimersByTimeAsync(5);
    expect(await first).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    const second = isWindowInBackground();
    await vi.advanceTimersByTimeAsync(5);
    expect(await second).toBe(true);
    expect(calls('plugin:window|is_focused')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(300);
    const third = isWindowInBackground();
    await vi.advanceTimersByTimeAsync(5);
    await third;
    expect(calls('plugin:window|is_focused')).toHaveLength(2);
  });

  it('a failed window query answers foreground', async () => {
    host.on('plugin:window|is_minimized', () => ({ error: 'no window' }));
    expect(await isWindowInBackground()).toBe(false);
  });
});
