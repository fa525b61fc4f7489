// Self-update against the demo back end: a key pair made for this run, a signed installer
// script that leaves a marker, and the refusals that must run nothing. The public key reaches
// the host through QUENMAR_TEST_UPDATER_PUBKEY, which only a build configured with
// -DQUENMAR_TEST_HOOKS=ON reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile, spawnSync } from 'node:child_process';
import { promisify } from 'node:util';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop } from './harness.mjs';
import { hooksBuilt, makeKey } from './update-signing.mjs';
import { appReady, hostCall } from './bridge.mjs';

const run = promisify(execFile);

const installerFor = (marker) => Buffer.from(`#!/bin/sh\n[ "$1" = --quiet ] && touch '${marker}'\n`);

async function publish(origin, body) {
  const res = await fetch(`${origin}/__test/updates`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(5_000),
  });
  assert.equal(res.status, 200);
}

const release = (origin, signature, file = 'installer.sh') => ({
  version: '6.2.0',
  notes: 'test release',
  pub_date: '2026-12-01T00:00:00Z',
  platforms: { 'linux-x86_64': { url: `${origin}/updates/files/${file}`, signature } },
});


withDesktop((desk) => {
  const key = makeKey();
  const skip = hooksBuilt() ? false : 'the host was not configured with -DQUENMAR_TEST_HOOKS=ON';
  let dir;
  let marker;

  const launch = async (env = {}) => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-update-'));
    marker = path.join(dir, 'installed');
    const host = await desk.launchHost({ env: { QUENMAR_TEST_UPDATER_PUBKEY: key.pubkey, ...env } });
    await appReady(host.page);
    return host;
  };

  test('no update: check_update gives "latest", install_update refuses', { skip, timeout: 90_000 }, async () => {
    await publish(desk.origin, { reset: true });
    const host = await launch();
    assert.deepEqual(await hostCall(host.page, 'check_update', {}, { timeout: 15_000 }), { ok: true, value: 'latest' });
    await host.waitForLog(/\[INFO\] \[quenmar::commands\] 当前已是最新版本$/);
    assert.deepEqual(await hostCall(host.page, 'install_update', {}, { timeout: 15_000 }), {
      ok: false,
      error: '没有可用的更新',
    });
  });

  test('a signed update is found, installed quietly, and the host ends with code 0', { skip, timeout: 90_000 }, async () => {
    const host = await launch();
    const installer = installerFor(marker);
    await publish(desk.origin, {
      manifest: release(desk.origin, key.sign(installer)),
      files: { 'installer.sh': installer.toString('base64') },
    });
    assert.deepEqual(await hostCall(host.page, 'check_update', {}, { timeout: 15_000 }), { ok: true, value: '6.2.0' });
    void hostCall(host.page, 'install_update', {}, { timeout: 30_000 }).catch(() => {});
    await host.waitForLog(/\[INFO\] \[quenmar::commands\] 正在安装更新 v6\.2\.0 \.\.\.$/, 15_000);
    assert.equal(await host.waitForExit(30_000), 0);
    const deadline = Date.now() + 5_000;
    while (!fs.existsSync(marker) && Date.now() < deadline) await delay(50);
    assert.ok(fs.existsSync(marker), 'the installer ran with its quiet flag');
    const all = host.logs.all;
    assert.match(all.at(-1), /\[INFO\] \[quenmar::commands\] 更新安装完成，准备重启$/);
  });

  for (const [name, prepare, expected] of [
    [
      'a tampered installer',
      (installer) => ({ served: Buffer.concat([installer, Buffer.from('echo tampered\n')]), signature: key.sign(installer) }),
      /安装程序与签名不符/,
    ],
    ['a signature under another key', (installer) => ({ served: installer, signature: makeKey().sign(installer) }), /密钥 ID/],
    ['a download error', (installer) => ({ served: null, signature: key.sign(installer) }), /^Download request failed with status: 404$/],
    [
      "an older release's installer offered as 6.2.0",
      (installer) => ({ served: installer, signature: key.sign(installer, '6.1.0') }),
      /^签名验证失败: 安装程序是为 v6\.1\.0 签名的，不是 v6\.2\.0$/,
    ],
  ]) {
    test(`${name} is refused and nothing runs`, { skip, timeout: 90_000 }, async () => {
      const host = await launch();
      const installer = installerFor(marker);
      const { served, signature } = prepare(installer);
      await publish(desk.origin, {
        manifest: release(desk.origin, signature),
        files: served ? { 'installer.sh': served.toString('base64') } : {},
      });
      const answer = await hostCall(host.page, 'install_update', {}, { timeout: 20_000 });
      assert.equal(answer.ok, false, JSON.stringify(answer));
      assert.match(answer.error, expected);
      await delay(300);
      assert.equal(fs.existsSync(marker), false, 'nothing ran');
      assert.equal(host.proc.exit, null, 'the host keeps running');
    });
  }

  test('started by the installer, the host leaves the file it names once its page has loaded', { timeout: 90_000 }, async (t) => {
    const wait = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-shown-'));
    t.after(() => fs.rmSync(wait, { recursive: true, force: true }));
    const file = path.join(wait, 'window');
    const host = await desk.launchHost({ env: { QUENMAR_INSTALL_MARKER: file } });
    await host.waitForLog(/\[INFO\] \[quenmar\] 窗口已显示，已告知安装程序$/, 30_000);
    assert.equal(fs.readFileSync(file, 'utf8'), '6.1.68\n');
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  });

  test('with TMPDIR on a noexec mount the installer still runs, and nothing of the download stays there', { skip, timeout: 90_000 }, async (t) => {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-noexec-'));
    const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'noexec,mode=0700', 'tmpfs', tmp], { encoding: 'utf8' });
    if (mounted.status !== 0) {
      fs.rmSync(tmp, { recursive: true, force: true });
      t.skip(`a noexec tmpfs cannot be mounted here (needs root): ${(mounted.stderr || mounted.error?.message || '').trim()}`);
      return;
    }
    t.after(async () => {
      await run('umount', [tmp]).catch(() => {});
      fs.rmSync(tmp, { recursive: true, force: true });
    });
    // The mount really refuses to start a program from it.
    const probe = path.join(tmp, 'probe');
    fs.writeFileSync(probe, '#!/bin/sh\n', { mode: 0o755 });
    assert.equal(spawnSync(probe).error?.code, 'EACCES');
    fs.rmSync(probe);

    const host = await launch({ TMPDIR: tmp });
    const installer = installerFor(marker);
    await publish(desk.origin, {
      manifest: release(desk.origin, key.sign(installer)),
      files: { 'installer.sh': installer.toString('base64') },
    });
    void hostCall(host.page, 'install_update', {}, { timeout: 30_000 }).catch(() => {});
    assert.equal(await host.waitForExit(30_000), 0);
    const deadline = Date.now() + 5_000;
    while (!fs.existsSync(marker) && Date.now() < deadline) await delay(50);
    assert.ok(fs.existsSync(marker), 'the installer ran');
    assert.deepEqual(fs.readdirSync(tmp).filter((n) => n.startsWith('quenmar-update-')), []);
  });
}, { name: 'self-update' });
