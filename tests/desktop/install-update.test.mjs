// A real update from one release to the next: release N installed with its own per-user
// installer into a throwaway HOME and started from ~/.local/bin/quenmar, release N+1 (the same
// build under a higher version) published signed on the demo back end and installed from the
// settings page. Also: an installer that does not verify never runs, and one killed halfway
// leaves release N in use.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop, hostBinary, hostAvailable, REPO_ROOT, until } from './harness.mjs';
import { hooksBuilt, makeKey } from './update-signing.mjs';
import { appReady, backendToken, go, hostCall, SHELL } from './bridge.mjs';

const run = promisify(execFile);
const BUILD = path.dirname(hostBinary());
const ID = 'com.vellumark.quenmar';
const N = fs.existsSync(path.join(BUILD, 'CPackConfig.cmake'))
  ? fs.readFileSync(path.join(BUILD, 'CPackConfig.cmake'), 'utf8').match(/set\(CPACK_PACKAGE_VERSION "([^"]+)"\)/)[1]
  : '0.0.0';
const NEXT = N.replace(/\d+$/, (d) => String(Number(d) + 1));
const skip = !hostAvailable()
  ? `no host build in ${BUILD}`
  : hooksBuilt() ? false : 'the host was not configured with -DQUENMAR_TEST_HOOKS=ON';

let work;
const installers = {};
// The release key, made with minisign as whoever publishes makes theirs.
const release = {};

before(async () => {
  if (skip) return;
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-releases-'));
  for (const version of [N, NEXT]) {
    const { stdout } = await run(path.join(REPO_ROOT, 'packaging/make-installer'), [BUILD, work, version], { maxBuffer: 1 << 20 });
    installers[version] = stdout.trim();
  }
  release.secret = path.join(work, 'release.key');
  release.public = path.join(work, 'release.pub');
  await run('minisign', ['-G', '-W', '-f', '-p', release.public, '-s', release.secret]);
  release.pubkey = fs.readFileSync(release.public).toString('base64');
}, { timeout: 300_000 });

after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

/** A throwaway HOME with release N installed by its own installer. */
async function homeWithN() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-home-'));
  // No display: the installer's start of N fails at once, and the test starts N itself.
  const env = { PATH: process.env.PATH, HOME: home, TMPDIR: home, LANG: 'C.UTF-8' };
  await run(installers[N], ['--quiet'], { env, timeout: 60_000 });
  const paths = {
    home,
    opt: path.join(home, '.local/opt/quenmar'),
    link: path.join(home, '.local/bin/quenmar'),
    entry: path.join(home, `.local/share/applications/${ID}.desktop`),
    dataHome: path.join(home, '.local/share'),
    configHome: path.join(home, '.config'),
  };
  assert.equal(fs.realpathSync(paths.link), path.join(paths.opt, N, 'bin/quenmar'));
  await run('desktop-file-validate', [paths.entry]);
  return paths;
}

const launchInstalled = (desk, p, key) =>
  desk.launchHost({
    bin: p.link,
    dataHome: p.dataHome,
    configHome: p.configHome,
    env: { HOME: p.home, QUENMAR_TEST_UPDATER_PUBKEY: key.pubkey },
  });

async function publish(origin, body) {
  const res = await fetch(`${origin}/__test/updates`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(5_000),
  });
  assert.equal(res.status, 200, await res.text());
}

function releaseNext(origin, signature) {
  const name = path.basename(installers[NEXT]);
  return {
    manifest: {
      version: NEXT,
      notes: 'next release',
      pub_date: '2026-12-16T00:00:00Z',
      platforms: { 'linux-x86_64': { url: `${origin}/updates/files/${name}`, signature } },
    },
    paths: { [name]: installers[NEXT] },
  };
}

/** Processes whose executable is `exe`. */
function processesOf(exe) {
  const pids = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) === exe) pids.push(Number(pid));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

withDesktop((desk) => {
  const key = makeKey();
  const homes = [];
  after(() => {
    for (const h of homes) fs.rmSync(h, { recursive: true, force: true });
  });

  test('release N installs N+1 from the settings page; N+1 starts from its own folder with the login kept', { skip, timeout: 240_000 }, async () => {
    const p = await homeWithN();
    homes.push(p.home);
    const host = await launchInstalled(desk, p, release);
    await appReady(host.page);
    const token = await backendToken(desk.origin);
    assert.deepEqual(await hostCall(host.page, 'set_token', { token }), { ok: true, value: null });
    await host.page.reload({ waitUntil: 'load' });
    await host.page.waitForSelector(SHELL, { timeout: 30_000 });

    // Signed and described by the release's own step.
    const manifest = path.join(work, 'latest.json');
    await run(path.join(REPO_ROOT, 'packaging/sign-release'), [
      installers[NEXT], NEXT, release.secret, release.public, `${desk.origin}/updates/files`, 'next release', manifest,
    ]);
    await publish(desk.origin, {
      manifest: JSON.parse(fs.readFileSync(manifest, 'utf8')),
      paths: { [path.basename(installers[NEXT])]: installers[NEXT] },
    });
    await go(host.page, '/settings');
    const button = await host.page.waitForSelector('button ::-p-text(检查更新)', { timeout: 20_000 });
    await button.click();
    assert.equal(await host.waitForExit(120_000), 0, 'release N ends with code 0');

    const next = path.join(p.opt, NEXT, 'bin/quenmar');
    const running = await until('release N+1 running', 30_000, () => processesOf(next).length > 0);
    assert.ok(running);
    assert.equal(fs.realpathSync(p.link), next);
    assert.equal(fs.realpathSync(p.entry), path.join(p.opt, NEXT, `share/applications/${ID}.desktop`));
    const entry = fs.readFileSync(p.entry, 'utf8');
    assert.match(entry, new RegExp(`^Exec="${p.link}"$`, 'm'));
    assert.match(entry, new RegExp(`^Icon=${path.join(p.opt, NEXT)}/share/icons/`, 'm'));
    // N+1 serves the same DevTools port, having inherited N's environment.
    await until('the DevTools port of N+1', 45_000, async () => {
      try {
        return (await fetch(`${host.browserURL}/json/version`, { signal: AbortSignal.timeout(1_000) })).ok;
      } catch {
        return false;
      }
    }, 200).catch((err) => {
      const state = processesOf(next).map((pid) => {
        const read = (f) => { try { return fs.readFileSync(`/proc/${pid}/${f}`, 'utf8').trim(); } catch (e) { return e.message; } };
        const fds = ['0', '1', '2'].map((fd) => { try { return fs.readlinkSync(`/proc/${pid}/fd/${fd}`); } catch (e) { return e.message; } });
        return `${pid} wchan=${read('wchan')} fds=${fds.join(',')} ${read('status').split('\n').find((l) => l.startsWith('State'))}`;
      });
      throw new Error(`${err.message}\nN+1: ${state.join('; ') || 'not running'}\nlast output of N and N+1:\n${host.logs.all.slice(-30).join('\n')}`);
    });
    // The previous version goes once the new one has started.
    await until(`${N} removed`, 15_000, () => !fs.existsSync(path.join(p.opt, N)));
    assert.deepEqual(fs.readdirSync(p.opt).sort(), [NEXT, 'current']);
    // Started again from the link, N+1 shows the shell with the login N stored.
    await host.stop();
    const again = await launchInstalled(desk, p, release);
    await again.page.waitForSelector(SHELL, { timeout: 30_000 });
    assert.equal(fs.readlinkSync(`/proc/${again.proc.pid}/exe`), next);
    assert.deepEqual(await hostCall(again.page, 'get_token'), { ok: true, value: token });
  });

  test('an installer whose signature does not verify never runs', { skip, timeout: 180_000 }, async () => {
    const p = await homeWithN();
    homes.push(p.home);
    const host = await launchInstalled(desk, p, key);
    await appReady(host.page);
    await publish(desk.origin, releaseNext(desk.origin, makeKey().sign(fs.readFileSync(installers[NEXT]))));
    const answer = await hostCall(host.page, 'install_update', {}, { timeout: 60_000 });
    assert.equal(answer.ok, false, JSON.stringify(answer));
    await delay(500);
    assert.equal(host.proc.exit, null, 'release N keeps running');
    assert.equal(fs.realpathSync(p.link), path.join(p.opt, N, 'bin/quenmar'));
    assert.deepEqual(fs.readdirSync(p.opt).sort(), [N, 'current']);
  });

  test('an installer killed halfway leaves release N starting as before', { skip, timeout: 180_000 }, async () => {
    const p = await homeWithN();
    homes.push(p.home);
    // Its unpacking held up by a tar that waits first, then the installer and all it started
    // killed at once, as a crash would.
    const slow = path.join(p.home, 'slow-bin');
    fs.mkdirSync(slow);
    fs.writeFileSync(path.join(slow, 'tar'), `#!/bin/sh\nsleep 60\nexec ${fs.realpathSync('/usr/bin/tar')} "$@"\n`, { mode: 0o755 });
    const env = { PATH: `${slow}:${process.env.PATH}`, HOME: p.home, TMPDIR: p.home };
    const child = spawn(installers[NEXT], ['--quiet'], { env, stdio: 'ignore', detached: true });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    await until('the unpacking', 30_000, () => fs.readdirSync(p.opt).some((n) => n.startsWith('.unpack-')));
    process.kill(-child.pid, 'SIGKILL');
    await exited;
    assert.equal(fs.realpathSync(p.link), path.join(p.opt, N, 'bin/quenmar'));
    const host = await launchInstalled(desk, p, key);
    await appReady(host.page);
    assert.deepEqual(await hostCall(host.page, 'get_app_version'), { ok: true, value: N });
    assert.equal(fs.readlinkSync(`/proc/${host.proc.pid}/exe`), path.join(p.opt, N, 'bin/quenmar'));
  });
}, { name: 'per-user install and update' });
