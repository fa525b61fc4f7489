// The stored login across starts of the real host whose token key source changes: a keyring
// daemon on the private bus at some starts and none at others, and a key file that is empty or
// damaged before the first login.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnManaged, waitForBusName, withDesktop } from './harness.mjs';
import { appReady, backendControl, backendToken, hostCall, screenshot } from './bridge.mjs';

const SHELL = '[data-testid="main-layout"]';
const LOGIN = '[data-testid="login-page"]';
const ID = 'com.vellumark.quenmar';

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `${prefix}-`));
}

// A keyring daemon whose keyrings live in `root`, so a later daemon over the same folder finds
// what an earlier one stored (the harness's keyring is new for every suite).
async function startKeyring(busAddress, root) {
  const dirs = { HOME: 'home', XDG_DATA_HOME: 'data', XDG_CONFIG_HOME: 'config', XDG_CACHE_HOME: 'cache', XDG_RUNTIME_DIR: 'runtime' };
  const env = { ...process.env };
  for (const key of Object.keys(env)) {
    if (/^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_SESSION_BUS_ADDRESS|GNOME_KEYRING_\w+|XDG_\w+|SESSION_MANAGER)$/.test(key)) delete env[key];
  }
  for (const [key, name] of Object.entries(dirs)) {
    env[key] = path.join(root, name);
    fs.mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  env.DBUS_SESSION_BUS_ADDRESS = busAddress;
  const daemon = spawnManaged('gnome-keyring-daemon', 'gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env, stdin: 'pipe' });
  daemon.proc.stdin.end('PW');
  try {
    await Promise.race([
      waitForBusName(busAddress, 'org.freedesktop.secrets', 15_000),
      daemon.exited.then(() => { throw daemon.failure(daemon.describeExit()); }),
    ]);
    const code = await new Promise((resolve) => {
      execFile('gnome-keyring-daemon', ['--start', '--components=secrets'], { env, timeout: 15_000 }, (err) => resolve(err ? err.code ?? -1 : 0));
    });
    if (code !== 0) throw daemon.failure(`gnome-keyring-daemon --start failed (${code})`);
  } catch (err) {
    await daemon.stop();
    throw err;
  }
  return daemon;
}

withDesktop((desk) => {
  const keyFile = (dataHome) => path.join(dataHome, ID, '.token-key');
  const keyFileState = (dataHome) => {
    try {
      const st = fs.statSync(keyFile(dataHome));
      return { size: st.size, mode: st.mode & 0o777 };
    } catch {
      return null;
    }
  };

  const storedToken = (dataHome) =>
    JSON.parse(fs.readFileSync(path.join(dataHome, ID, 'quenmar.json'), 'utf8')).SessionToken;

  // One start over `dataHome`: what the workbench shows once it is past its restoring screen.
  const start = async (dataHome) => {
    const host = await desk.launchHost({ dataHome });
    await appReady(host.page);
    const shown = (await host.page.$(SHELL)) ? 'shell' : 'login';
    return { host, shown };
  };
  const quit = async (host) => {
    // The process may end before the answer reaches the page.
    await hostCall(host.page, 'quit_app', {}, { timeout: 1_000 }).catch(() => {});
    assert.equal(await host.waitForExit(20_000), 0);
    await host.stop();
  };
  const login = async (host) => {
    const token = await backendToken(desk.origin);
    assert.deepEqual(await hostCall(host.page, 'set_token', { token }), { ok: true, value: null });
    await host.page.reload({ waitUntil: 'load' });
    await host.page.waitForSelector(SHELL, { timeout: 30_000 });
    return token;
  };

  test('none, Secret Service, none, Secret Service: every start where the key can be reached opens logged in', { timeout: 300_000 }, async () => {
    await backendControl(desk.origin, 'POST', '/__test/reset');
    const dataHome = tempDir('quenmar-token-key-data');
    const ringRoot = tempDir('quenmar-token-key-ring');
    let ring = null;
    try {
      // 1: no Secret Service; the key goes to the key file.
      let { host, shown } = await start(dataHome);
      assert.equal(shown, 'login');
      const token = await login(host);
      await host.waitForLog(/Secret Service 不可用（.*），令牌密钥改存于本地密钥文件/);
      assert.deepEqual(keyFileState(dataHome), { size: 32, mode: 0o600 });
      await quit(host);

      // 2: a Secret Service with nothing in it; the key file's key moves there.
      ring = await startKeyring(desk.busAddress, ringRoot);
      ({ host, shown } = await start(dataHome));
      assert.equal(shown, 'shell');
      assert.deepEqual(await hostCall(host.page, 'get_token'), { ok: true, value: token });
      await host.waitForLog(/令牌密钥已移入 Secret Service$/);
      assert.equal(keyFileState(dataHome), null, 'the key file went once the keyring held the key');
      assert.ok(!host.logs.all.some((l) => l.includes('SessionToken 无法解密')));
      await screenshot(host.page, 'token-key-moved');
      await quit(host);
      await ring.stop();
      ring = null;

      // 3: none again; the key is in the keyring only, so the login page, and no new key. The
      // page's logout at the login page leaves the sealed token for the next start.
      const sealed = storedToken(dataHome);
      ({ host, shown } = await start(dataHome));
      assert.equal(shown, 'login');
      await host.waitForLog(/SessionToken 无法解密，需要重新登录: no token key can be reached/);
      await host.waitForLog(/本地缓存已清除$/);
      assert.equal(storedToken(dataHome), sealed);
      assert.equal(keyFileState(dataHome), null);
      await quit(host);

      // 4: the same keyring back; the login stored at the first start opens.
      ring = await startKeyring(desk.busAddress, ringRoot);
      ({ host, shown } = await start(dataHome));
      assert.equal(shown, 'shell');
      assert.deepEqual(await hostCall(host.page, 'get_token'), { ok: true, value: token });
      assert.equal(keyFileState(dataHome), null);
      await quit(host);
    } finally {
      await ring?.stop();
      fs.rmSync(dataHome, { recursive: true, force: true });
      fs.rmSync(ringRoot, { recursive: true, force: true });
    }
  });

  test('an empty or damaged key file before the first login: the login is saved and survives a restart', { timeout: 240_000 }, async () => {
    await backendControl(desk.origin, 'POST', '/__test/reset');
    for (const [name, bytes] of [['empty', ''], ['damaged', 'not a key']]) {
      const dataHome = tempDir(`quenmar-token-key-${name}`);
      try {
        fs.mkdirSync(path.join(dataHome, ID), { recursive: true });
        fs.writeFileSync(keyFile(dataHome), bytes, { mode: 0o644 });
        let { host, shown } = await start(dataHome);
        assert.equal(shown, 'login', name);
        const token = await login(host);
        await host.waitForLog(/令牌密钥文件已损坏，已换成新的密钥: the key file .* is damaged$/);
        assert.deepEqual(keyFileState(dataHome), { size: 32, mode: 0o600 }, name);
        await quit(host);

        ({ host, shown } = await start(dataHome));
        assert.equal(shown, 'shell', name);
        assert.deepEqual(await hostCall(host.page, 'get_token'), { ok: true, value: token }, name);
        await quit(host);
      } finally {
        fs.rmSync(dataHome, { recursive: true, force: true });
      }
    }
  });
}, { name: 'token key', keyring: false });
