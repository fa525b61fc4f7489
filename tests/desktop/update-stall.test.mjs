// Self-update against hostile download servers in this process: one that accepts and never
// answers, one that stalls mid-body, ones that send without end, one that offers 1 GiB. Each
// install ends in the updater's own error text, leaves no file behind and lets the next install
// run. The short time-outs reach the host through QUENMAR_TEST_UPDATER_TIMEOUTS, which only a
// build configured with -DQUENMAR_TEST_HOOKS=ON reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop } from './harness.mjs';
import { hooksBuilt, makeKey } from './update-signing.mjs';
import { appReady, backendControl, hostCall } from './bridge.mjs';

const MiB = 1024 * 1024;
const TIMEOUTS = { connect: 1000, idle: 1500, manifest: 3000, installer: 8000 };
const timeoutsEnv = Object.entries(TIMEOUTS).map(([k, v]) => `${k}=${v}`).join(',');

// The download servers. Every connection is remembered so a test can see that the host let go.
async function startServers(installer) {
  const connections = [];
  const sockets = new Set();
  const track = (socket, name) => {
    const entry = { name, closed: false };
    sockets.add(socket);
    socket.on('close', () => {
      entry.closed = true;
      sockets.delete(socket);
    });
    connections.push(entry);
  };
  const chunk = Buffer.alloc(MiB, 0x61);
  const routes = {
    '/installer.sh': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': installer.length });
      res.end(installer);
    },
    // A tenth of the announced body, then nothing.
    '/stall.sh': (req, res) => {
      res.writeHead(200, { 'Content-Length': 10 * MiB });
      res.write(chunk);
    },
    // A little every 200 ms, for ever: the idle time-out never trips, the overall one does.
    '/trickle.sh': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      const timer = setInterval(() => res.write(chunk.subarray(0, 1024)), 200);
      res.on('close', () => clearInterval(timer));
    },
    // As fast as the host takes it, without a length and without end.
    '/flood.sh': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      let open = true;
      res.on('close', () => { open = false; });
      const pump = () => {
        while (open && res.write(chunk));
        if (open) res.once('drain', pump);
      };
      pump();
    },
    // 1 GiB announced, and sent as fast as the host takes it.
    '/huge.sh': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 1024 * MiB });
      let open = true;
      let left = 1024;
      res.on('close', () => { open = false; });
      const pump = () => {
        while (open && left > 0 && (left--, res.write(chunk)));
        if (open && left > 0) res.once('drain', pump);
      };
      pump();
    },
  };
  const web = http.createServer((req, res) => {
    const route = routes[new URL(req.url, 'http://x').pathname];
    if (!route) {
      res.writeHead(404).end('not found');
      return;
    }
    route(req, res);
  });
  web.on('connection', (s) => track(s, 'web'));
  // Accepts, reads the request and never writes a byte.
  const silent = net.createServer((s) => {
    track(s, 'silent');
    s.resume();
  });
  const listen = (server) =>
    new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
  const webOrigin = await listen(web);
  const silentOrigin = await listen(silent);
  return {
    webOrigin,
    silentOrigin,
    connections,
    // True once every connection made so far has been closed.
    allClosed: () => connections.every((c) => c.closed),
    // Connections a failed host still holds would keep the servers open.
    close: async () => {
      for (const s of sockets) s.destroy();
      for (const s of [web, silent]) await new Promise((resolve) => s.close(resolve));
    },
  };
}

const release = (url, signature) => ({
  version: '6.2.0',
  notes: 'test release',
  pub_date: '2026-12-01T00:00:00Z',
  platforms: { 'linux-x86_64': { url, signature } },
});

async function publish(origin, manifest) {
  await backendControl(origin, 'POST', '/__test/updates', { manifest, files: {} });
}

function rssMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Math.round(Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]) / 1024);
}

function leftovers(dir) {
  return fs.readdirSync(dir).filter((name) => name.startsWith('quenmar-update-'));
}

async function until(what, ms, check) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`not within ${ms} ms: ${what}`);
    await delay(50);
  }
}

withDesktop((desk) => {
  const key = makeKey();
  const skip = hooksBuilt() ? false : 'the host was not configured with -DQUENMAR_TEST_HOOKS=ON';
  let servers;
  let marker;
  let installer;

  const launch = async (env = {}) => {
    const host = await desk.launchHost({
      env: { QUENMAR_TEST_UPDATER_PUBKEY: key.pubkey, QUENMAR_TEST_UPDATER_TIMEOUTS: timeoutsEnv, ...env },
    });
    await appReady(host.page);
    return host;
  };

  const withServers = async (fn) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-update-stall-'));
    marker = path.join(dir, 'installed');
    installer = Buffer.from(`#!/bin/sh\n[ "$1" = --quiet ] && touch '${marker}'\n`);
    servers = await startServers(installer);
    try {
      await fn();
    } finally {
      await servers.close();
      await backendControl(desk.origin, 'POST', '/__test/updates', { reset: true }).catch(() => {});
      await backendControl(desk.origin, 'DELETE', '/__test/faults').catch(() => {});
      fs.rmSync(dir, { recursive: true, force: true });
    }
  };

  test('stalled, endless and oversized downloads end in the updater\'s error, leave nothing, and a good install follows',
    { skip, timeout: 180_000 }, () => withServers(async () => {
      const host = await launch();
      const pid = host.proc.pid;
      const signature = key.sign(installer);
      const cases = [
        ['accepts and never answers', `${servers.silentOrigin}/installer.sh`, /^更新服务器无响应: 1\.5 秒内没有收到数据$/],
        ['stalls mid-body', `${servers.webOrigin}/stall.sh`, /^更新服务器无响应: 1\.5 秒内没有收到数据$/],
        ['sends a little for ever', `${servers.webOrigin}/trickle.sh`, /^下载安装程序超时: 8 秒内未完成$/],
        ['sends fast for ever', `${servers.webOrigin}/flood.sh`, /^安装程序过大: 超过 512 MiB 的上限$/],
        ['offers 1 GiB', `${servers.webOrigin}/huge.sh`, /^安装程序过大: 超过 512 MiB 的上限$/],
      ];
      for (const [name, url, expected] of cases) {
        await publish(desk.origin, release(url, signature));
        const before = rssMiB(pid);
        const started = Date.now();
        const answer = await hostCall(host.page, 'install_update', {}, { timeout: 20_000 });
        const elapsed = Date.now() - started;
        assert.equal(answer.ok, false, `${name}: ${JSON.stringify(answer)}`);
        assert.match(answer.error, expected, name);
        const after = rssMiB(pid);
        console.log(`${name}: "${answer.error}" after ${elapsed} ms; host RSS ${before} MiB before, ${after} MiB after`);
        assert.ok(after - before < 256, `${name}: the body was not held in memory (RSS ${before} -> ${after} MiB)`);
        await until(`${name}: the host closes its connection`, 5_000, servers.allClosed);
        assert.deepEqual(leftovers(host.paths.tmpDir), [], `${name}: the partial file is removed`);
        assert.equal(fs.existsSync(marker), false, `${name}: nothing ran`);
      }
      assert.equal(host.logs.all.filter((l) => l.includes('[PANIC]')).length, 0);

      // The failures freed the install: a good one now runs and ends the host.
      await publish(desk.origin, release(`${servers.webOrigin}/installer.sh`, signature));
      void hostCall(host.page, 'install_update', {}, { timeout: 30_000 }).catch(() => {});
      assert.equal(await host.waitForExit(30_000), 0);
      await until('the installer ran with its quiet flag', 5_000, () => fs.existsSync(marker));
    }));

  test('a stalled manifest ends every waiting check in its time-out; a hanging install does not hold a check',
    { skip, timeout: 120_000 }, () => withServers(async () => {
      const host = await launch();
      await publish(desk.origin, release(`${servers.silentOrigin}/installer.sh`, key.sign(installer)));
      await backendControl(desk.origin, 'POST', '/__test/faults', { path: '/updates/latest.json', steps: [{ delayMs: 60_000 }] });
      // More calls than the machine has cores, all while the manifest hangs.
      const calls = Math.max(12, os.cpus().length + 4);
      const started = Date.now();
      const answers = await Promise.all(
        Array.from({ length: calls }, () => hostCall(host.page, 'check_update', {}, { timeout: 20_000 })),
      );
      console.log(`${calls} checks during a stalled manifest answered after ${Date.now() - started} ms: ${JSON.stringify(answers[0])}`);
      for (const a of answers) assert.deepEqual(a, { ok: false, error: '更新服务器无响应: 1.5 秒内没有收到数据' });

      // The install's download hangs on the silent server; a check meanwhile is answered.
      const install = hostCall(host.page, 'install_update', {}, { timeout: 20_000 });
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 正在安装更新 v6\.2\.0 \.\.\.$/, 10_000);
      assert.deepEqual(await hostCall(host.page, 'check_update', {}, { timeout: 10_000 }), { ok: true, value: '6.2.0' });
      assert.deepEqual(await hostCall(host.page, 'install_update', {}, { timeout: 5_000 }), {
        ok: false,
        error: '已有更新正在安装，请等待其完成',
      });
      assert.deepEqual(await install, { ok: false, error: '更新服务器无响应: 1.5 秒内没有收到数据' });
    }));

  test('quitting while a download hangs exits with 0 and drops the connection', { skip, timeout: 90_000 }, () => withServers(async () => {
    // The real time-outs: the transfer would hang for tens of seconds.
    const host = await launch({ QUENMAR_TEST_UPDATER_TIMEOUTS: '' });
    await publish(desk.origin, release(`${servers.silentOrigin}/installer.sh`, key.sign(installer)));
    const install = hostCall(host.page, 'install_update', {}, { timeout: 30_000 }).catch(() => ({ gone: true }));
    await until('the download has connected', 10_000, () => servers.connections.some((c) => c.name === 'silent'));
    const started = Date.now();
    void hostCall(host.page, 'quit_app', {}, { timeout: 1_000 }).catch(() => {});
    assert.equal(await host.waitForExit(15_000), 0);
    console.log(`quit during a hanging download: exited after ${Date.now() - started} ms`);
    await until('the connection is closed', 5_000, servers.allClosed);
    await install;
    assert.equal(host.logs.all.filter((l) => l.includes('[PANIC]')).length, 0, host.logs.all.join('\n'));
    assert.deepEqual(leftovers(host.paths.tmpDir), []);
  }));

  test('an unusable TMPDIR gives the updater\'s error and downloads nothing', { skip, timeout: 120_000 }, () => withServers(async () => {
    const notDir = path.join(os.tmpdir(), `quenmar-not-a-dir-${process.pid}`);
    fs.writeFileSync(notDir, 'x');
    try {
      for (const [name, tmp, reason] of [
        ['a folder that does not exist', '/nonexistent/quenmar-tmp', /No such file or directory/],
        ['a regular file', notDir, /Not a directory/],
        ['a folder nobody may write', '/sys', /Operation not permitted|Permission denied/],
      ]) {
        const host = await launch({ TMPDIR: tmp });
        await publish(desk.origin, release(`${servers.webOrigin}/installer.sh`, key.sign(installer)));
        const seen = servers.connections.length;
        const answer = await hostCall(host.page, 'install_update', {}, { timeout: 15_000 });
        assert.equal(answer.ok, false, `${name}: ${JSON.stringify(answer)}`);
        assert.ok(answer.error.startsWith(`无法创建更新临时目录 ${tmp}: `), `${name}: ${answer.error}`);
        assert.match(answer.error, reason, name);
        console.log(`TMPDIR ${name}: "${answer.error}"`);
        assert.equal(servers.connections.length, seen, `${name}: nothing was downloaded`);
        assert.equal(host.logs.all.filter((l) => l.includes('[PANIC]')).length, 0, name);
        assert.equal(host.proc.exit, null, `${name}: the host keeps running`);
        await host.stop();
      }
    } finally {
      fs.rmSync(notDir, { force: true });
    }
  }));
}, { name: 'self-update under hostile servers' });
