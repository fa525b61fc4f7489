// The per-user installer's own logic, with stand-in programs in its payload so that each way a
// new version can behave at its start is quick to make: the previous version stays until the
// new one has shown its window and comes back when it does not, and installers started at once
// take turns. Each case has a throwaway HOME.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as delay } from 'node:timers/promises';

const run = promisify(execFile);
const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const STUB = path.join(REPO, 'packaging/installer-stub.sh');
const ID = 'com.vellumark.quenmar';

// What the stand-in program does after noting its start ("VERSION PID") in $HOME/starts.
const PROGRAMS = {
  exits: 'exit 0',
  shows: 'sleep 1; : > "$QUENMAR_INSTALL_MARKER"; sleep 2',
  fails: 'exit 1',
  'ends after 5 s': 'sleep 5; exit 0',
  hangs: 'exec sleep 300',
};

/** An installer of `version` as packaging/make-installer makes it, its program a stand-in. */
async function makeInstaller(dir, version, behaviour) {
  const root = fs.mkdtempSync(path.join(dir, `payload-${version}-`));
  fs.mkdirSync(path.join(root, 'bin'));
  fs.mkdirSync(path.join(root, 'share/applications'), { recursive: true });
  fs.writeFileSync(
    path.join(root, 'bin/quenmar'),
    `#!/bin/sh\necho "${version} $$" >>"$HOME/starts"\n${PROGRAMS[behaviour]}\n`,
    { mode: 0o755 },
  );
  fs.writeFileSync(
    path.join(root, `share/applications/${ID}.desktop`),
    '[Desktop Entry]\nType=Application\nName=Quenmar\nExec=quenmar\nIcon=quenmar\n',
  );
  const { stdout: payload } = await run('tar', ['-czf', '-', '-C', root, '.'], { encoding: 'buffer', maxBuffer: 16 << 20 });
  const stub = fs.readFileSync(STUB, 'utf8');
  const lines = stub.split('\n').length;
  const script = stub.replace('@VERSION@', version).replace('@IDENTIFIER@', ID).replace('@PAYLOAD_LINE@', String(lines));
  // A folder of its own: cases running side by side never write one file.
  const file = path.join(fs.mkdtempSync(path.join(dir, 'run-')), `quenmar-${version}-linux-x86_64.run`);
  fs.writeFileSync(file, Buffer.concat([Buffer.from(script), payload]), { mode: 0o755 });
  return file;
}

/** Runs an installer quietly in `home`; its exit code and error output. */
async function install(file, home) {
  const env = { PATH: process.env.PATH, HOME: home, LANG: 'C.UTF-8' };
  try {
    const { stderr } = await run(file, ['--quiet'], { env, timeout: 240_000 });
    return { code: 0, stderr };
  } catch (err) {
    if (typeof err.code !== 'number') throw err;
    return { code: err.code, stderr: err.stderr };
  }
}

const starts = (home) => {
  try {
    return fs.readFileSync(path.join(home, 'starts'), 'utf8').trim().split('\n').map((l) => l.split(' '));
  } catch {
    return [];
  }
};

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** A HOME with version 1.0.0 installed; every stand-in started there is ended by `cleanup`. */
async function homeWithPrevious(dir) {
  const home = fs.mkdtempSync(path.join(dir, 'home-'));
  const first = await install(await makeInstaller(dir, '1.0.0', 'exits'), home);
  assert.equal(first.code, 0, first.stderr);
  const opt = path.join(home, '.local/opt/quenmar');
  const cleanup = () => {
    for (const [, pid] of starts(home)) if (alive(Number(pid))) process.kill(Number(pid), 'SIGKILL');
  };
  return { home, opt, cleanup };
}

async function until(what, ms, fn) {
  const deadline = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await delay(100);
  }
}

test('the previous version goes only once the new one shows its window, and comes back when it does not', { timeout: 200_000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-installer-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const rows = [
    { name: 'shows its window', behaviour: 'shows', code: 0, current: '1.0.1', error: /^$/ },
    { name: 'fails at its start', behaviour: 'fails', code: 1, current: '1.0.0', error: /Quenmar 1\.0\.1 ended with code 1 before it showed its window; Quenmar 1\.0\.0 is back/ },
    { name: 'ends after 5 s without a window', behaviour: 'ends after 5 s', code: 1, current: '1.0.0', error: /Quenmar 1\.0\.1 ended with code 0 before it showed its window; Quenmar 1\.0\.0 is back/ },
    { name: 'hangs without a window', behaviour: 'hangs', code: 1, current: '1.0.0', error: /Quenmar 1\.0\.1 showed no window within 60 seconds; Quenmar 1\.0\.0 is back/ },
  ];
  // In parallel: the hanging one takes its full minute.
  const results = await Promise.allSettled(rows.map(async (r) => {
    const { home, opt, cleanup } = await homeWithPrevious(dir);
    try {
      const result = await install(await makeInstaller(dir, '1.0.1', r.behaviour), home);
      assert.equal(result.code, r.code, result.stderr);
      assert.match(result.stderr.trim(), r.error);
      assert.equal(fs.readlinkSync(path.join(opt, 'current')), r.current);
      assert.equal(fs.realpathSync(path.join(home, '.local/bin/quenmar')), path.join(opt, r.current, 'bin/quenmar'));
      // Only the version in use is left, and nothing half done beside it.
      assert.deepEqual(fs.readdirSync(opt).sort(), [r.current, 'current']);
      if (r.current === '1.0.0') {
        await until('the previous version started again', 10_000, () => starts(home).filter(([v]) => v === '1.0.0').length === 2);
        for (const [v, pid] of starts(home)) if (v === '1.0.1') assert.equal(alive(Number(pid)), false, 'the new version was ended');
      }
      assert.deepEqual(starts(home).map(([v]) => v).slice(0, 2), ['1.0.0', '1.0.1']);
    } finally {
      cleanup();
    }
  }));
  const failed = results.map((res, i) => res.status === 'rejected' && `${rows[i].name}: ${res.reason.message}`).filter(Boolean);
  assert.deepEqual(failed, []);
});

test('installers started at once take turns and leave "current" on a version that is there', { timeout: 200_000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-installer-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { home, opt, cleanup } = await homeWithPrevious(dir);
  t.after(cleanup);
  const versions = ['1.0.1', '1.0.2', '1.0.3'];
  const installers = await Promise.all(versions.map((v) => makeInstaller(dir, v, 'shows')));
  const results = await Promise.all(installers.map((file) => install(file, home)));
  for (const [i, r] of results.entries()) assert.equal(r.code, 0, `${versions[i]}: ${r.stderr}`);
  const current = fs.readlinkSync(path.join(opt, 'current'));
  assert.ok(versions.includes(current), current);
  assert.ok(fs.statSync(path.join(opt, current, 'bin/quenmar')).isFile());
  assert.deepEqual(fs.readdirSync(opt).sort(), [current, 'current']);
  // One after the other: each new version was started once, none by two installers.
  assert.deepEqual(starts(home).map(([v]) => v).slice(1).sort(), versions);
});
