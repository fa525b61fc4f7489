// Drives tests/desktop/fake-notification-server.py: a notification server on the test's private
// session bus that records every Notify (and when it was answered) and sends ActivationToken,
// ActionInvoked and NotificationClosed on request.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnManaged, waitForBusName } from './harness.mjs';

const SCRIPT = fileURLToPath(new URL('./fake-notification-server.py', import.meta.url));

export async function startNotificationServer(busAddress, { caps, notifyDelay } = {}) {
  const args = [SCRIPT, ...(caps ? ['--caps', caps.join(',')] : []), ...(notifyDelay ? ['--notify-delay', String(notifyDelay)] : [])];
  const proc = spawnManaged('fake-notification-server', '/usr/bin/python3', args, {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', DBUS_SESSION_BUS_ADDRESS: busAddress },
    cwd: path.dirname(SCRIPT),
    stdin: 'pipe',
  });
  const records = () =>
    proc.stream('stdout').flatMap((line) => {
      try {
        return [JSON.parse(line)];
      } catch {
        return [];
      }
    });
  await proc.waitForLine(/"event": "ready"/, 10_000, { streams: ['stdout'] });
  await waitForBusName(busAddress, 'org.freedesktop.Notifications');
  const send = (msg) => proc.proc.stdin.write(`${JSON.stringify(msg)}\n`);
  return {
    proc,
    notifications: () => records().filter((r) => r.event === 'notify'),
    capabilityQueries: () => records().filter((r) => r.event === 'capabilities').length,
    // The record of the reply to Notify `id` (its epoch time `t`), none before it went out.
    replied: (id) => records().find((r) => r.event === 'replied' && r.id === id),
    // Resolves with the n-th (1-based) Notify record.
    async nextNotify(n, timeout = 10_000) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const all = records().filter((r) => r.event === 'notify');
        if (all.length >= n) return all[n - 1];
        if (Date.now() > deadline) throw proc.failure(`no Notify #${n} within ${timeout} ms`);
        await new Promise((r) => setTimeout(r, 20));
      }
    },
    // With `token`, ActivationToken goes out just before ActionInvoked, as from a server that lets
    // the clicked program come forward.
    invoke: (id, token) => send(token === undefined ? { cmd: 'invoke', id } : { cmd: 'invoke', id, token }),
    close: (id, reason = 2) => send({ cmd: 'close', id, reason }),
    quit: () => send({ cmd: 'quit' }),
    stop: () => proc.stop(),
  };
}
