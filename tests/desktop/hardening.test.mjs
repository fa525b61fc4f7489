// What a page can throw at the host: a flood of malformed bridge calls, navigations away from the
// application, and the loss of its render process. The host stays up and comes back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { APP_ORIGIN, until, withDesktop } from './harness.mjs';
import { appReady, backendToken, hostCall } from './bridge.mjs';

const SHELL = '[data-testid="main-layout"]';
const DROPPED = /dropped a bridge message without a readable id/;

function rssMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

// The host's render processes: descendants of the host whose command line says so.
function renderProcesses(rootPid) {
  const parent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === rootPid) return true;
    return false;
  };
  return [...parent.keys()].filter((pid) => {
    if (!descends(pid)) return false;
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
}

withDesktop((desk) => {
  const loggedInHost = async () => {
    const host = await desk.launchHost();
    await appReady(host.page);
    const token = await backendToken(desk.origin);
    assert.deepEqual(await hostCall(host.page, 'set_token', { token }), { ok: true, value: null });
    await host.page.reload({ waitUntil: 'load' });
    await host.page.waitForSelector(SHELL, { timeout: 30_000 });
    return host;
  };

  test('10,000 malformed bridge calls: every answerable one is answered, the rest logged, and the host stays up within its memory bound', { timeout: 300_000 }, async () => {
    const host = await desk.launchHost();
    await appReady(host.page);
    const rssBefore = rssMiB(host.proc.pid);
    const droppedBefore = host.logs.all.filter((l) => DROPPED.test(l)).length;

    // Each kind: how many, and the raw message text of call i with id `id` (null: no id).
    const result = await host.page.evaluate(async () => {
      const deep = (id, n) => `{"id":${id},"cmd":"plugin:event|emit","args":{"event":"x","payload":${'['.repeat(n)}${']'.repeat(n)}}}`;
      const huge = 'a'.repeat(10_000_000);
      const kinds = [
        { name: 'unknown command', count: 3000, make: (id, i) => JSON.stringify({ id, cmd: `no_such_command_${i}` }), expect: /^Command no_such_command_\d+ not found$/ },
        { name: 'wrong type', count: 2000, make: (id, i) => JSON.stringify({ id, cmd: 'set_dnd', args: { enabled: i % 2 ? 'yes' : [i] } }), expect: /^invalid args `enabled` for command `set_dnd`/ },
        { name: 'arguments not an object', count: 500, make: (id) => JSON.stringify({ id, cmd: 'get_dnd', args: [1, 2] }), expect: /arguments must be a JSON object/ },
        { name: 'NaN', count: 1000, make: (id) => `{"id":${id},"cmd":"set_dnd","args":{"enabled":NaN}}`, expect: /^bridge message refused: not valid JSON$/ },
        { name: 'lone surrogate', count: 2000, make: (id, i) => JSON.stringify({ id, cmd: 'get_dnd', args: { note: i % 2 ? '\ud800' : 'x\udfff' } }), expect: null },
        { name: 'deep nesting', count: 200, make: (id) => deep(id, 200_000), expect: /^bridge message refused: nested deeper than 128 levels$/ },
        { name: '10 MB string', count: 12, make: (id) => JSON.stringify({ id, cmd: 'get_dnd', args: { s: huge } }), expect: /^bridge message refused: longer than 8388608 characters$/ },
      ];
      const badIds = [
        (i) => JSON.stringify({ id: `x${i}`, cmd: 'get_dnd' }),
        (i) => JSON.stringify({ id: i + 0.5, cmd: 'get_dnd' }),
        () => JSON.stringify({ cmd: 'get_dnd' }),
        (i) => `not json ${i}`,
        (i) => JSON.stringify([i]),
      ];
      const badIdCount = 1500;

      let nextId = 1_500_000_000;
      const waiting = new Map();
      document.addEventListener('quenmar-ipc-reply', (e) => {
        const msg = JSON.parse(e.detail);
        const w = waiting.get(msg.id);
        if (!w) return;
        waiting.delete(msg.id);
        w(msg);
      });
      const send = (detail, id) =>
        new Promise((resolve) => {
          const timer = setTimeout(() => { waiting.delete(id); resolve(null); }, 20_000);
          waiting.set(id, (msg) => { clearTimeout(timer); resolve(msg); });
          document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail }));
        });

      const counts = {};
      for (const kind of kinds) {
        const c = { sent: 0, answered: 0, asExpected: 0, unexpected: [] };
        for (let start = 0; start < kind.count; start += 250) {
          const batch = [];
          for (let i = start; i < Math.min(kind.count, start + 250); ++i) {
            const id = nextId++;
            batch.push(send(kind.make(id, i), id));
            ++c.sent;
          }
          for (const msg of await Promise.all(batch)) {
            if (!msg) continue;
            ++c.answered;
            const fits = kind.expect ? msg.ok === false && kind.expect.test(msg.error) : msg.ok === true;
            if (fits) ++c.asExpected;
            else if (c.unexpected.length < 3) c.unexpected.push(msg);
          }
        }
        counts[kind.name] = c;
      }
      for (let i = 0; i < badIdCount; ++i) document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail: badIds[i % badIds.length](i) }));
      return { counts, badIdCount };
    });

    let total = result.badIdCount;
    for (const [name, c] of Object.entries(result.counts)) {
      console.log(`${name}: ${c.sent} sent, ${c.answered} answered, ${c.asExpected} as expected`);
      total += c.sent;
      assert.equal(c.answered, c.sent, `${name}: every call is answered`);
      assert.equal(c.asExpected, c.sent, `${name}: ${JSON.stringify(c.unexpected)}`);
    }
    // The messages without a readable id cannot be answered; each is logged.
    await until('a log line per message without an id', 30_000, () =>
      host.logs.all.filter((l) => DROPPED.test(l)).length - droppedBefore >= result.badIdCount);
    const dropped = host.logs.all.filter((l) => DROPPED.test(l)).length - droppedBefore;
    console.log(`without a readable id: ${result.badIdCount} sent, ${dropped} logged; ${total} malformed calls in all`);
    assert.equal(dropped, result.badIdCount);
    assert.ok(total >= 10_000);

    // Still up and answering.
    assert.deepEqual(await hostCall(host.page, 'get_dnd'), { ok: true, value: false });
    assert.equal(host.proc.exit, null);
    const rssAfter = rssMiB(host.proc.pid);
    console.log(`host RSS: ${rssBefore.toFixed(0)} MiB before, ${rssAfter.toFixed(0)} MiB after`);
    // No message over 8 Mi characters enters the host; what the flood may leave is bounded.
    assert.ok(rssAfter - rssBefore < 150, `RSS grew by ${(rssAfter - rssBefore).toFixed(0)} MiB`);
  });

  // Where the page may try to take the main frame, and what the host must do: log the refusal
  // (a navigation the engine itself refuses never reaches the host, so it has no line) and keep
  // or bring back the application, with the bridge still answering.
  const AWAY = [
    { to: 'about:blank', logged: /blocked navigation of the main frame to about:blank/ },
    { to: 'https://example.invalid/away', logged: /blocked navigation of the main frame to https:\/\/example\.invalid\/away/ },
    { to: 'quenmar://other/index.html', logged: /blocked navigation of the main frame to quenmar:\/\/other\/index\.html/ },
    { to: 'file:///etc/passwd', logged: null },
  ];
  test('the main frame sent away from the application (about:blank, https, another host of the scheme, file) comes back to the application', { timeout: 240_000 }, async () => {
    const host = await desk.launchHost();
    await appReady(host.page);
    for (const { to, logged } of AWAY) {
      const since = host.logs.all.length;
      await host.page.evaluate((url) => { location.href = url; }, to);
      if (logged) await host.waitForLog(logged, 15_000, { since });
      await until(`the application page again after ${to}`, 30_000, async () =>
        (await host.page.evaluate(() => location.href).catch(() => '')).startsWith(`${APP_ORIGIN}/`));
      await appReady(host.page);
      assert.deepEqual(await hostCall(host.page, 'get_dnd'), { ok: true, value: false }, to);
    }
  });

  test('the render process killed: logged with its reason, the page reloads and the shell comes back logged in', { timeout: 180_000 }, async () => {
    const host = await loggedInHost();
    const renderers = renderProcesses(host.proc.pid);
    assert.ok(renderers.length > 0, 'a render process of the host');
    const since = host.logs.all.length;
    for (const pid of renderers) process.kill(pid, 'SIGKILL');
    await host.waitForLog(/the web view's render process ended \(killed, exit code \d+\); reloading the page/, 15_000, { since });
    const target = await host.browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith(`${APP_ORIGIN}/`), { timeout: 30_000 });
    const page = await target.page();
    await page.waitForSelector(SHELL, { timeout: 30_000 });
    assert.equal(host.proc.exit, null);
    assert.ok(!host.logs.all.slice(since).some((l) => l.includes('主窗口被销毁')), 'no destroyed event');
  });

  test('a normal quit does not report the window as destroyed', { timeout: 60_000 }, async () => {
    const host = await desk.launchHost();
    await appReady(host.page);
    void hostCall(host.page, 'quit_app').catch(() => {});
    assert.equal(await host.waitForExit(20_000), 0);
    assert.ok(!host.logs.all.some((l) => l.includes('主窗口被销毁')), host.logs.stderr);
  });
});
