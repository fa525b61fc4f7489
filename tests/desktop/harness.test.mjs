// Run: node --test tests/desktop/   (after "npm ci" in tests/)
// The harness's own checks: each service starts, works and leaves nothing behind; launchHost
// is checked with a stand-in script; the real host only where build/quenmar exists.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import {
  busNameHasOwner,
  freePort,
  hostAvailable,
  hostBinary,
  launchHost,
  startDbusSession,
  startDemoBackend,
  startKeyring,
  startXvfb,
  withDesktop,
} from './harness.mjs';

const exec = promisify(execFile);

// Gone, or a zombie nobody reaps (pid 1 in a container may not).
function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) [ZX] /s.test(stat);
  } catch {
    return false;
  }
}

// The X11 connection setup: the first reply byte is 1 when the server accepts us.
function x11Handshake(display) {
  const socket = `/tmp/.X11-unix/X${display.slice(1)}`;
  return new Promise((resolve, reject) => {
    const c = net.connect(socket);
    c.setTimeout(3_000, () => { c.destroy(); reject(new Error('X11 handshake timed out')); });
    c.on('error', reject);
    c.on('connect', () => c.write(Buffer.from([0x6c, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0])));
    c.once('data', (d) => { c.destroy(); resolve(d[0]); });
  });
}

describe('harness services', () => {
  test('startXvfb: two servers on distinct displays accept X clients; stop removes them', { timeout: 30_000 }, async () => {
    const [a, b] = await Promise.all([startXvfb(), startXvfb()]);
    try {
      assert.match(a.display, /^:\d+$/);
      assert.notEqual(a.display, b.display);
      assert.equal(await x11Handshake(a.display), 1);
      assert.equal(await x11Handshake(b.display), 1);
    } finally {
      await Promise.all([a.stop(), b.stop()]);
    }
    await a.stop(); // idempotent
    for (const x of [a, b]) {
      const n = x.display.slice(1);
      assert.equal(alive(x.proc.pid), false);
      assert.equal(fs.existsSync(`/tmp/.X${n}-lock`), false, `lock of ${x.display} left behind`);
      assert.equal(fs.existsSync(`/tmp/.X11-unix/X${n}`), false, `socket of ${x.display} left behind`);
    }
  });

  test('startDbusSession: a private bus that activates no services; stop removes it', { timeout: 30_000 }, async () => {
    const bus = await startDbusSession();
    const socket = /unix:path=([^,]+)/.exec(bus.address)?.[1];
    try {
      assert.ok(socket && fs.existsSync(socket), `socket of ${bus.address}`);
      assert.notEqual(bus.address, process.env.DBUS_SESSION_BUS_ADDRESS);
      const { stdout } = await exec('dbus-send', [`--bus=${bus.address}`, '--print-reply', '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames'], { timeout: 5_000 });
      assert.match(stdout, /"org\.freedesktop\.DBus"/);
      // With the stock session config this call would start a keyring daemon.
      const call = exec('dbus-send', [`--bus=${bus.address}`, '--print-reply', '--dest=org.freedesktop.secrets',
        '/org/freedesktop/secrets', 'org.freedesktop.DBus.Peer.Ping'], { timeout: 5_000 });
      await assert.rejects(call, /ServiceUnknown/);
      assert.equal(await busNameHasOwner(bus.address, 'org.freedesktop.secrets'), false);
    } finally {
      await bus.stop();
    }
    await bus.stop();
    assert.equal(alive(bus.proc.pid), false);
    assert.equal(fs.existsSync(socket), false);
  });

  test('startKeyring: an unlocked Secret Service that stores and returns a secret; stop releases it', { timeout: 30_000 }, async () => {
    const bus = await startDbusSession();
    try {
      const keyring = await startKeyring(bus.env);
      const env = { PATH: process.env.PATH, ...bus.env };
      try {
        const store = exec('secret-tool', ['store', '--label=harness check', 'service', 'quenmar-harness'], { env, timeout: 5_000 });
        store.child.stdin.end('s3cret value');
        await store;
        const { stdout } = await exec('secret-tool', ['lookup', 'service', 'quenmar-harness'], { env, timeout: 5_000 });
        assert.equal(stdout, 's3cret value');
        assert.ok(fs.existsSync(path.join(keyring.dataHome, 'keyrings')), 'keyring files live in the temporary home');
      } finally {
        await keyring.stop();
      }
      await keyring.stop();
      assert.equal(alive(keyring.proc.pid), false);
      assert.equal(await busNameHasOwner(bus.address, 'org.freedesktop.secrets'), false);
      assert.equal(fs.existsSync(keyring.home), false);
    } finally {
      await bus.stop();
    }
  });

  test('startDemoBackend: on a free port or a given one; stop closes it', { timeout: 30_000 }, async () => {
    const wanted = await freePort();
    const [any, given] = await Promise.all([startDemoBackend(), startDemoBackend({ port: wanted })]);
    try {
      assert.match(any.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
      assert.equal(given.origin, `http://127.0.0.1:${wanted}`);
      for (const b of [any, given]) {
        const body = await (await fetch(`${b.origin}/api/v3/health`)).json();
        assert.deepEqual(body, { code: 0, msg: 'ok', data: { status: 'ok' } });
      }
    } finally {
      await Promise.all([any.stop(), given.stop()]);
    }
    await any.stop();
    await assert.rejects(fetch(`${any.origin}/api/v3/health`));
    assert.equal(alive(any.proc.pid), false);
  });

  test('startDemoBackend: a port already taken fails with the back end\'s message', { timeout: 15_000 }, async () => {
    const first = await startDemoBackend();
    try {
      await assert.rejects(startDemoBackend({ port: first.port }), /exited with code 1[\s\S]*cannot listen/);
    } finally {
      await first.stop();
    }
  });
});

// A stand-in host: reports its environment and arguments, leaves a child in its process
// group, then waits (or exits with a given code).
const STAND_IN = `#!/bin/sh
env -0 > "$TMPDIR/env.bin"
printf '%s\\n' "$@" > "$TMPDIR/args.txt"
echo "[2026-03-01 08:15:02.047] [INFO] [quenmar] Quenmar v6.1.68 启动成功" >&2
sleep 300 &
echo "child $!"
if [ "$1" = exit ]; then exit "$2"; fi
wait
`;

describe('launchHost with a stand-in host', () => {
  let dir;
  let bin;
  before(async () => {
    dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'quenmar-standin-'));
    bin = path.join(dir, 'host.sh');
    await fsp.writeFile(bin, STAND_IN, { mode: 0o755 });
  });
  after(async () => {
    await fsp.rm(dir, { recursive: true, force: true });
  });

  const fakeSession = { DISPLAY: ':4242', DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };

  test('gives the host private directories, the WebEngine settings and the caller\'s env; stop kills its whole group', { timeout: 30_000 }, async () => {
    const host = await launchHost({ bin, connect: false, args: ['one arg', '--flag'], env: { ...fakeSession, EXTRA: 'x' } });
    let childPid;
    try {
      childPid = Number((await host.waitForLog(/^child \d+$/, 10_000)).split(' ')[1]);
      await host.waitForLog(/\[INFO\] \[quenmar\] .* 启动成功$/, 10_000);
      assert.deepEqual(host.logs.stdout, [`child ${childPid}`]);
      assert.equal(host.logs.stderr.length, 1);

      const env = Object.fromEntries((await fsp.readFile(path.join(host.paths.tmpDir, 'env.bin'), 'utf8'))
        .split('\0').filter(Boolean).map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
      assert.equal(env.DISPLAY, fakeSession.DISPLAY);
      assert.equal(env.DBUS_SESSION_BUS_ADDRESS, fakeSession.DBUS_SESSION_BUS_ADDRESS);
      assert.equal(env.EXTRA, 'x');
      assert.equal(env.QTWEBENGINE_DISABLE_SANDBOX, '1');
      assert.equal(env.QTWEBENGINE_REMOTE_DEBUGGING, `127.0.0.1:${host.debugPort}`);
      assert.equal(env.QTWEBENGINE_CHROMIUM_FLAGS, '--disable-gpu');
      const own = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'TMPDIR'].map((k) => env[k]);
      assert.equal(new Set(own).size, own.length, 'each directory is its own');
      const root = path.dirname(env.HOME);
      for (const d of own) {
        assert.equal(path.dirname(d), root, `${d} is under the launch's temporary root`);
        assert.ok(fs.statSync(d).isDirectory());
      }
      assert.equal(fs.statSync(env.XDG_RUNTIME_DIR).mode & 0o777, 0o700);
      assert.deepEqual((await fsp.readFile(path.join(host.paths.tmpDir, 'args.txt'), 'utf8')).split('\n'), ['one arg', '--flag', '']);
      assert.ok(alive(childPid));
    } finally {
      await host.stop();
    }
    assert.equal(alive(host.proc.pid), false);
    assert.equal(alive(childPid), false, 'the host\'s child went with its group');
    assert.equal(fs.existsSync(path.dirname(host.paths.home)), false, 'temporary root removed');
    assert.equal(await host.stop(), await host.stop(), 'stop is idempotent');
  });

  test('directories passed in are used and kept for a second launch', { timeout: 30_000 }, async () => {
    const dataHome = path.join(dir, 'data');
    const configHome = path.join(dir, 'config');
    await fsp.mkdir(dataHome);
    await fsp.mkdir(configHome);
    for (let round = 0; round < 2; round++) {
      const host = await launchHost({ bin, connect: false, env: fakeSession, dataHome, configHome, args: ['exit', '0'] });
      assert.equal(await host.waitForExit(10_000), 0);
      const env = await fsp.readFile(path.join(host.paths.tmpDir, 'env.bin'), 'utf8');
      assert.ok(env.includes(`XDG_DATA_HOME=${dataHome}\0`));
      assert.ok(env.includes(`XDG_CONFIG_HOME=${configHome}\0`));
      await host.stop();
      assert.ok(fs.existsSync(dataHome) && fs.existsSync(configHome));
    }
  });

  test('waitForExit gives the exit code; waitForLog fails fast on exit and on time-out, with the output', { timeout: 30_000 }, async () => {
    const done = await launchHost({ bin, connect: false, env: fakeSession, args: ['exit', '3'] });
    try {
      assert.equal(await done.waitForExit(10_000), 3);
      const started = Date.now();
      await assert.rejects(done.waitForLog(/never printed/, 20_000), /exited with code 3 before[\s\S]*启动成功/);
      assert.ok(Date.now() - started < 5_000, 'did not wait out the timeout');
      // Lines already printed still match after the exit.
      assert.match(await done.waitForLog(/启动成功/, 1_000), /Quenmar v6\.1\.68/);
    } finally {
      await done.stop();
    }

    const running = await launchHost({ bin, connect: false, env: fakeSession });
    try {
      await running.waitForLog(/^child/, 10_000);
      await assert.rejects(running.waitForLog(/never printed/, 300), /no line matching \/never printed\/ within 300 ms/);
      await assert.rejects(running.waitForExit(300), /still running after 300 ms/);
      const since = running.logs.all.length;
      await assert.rejects(running.waitForLog(/启动成功/, 300, { since }), /no line matching/);
    } finally {
      await running.stop();
    }
    assert.equal(await running.waitForExit(1_000), 'SIGTERM');
  });

  test('launch errors are clear: no binary, no display, no DevTools port before exit', { timeout: 30_000 }, async () => {
    await assert.rejects(launchHost({ bin: path.join(dir, 'missing'), env: fakeSession }), /host binary not found or not executable: .*missing/);
    await assert.rejects(launchHost({ bin, env: { DBUS_SESSION_BUS_ADDRESS: 'x' } }), /env\.DISPLAY is required/);
    const started = Date.now();
    await assert.rejects(launchHost({ bin, env: fakeSession, args: ['exit', '1'] }), /exited with code 1 before the DevTools port answered/);
    assert.ok(Date.now() - started < 10_000);
  });
});

const skipHost = !hostAvailable() && `${hostBinary()} is not built yet (or set QUENMAR_BIN): real-host checks skipped`;

withDesktop((desk) => {
  test('the host starts on the private display, logs its start and shows its page at the real window size', { timeout: 90_000, skip: skipHost }, async () => {
    const host = await desk.launchHost();
    let debugPort;
    try {
      debugPort = host.debugPort;
      await host.waitForLog(/^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[INFO\] \[quenmar\] Quenmar v\S+ 启动成功$/, 30_000);
      assert.ok(host.page.url().startsWith('quenmar://localhost/'), host.page.url());
      const size = await host.page.evaluate(() => ({ w: window.innerWidth, h: window.innerHeight }));
      assert.ok(size.w > 0 && size.h > 0);
      assert.notDeepEqual(size, { w: 800, h: 600 }, 'puppeteer is emulating a viewport');
      const shot = await host.page.screenshot();
      assert.ok(shot.length > 1000);
    } finally {
      await host.stop();
    }
    assert.equal(alive(host.proc.pid), false);
    await assert.rejects(fetch(`http://127.0.0.1:${debugPort}/json/version`, { signal: AbortSignal.timeout(2_000) }));
  });
}, { name: 'harness with the real host', backendPort: 0 });
