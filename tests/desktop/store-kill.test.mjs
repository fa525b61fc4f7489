// The settings store written from the page in a tight loop while the host is killed with
// SIGKILL at random moments: every start finds a whole file holding the last answered write
// or a later one, no temporaries of interrupted saves outlive the start, and the host answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { until, withDesktop } from './harness.mjs';
import { backendControl, hostCall } from './bridge.mjs';

const KILLS = Number(process.env.QUENMAR_STORE_KILLS ?? 200);
// Independent stores, each with hosts of its own, killed in turn: the start-up of the host is
// most of the time a kill takes.
const CHAINS = 4;
const TEMPORARY = /^\.quenmar\.json\.[A-Za-z0-9]{6}$/;
// A token as an older version stored it, so the workbench never starts without one (it
// clears the store when it finds none, which would race the writes checked here).
const SEED = 'kill-seed';

// Tokens written are `kill-{run}-{seq}`, in the order (run, seq).
const atOrAfter = (a, b) => a.run > b.run || (a.run === b.run && a.seq >= b.seq);

// Starts the host on dataHome until the bridge answers.
async function start(desk, dirs) {
  const host = await desk.launchHost(dirs);
  await until('the bridge to answer', 20_000, async () =>
    (await hostCall(host.page, 'get_dnd', {}, { timeout: 1_000 }).catch(() => ({}))).ok);
  return host;
}

// Starts writing `kill-{run}-{seq}` with the store command the workbench logs in with, one
// after the other, for as long as the page lives.
function startWriting(page, run) {
  return page.evaluate((run) => {
    window.__answered = null;
    window.__failed = null;
    const call = (cmd, args) =>
      new Promise((resolve) => {
        const id = 1_800_000_000 + Math.floor(Math.random() * 100_000_000);
        const onReply = (e) => {
          const msg = JSON.parse(e.detail);
          if (msg.id !== id) return;
          document.removeEventListener('quenmar-ipc-reply', onReply);
          resolve(msg);
        };
        document.addEventListener('quenmar-ipc-reply', onReply);
        document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail: JSON.stringify({ id, cmd, args }) }));
      });
    void (async () => {
      for (let seq = 0; ; ++seq) {
        const msg = await call('set_token', { token: `kill-${run}-${seq}` });
        if (!msg.ok) return void (window.__failed = msg.error);
        window.__answered = seq;
      }
    })();
  }, run);
}

withDesktop((desk) => {
  test(`the store written in a loop survives ${KILLS} SIGKILLs: a whole file, no lost answered write, no temporaries after the next start`, { timeout: 900_000 }, async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-store-kill-'));
    const counts = { kills: 0, startupKills: 0, writes: 0, saves: 0, corrupt: 0, missing: 0, temporariesAfterKill: 0, leftoversAfterStart: 0, undecryptable: 0 };
    let failed = false;

    const chain = async (index, kills) => {
      const configHome = path.join(root, `config-${index}`);
      const dataHome = path.join(root, `data-${index}`);
      const storeDir = path.join(dataHome, 'com.vellumark.quenmar');
      const storeFile = path.join(storeDir, 'quenmar.json');
      const temporaries = () => fs.readdirSync(storeDir).filter((n) => TEMPORARY.test(n));
      fs.mkdirSync(storeDir, { recursive: true });
      fs.writeFileSync(storeFile, JSON.stringify({ SessionToken: SEED }), { mode: 0o600 });
      let lastAnswered = null; // { run, seq } of the newest write the page saw answered before a kill

      const checkFile = (where) => {
        counts.temporariesAfterKill += temporaries().length;
        if (!fs.existsSync(storeFile)) {
          ++counts.missing;
          assert.fail(`${where}: the store file is gone`);
        }
        try {
          const parsed = JSON.parse(fs.readFileSync(storeFile, 'utf8'));
          assert.equal(typeof parsed.SessionToken, 'string');
        } catch (err) {
          ++counts.corrupt;
          assert.fail(`${where}: the store file is not a whole document: ${err.message}`);
        }
      };

      for (let run = 0; run <= kills && !failed; ++run) {
        if (run % 10 === 5) {
          // Now and then a kill during start-up, wherever it is by then.
          const starting = await desk.launchHost({ dataHome, configHome, connect: false });
          await delay(Math.random() * 3_000);
          process.kill(starting.proc.pid, 'SIGKILL');
          await starting.proc.exited;
          ++counts.startupKills;
          await starting.stop();
          checkFile(`store ${index}, before run ${run}`);
        }
        const host = await start(desk, { dataHome, configHome });
        const { page } = host;
        const where = `store ${index}, run ${run}`;

        // What the last run left: the newest answered write or one after it.
        const got = await hostCall(page, 'get_token', {}, { timeout: 10_000 });
        const found = got.ok ? /^kill-(\d+)-(\d+)$/.exec(got.value) : null;
        if (lastAnswered) {
          assert.ok(found, `${where}: the stored token after ${JSON.stringify(lastAnswered)}: ${JSON.stringify(got)}`);
          const stored = { run: Number(found[1]), seq: Number(found[2]) };
          assert.ok(atOrAfter(stored, lastAnswered) && stored.run < run, `${where}: found ${got.value}, last answered ${JSON.stringify(lastAnswered)}`);
        } else {
          assert.ok(found || (got.ok && got.value === SEED), `${where}: ${JSON.stringify(got)}`);
        }
        // The store is open now: what interrupted saves left is gone.
        const left = temporaries();
        counts.leftoversAfterStart += left.length;
        assert.deepEqual(left, [], `${where}: temporaries after the start`);
        if (run === kills) {
          counts.undecryptable += host.logs.all.filter((l) => l.includes('SessionToken 无法解密')).length;
          await host.stop();
          break;
        }

        await startWriting(page, run);
        await delay(Math.random() * 300);
        const state = await page.evaluate(() => ({ answered: window.__answered, failed: window.__failed }));
        process.kill(host.proc.pid, 'SIGKILL');
        await host.proc.exited;
        ++counts.kills;
        assert.equal(state.failed, null, `${where}: a write was refused`);
        if (state.answered !== null) {
          lastAnswered = { run, seq: state.answered };
          counts.writes += state.answered + 1;
        }
        counts.saves += host.logs.all.filter((l) => l.endsWith('SessionToken 已更新')).length;
        counts.undecryptable += host.logs.all.filter((l) => l.includes('SessionToken 无法解密')).length;
        await host.stop();
        checkFile(where);
      }
    };

    try {
      // The workbench restores the stored token at start; a session check that gets no answer
      // leaves it alone, so the page's own logout never clears what is checked here.
      await backendControl(desk.origin, 'POST', '/__test/faults', { path: '/api/v3/session', steps: Array(20 * KILLS).fill(503) });
      // One write first, alone: the stores share the Secret Service and its one key.
      {
        const dataHome = path.join(root, 'first');
        fs.mkdirSync(path.join(dataHome, 'com.vellumark.quenmar'), { recursive: true });
        fs.writeFileSync(path.join(dataHome, 'com.vellumark.quenmar', 'quenmar.json'), JSON.stringify({ SessionToken: SEED }));
        const host = await start(desk, { dataHome, configHome: path.join(root, 'first-config') });
        assert.deepEqual(await hostCall(host.page, 'set_token', { token: 'kill-first' }, { timeout: 15_000 }), { ok: true, value: null });
        await host.stop();
      }
      const results = await Promise.allSettled(Array.from({ length: CHAINS }, (_, i) =>
        chain(i, Math.floor(KILLS / CHAINS) + (i < KILLS % CHAINS ? 1 : 0)).catch((err) => {
          failed = true;
          throw err;
        })));
      const failure = results.find((r) => r.status === 'rejected');
      if (failure) throw failure.reason;
    } finally {
      console.log(`kills while writing: ${counts.kills}, kills during start-up: ${counts.startupKills}, writes answered: ${counts.writes}, saves logged: ${counts.saves}, ` +
        `corrupt files: ${counts.corrupt}, missing files: ${counts.missing}, temporaries left by kills: ${counts.temporariesAfterKill}, ` +
        `leftovers after the next start: ${counts.leftoversAfterStart}, undecryptable tokens: ${counts.undecryptable}`);
      await backendControl(desk.origin, 'DELETE', '/__test/faults').catch(() => {});
      fs.rmSync(root, { recursive: true, force: true });
    }
    assert.equal(counts.kills, KILLS);
    assert.ok(counts.writes > 0);
    assert.equal(counts.undecryptable, 0);
  });
});
