import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { resetFocusCache } from '@/services/notification/focus';
import { resetPermission } from '@/services/notification/permission';
import { notifyNewOrder } from '@/services/notification/toasts';
import { startAlertBindings } from '@/stores/alertBindings';
import { useAuthStore } from '@/stores/useAuthStore';

let host: FakeHost;
let stop: () => void;

beforeEach(() => {
  localStorage.clear();
  resetPermission();
  resetFocusCache();
  host = installFakeHost();
  host.on('show_notification', () => ({ value: null }));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  stop = startAlertBindings();
});
afterEach(() => {
  stop();
  useAuthStore.setState({ token: null });
  host.close();
  vi.restoreAllMocks();
});

describe('a change of the session reaches the alert service', () => {
  it.each([
    { name: 'a logout drops a toast still waiting on the host', from: 'old', to: null, shown: false },
    { name: 'a change of account drops it too', from: 'old', to: 'new', shown: false },
    { name: 'a login keeps it', from: null, to: 'tok', shown: true },
  ])('$name', async ({ from, to, shown }) => {
    useAuthStore.setState({ token: from });
    host.on('get_dnd', () => 'hold');
    const toast = notifyNewOrder(1);
    await vi.waitFor(() => expect(host.requests.map((r) => r.cmd)).toContain('get_dnd'));
    useAuthStore.setState({ token: to });
    host.reply(host.requests.find((r) => r.cmd === 'get_dnd')!.id, { value: false });
    await toast;
    expect(host.requests.filter((r) => r.cmd === 'show_notification')).toHaveLength(shown ? 1 : 0);
  });
});
