// The engine's sandbox through the real host: started as a normal user, with a home, runtime
// folder and session bus of that user's own, its renderer runs under the seccomp filter and
// the host says at start that the sandbox is on; started as root with the sandbox switched
// off (as every other desktop test runs it), the host says so and the renderer is unfiltered.
// As root the test makes the normal user itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { withDesktop, hostBinary, spawnManaged, until } from './harness.mjs';

const USER = 'quenmar-sandbox';
const ON = "[INFO] [framework::app] the engine's sandbox is on";
const OFF = "[INFO] [framework::app] the engine's sandbox is off: QTWEBENGINE_DISABLE_SANDBOX is set";

const isRoot = process.getuid() === 0;

// The normal user's ids, made first when it is missing.
function normalUser() {
  if (!isRoot) return { uid: process.getuid(), gid: process.getgid() };
  try {
    execFileSync('id', ['-u', USER], { stdio: 'ignore' });
  } catch {
    execFileSync('useradd', ['--system', '--user-group', '--no-create-home', '--shell', '/usr/sbin/nologin', USER]);
  }
  const id = (flag) => Number(execFileSync('id', [flag, USER], { encoding: 'utf8' }).trim());
  return { uid: id('-u'), gid: id('-g') };
}

// A command line that runs `argv` as that user (as it is, when this is no root).
function asUser(user, argv) {
  if (!isRoot) return argv;
  return ['setpriv', `--reuid=${user.uid}`, `--regid=${user.gid}`, '--clear-groups', '--', ...argv];
}

// The user's folders, owned by the user: home, XDG folders, runtime folder (0700) and the
// socket folder of its session bus.
function userFolders(user) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-sandbox-'));
  const dirs = {};
  for (const name of ['home', 'data', 'config', 'cache', 'runtime', 'tmp', 'bus']) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  for (const dir of [root, ...Object.values(dirs)]) fs.chownSync(dir, user.uid, user.gid);
  return { root, dirs };
}

const BUS_CONFIG = (socketDir) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${socketDir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

async function startUserBus(user, dirs) {
  const config = path.join(dirs.bus, 'session.conf');
  fs.writeFileSync(config, BUS_CONFIG(dirs.bus));
  fs.chownSync(config, user.uid, user.gid);
  const [cmd, ...args] = asUser(user, ['dbus-daemon', `--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1']);
  const daemon = spawnManaged('dbus-daemon (normal user)', cmd, args, {
    env: { PATH: process.env.PATH, HOME: dirs.home, XDG_RUNTIME_DIR: dirs.runtime },
  });
  const address = await daemon.waitForLine(/^unix:/, 10_000, { streams: ['stdout'] });
  return { address, stop: () => daemon.stop() };
}

function statusField(pid, name) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return status.match(new RegExp(`^${name}:\\s*(.*)$`, 'm'))?.[1];
}

// The engine's renderer processes below `hostPid`, found by their command line and parents.
function renderersOf(hostPid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let cmdline;
    try {
      // A process the zygote forked writes its command line as one text, blanks between.
      cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (!/(^|[\0 ])--type=renderer([\0 ]|$)/.test(cmdline)) continue;
      for (let pid = Number(entry); pid > 1; pid = Number(statusField(pid, 'PPid'))) {
        if (pid === hostPid) {
          found.push(Number(entry));
          break;
        }
      }
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

withDesktop((desk) => {
  const cases = [
    {
      name: 'as a normal user the renderer runs under the seccomp filter and the host says the sandbox is on',
      normal: true, line: ON, seccomp: '2', uid: () => normalUser().uid,
    },
    {
      name: 'as root with the sandbox switched off the host says so and the renderer runs unfiltered',
      normal: false, line: OFF, seccomp: '0', uid: () => process.getuid(),
    },
  ];
  for (const c of cases) {
    test(c.name, { timeout: 120_000 }, async () => {
      const cleanup = [];
      let host;
      try {
        let options = {};
        if (c.normal) {
          const user = normalUser();
          const { root, dirs } = userFolders(user);
          cleanup.push(() => fs.rmSync(root, { recursive: true, force: true }));
          const bus = await startUserBus(user, dirs);
          cleanup.unshift(bus.stop);
          const [bin, ...args] = asUser(user, [hostBinary()]);
          options = {
            bin: bin === 'setpriv' ? '/usr/bin/setpriv' : bin,
            args,
            env: {
              HOME: dirs.home,
              XDG_DATA_HOME: dirs.data,
              XDG_CONFIG_HOME: dirs.config,
              XDG_CACHE_HOME: dirs.cache,
              XDG_RUNTIME_DIR: dirs.runtime,
              TMPDIR: dirs.tmp,
              DBUS_SESSION_BUS_ADDRESS: bus.address,
              QTWEBENGINE_DISABLE_SANDBOX: undefined,
            },
          };
        }
        host = await desk.launchHost(options);
        await host.page.waitForFunction(() => document.readyState === 'complete', { timeout: 30_000 });
        assert.ok(host.logs.all.some((l) => l.endsWith(c.line)), `no line "${c.line}" in:\n${host.logs.all.join('\n')}`);
        assert.equal(statusField(host.proc.pid, 'Uid').split(/\s+/)[0], String(c.uid()));
        const renderers = await until('a renderer of the host', 15_000, () => {
          const r = renderersOf(host.proc.pid);
          return r.length ? r : null;
        });
        for (const pid of renderers) assert.equal(statusField(pid, 'Seccomp'), c.seccomp, `renderer ${pid}`);
        // The page works in it: the workbench's own script ran.
        assert.ok(await host.page.evaluate(() => document.querySelectorAll('#root *').length > 0));
      } finally {
        await host?.stop();
        for (const step of cleanup) await step();
      }
    });
  }
}, { name: 'engine sandbox', keyring: false });
