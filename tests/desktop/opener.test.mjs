// The openers through the real host, with a fake xdg-open first on PATH: it records the
// environment it was started with and ends as the test tells it (success, exit status 3 as
// when no handler is found, or still running). The programs the host starts get the
// environment the host was started with, not the engine and display settings it made for
// itself; a handler that fails after it started is reported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop } from './harness.mjs';
import { hostCall } from './bridge.mjs';

// Writes its environment to <record>/<pid>.env, then ends as <record>/ending says: an exit
// status, or "run" to keep running.
const FAKE_XDG_OPEN = `#!/bin/sh
r="$QM_OPENER_RECORD"
env > "$r/$$.env.tmp" && mv "$r/$$.env.tmp" "$r/$$.env"
ending="$(cat "$r/ending")"
if [ "$ending" = run ]; then exec sleep 60; fi
exit "$ending"
`;

const FAILED_3 = 'xdg-open failed with exit status 3 (a required tool could not be found)';

function x(display, cmd, args) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env: { PATH: process.env.PATH, DISPLAY: display }, timeout: 5_000 }, (err, stdout) =>
      err ? reject(err) : resolve(stdout));
  });
}

withDesktop((desk) => {
  const start = async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-opener-'));
    const bin = path.join(root, 'bin');
    const record = path.join(root, 'record');
    fs.mkdirSync(bin);
    fs.mkdirSync(record);
    fs.writeFileSync(path.join(bin, 'xdg-open'), FAKE_XDG_OPEN, { mode: 0o755 });
    const host = await desk.launchHost({
      env: { PATH: `${bin}:${process.env.PATH}`, QM_OPENER_RECORD: record },
    });
    await host.page.waitForFunction(() => document.readyState === 'complete', { timeout: 30_000 });
    const runs = () => fs.readdirSync(record).filter((f) => f.endsWith('.env')).length;
    // Sets how the next runs end; answers once the fake has run `count` times in all.
    const ending = (how) => fs.writeFileSync(path.join(record, 'ending'), String(how));
    const ranTimes = async (count) => {
      const deadline = Date.now() + 10_000;
      while (runs() < count) {
        if (Date.now() > deadline) throw new Error(`xdg-open ran ${runs()} times, not ${count}`);
        await delay(50);
      }
    };
    const environments = () =>
      fs.readdirSync(record).filter((f) => f.endsWith('.env')).map((f) => {
        const vars = {};
        for (const line of fs.readFileSync(path.join(record, f), 'utf8').split('\n')) {
          const at = line.indexOf('=');
          if (at > 0) vars[line.slice(0, at)] = line.slice(at + 1);
        }
        return vars;
      });
    return { host, root, ending, ranTimes, environments };
  };

  test('open_url: the handler gets the host\'s original environment; resolves on success and while it runs, rejects when it fails', { timeout: 90_000 }, async () => {
    const { host, root, ending, ranTimes, environments } = await start();
    try {
      const cases = [
        { ends: 0, url: 'tel:13800000004', answer: { ok: true, value: null } },
        { ends: 3, url: 'https://example.com/a', answer: { ok: false, error: FAILED_3 } },
        { ends: 'run', url: 'https://example.com/b', answer: { ok: true, value: null } },
      ];
      for (const [i, c] of cases.entries()) {
        ending(c.ends);
        const since = host.logs.all.length;
        const answer = await hostCall(host.page, 'open_url', { url: c.url }, { timeout: 10_000 });
        assert.deepEqual(answer, c.answer, `ending ${c.ends}`);
        await ranTimes(i + 1);
        const opened = host.logs.all.slice(since).filter((l) => l.includes('已打开 URL'));
        assert.deepEqual(opened.map((l) => l.replace(/^\[[^\]]*\] /, '')),
          c.answer.ok ? [`[INFO] [quenmar::commands] 已打开 URL: ${c.url}`] : [], `ending ${c.ends}`);
      }
      for (const env of environments()) {
        assert.equal(env.QTWEBENGINE_CHROMIUM_FLAGS, host.env.QTWEBENGINE_CHROMIUM_FLAGS,
          'the engine switches as the host was given them');
        assert.equal('QT_XCB_GL_INTEGRATION' in env, false, 'the host\'s own display setting stays its own');
        assert.equal(env.QM_OPENER_RECORD, host.env.QM_OPENER_RECORD);
      }
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });

  // Still running, the handler is the fake after its exec of sleep: what /proc shows open in it
  // is what the host handed over, the script's own file being close-on-exec.
  test('open_url: the handler holds descriptors 0 to 2 only, none of the host\'s others', { timeout: 90_000 }, async () => {
    const { host, root, ending, ranTimes } = await start();
    let pid;
    try {
      ending('run');
      assert.deepEqual(await hostCall(host.page, 'open_url', { url: 'https://example.com/fd' }, { timeout: 10_000 }),
        { ok: true, value: null });
      await ranTimes(1);
      const record = path.join(root, 'record');
      pid = Number(fs.readdirSync(record).find((f) => f.endsWith('.env')).split('.')[0]);
      const deadline = Date.now() + 10_000;
      while (path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) !== 'sleep') {
        if (Date.now() > deadline) throw new Error('the fake handler never ran sleep');
        await delay(50);
      }
      const open = fs.readdirSync(`/proc/${pid}/fd`).map(Number).sort((a, b) => a - b);
      const targets = open.map((fd) => `${fd} -> ${fs.readlinkSync(`/proc/${pid}/fd/${fd}`)}`);
      assert.deepEqual(open, [0, 1, 2], targets.join('\n'));
    } finally {
      if (pid) try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
      fs.rmSync(root, { recursive: true, force: true });
    }
  });

  test('save_html: a saved file no program opens is reported as a warning, and the save still answers its path', { timeout: 90_000 }, async () => {
    const { host, root, ending, ranTimes, environments } = await start();
    try {
      ending(3);
      const saved = path.join(root, 'report.html');
      // The dialog opens on the saved file's full path; the user only presses Enter.
      const answered = hostCall(host.page, 'save_html', { html: '<p>x</p>', defaultName: saved }, { timeout: 30_000 });
      let dialog = '';
      const deadline = Date.now() + 15_000;
      while (!dialog) {
        dialog = (await x(desk.display, 'xdotool', ['search', '--onlyvisible', '--name', '^保存 HTML 文件$']).catch(() => '')).trim().split('\n')[0];
        if (!dialog && Date.now() > deadline) throw new Error('no save dialog shown');
        if (!dialog) await delay(100);
      }
      await x(desk.display, 'xdotool', ['windowfocus', '--sync', dialog]);
      await x(desk.display, 'xdotool', ['key', '--clearmodifiers', 'Return']);
      assert.deepEqual(await answered, { ok: true, value: saved });
      assert.equal(fs.readFileSync(saved, 'utf8'), '<p>x</p>');
      await ranTimes(1);
      assert.deepEqual(environments()[0].QTWEBENGINE_CHROMIUM_FLAGS, host.env.QTWEBENGINE_CHROMIUM_FLAGS);
      await host.waitForLog(/\[WARN\] \[quenmar::commands\] 保存后自动打开 HTML 文件失败（用户可手动打开）: 无法打开文件: xdg-open failed with exit status 3 \(a required tool could not be found\)$/);
      assert.ok(host.logs.all.some((l) => l.endsWith(`[INFO] [quenmar::commands] HTML 已保存: ${saved}`)));
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });
});
