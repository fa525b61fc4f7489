// Drives tests/desktop/fake-notification-server.py: a notification server on the test's private
// session bus that records every Notify and sends ActionInvoked / NotificationClosed on request.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnManaged, waitForBusName } from './harness.mjs';

const SCRIPT = fileURLToPath(new URL('./fake-notification-server.py', import.meta.url));

export async function startNotificationServer(busAddress, { caps } = {}) {
  const args = [SCRIPT, ...(caps ? ['--caps', caps.join(',')] : [])];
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
    invoke: (id) => send({ cmd: 'invoke', id }),
    close: (id, reason = 2) => send({ cmd: 'close', id, reason }),
    quit: () => send({ cmd: 'quit' }),
    stop: () => proc.stop(),
  };
}
