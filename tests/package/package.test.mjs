// The Debian package of the test build: made with CPack, checked with dpkg-deb, lintian and the
// desktop-entry and AppStream validators, then unpacked into a temporary root and started from
// there under Xvfb, where it must find its voice clips in its own share folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { withDesktop, hostBinary, hostAvailable, REPO_ROOT } from '../desktop/harness.mjs';
import { appReady, hostCall } from '../desktop/bridge.mjs';

const run = promisify(execFile);
const BUILD = path.dirname(hostBinary());
const ID = 'com.vellumark.quenmar';
const skip = hostAvailable() ? false : `no host build in ${BUILD}`;

let deb;
let root;
let contents;

before(async () => {
  if (skip) return;
  const out = path.join(BUILD, 'cpack');
  // Packs what the test build already built: no second build.
  await run('cpack', ['-G', 'DEB', '-B', out], { cwd: BUILD, maxBuffer: 16 << 20 });
  const version = fs.readFileSync(path.join(BUILD, 'CPackConfig.cmake'), 'utf8').match(/set\(CPACK_PACKAGE_VERSION "([^"]+)"\)/)[1];
  deb = path.join(out, `quenmar_${version}_amd64.deb`);
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-deb-'));
  await run('dpkg-deb', ['-x', deb, root]);
  contents = (await run('dpkg-deb', ['--contents', deb], { maxBuffer: 16 << 20 })).stdout
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [mode, owner] = line.split(/\s+/);
      return { mode, owner, path: line.slice(line.indexOf('./') + 1).replace(/ -> .*$/, '') };
    });
}, { timeout: 300_000 });

after(() => {
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

test('the package lays the program out under /usr, owned by root, with its desktop files', { skip }, () => {
  const files = new Map(contents.map((e) => [e.path, e]));
  const expected = [
    ['/usr/bin/quenmar', '-rwxr-xr-x'],
    [`/usr/share/applications/${ID}.desktop`, '-rw-r--r--'],
    [`/usr/share/metainfo/${ID}.metainfo.xml`, '-rw-r--r--'],
    ...['32x32', '128x128', '256x256'].map((size) => [`/usr/share/icons/hicolor/${size}/apps/${ID}.png`, '-rw-r--r--']),
    ...['chat_voice', 'order_voice_1', 'order_voice_2', 'order_voice_3'].map((clip) => [
      `/usr/share/quenmar/assets/voices/${clip}.mp3`,
      '-rw-r--r--',
    ]),
    ['/usr/share/doc/quenmar/copyright', '-rw-r--r--'],
    ['/usr/share/doc/quenmar/changelog.gz', '-rw-r--r--'],
    ['/usr/share/man/man1/quenmar.1.gz', '-rw-r--r--'],
  ];
  for (const [file, mode] of expected) {
    assert.ok(files.has(file), `${file} is in the package`);
    assert.equal(files.get(file).mode, mode, file);
  }
  for (const e of contents) {
    assert.equal(e.owner, 'root/root', e.path);
    assert.ok(e.path === '/' || e.path.startsWith('/usr/'), `${e.path} stays under /usr`);
  }
  // The icons are the sizes their folders name.
  for (const size of [32, 128, 256]) {
    const png = fs.readFileSync(path.join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${ID}.png`));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
  }
});

test('the dependencies come from the linked libraries; fonts are recommended; no maintainer scripts', { skip }, async () => {
  const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();
  const depends = (await field('Depends')).split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const lib of ['libc6', 'libqt6webenginecore6', 'libqt6widgets6', 'libsodium23', 'libsecret-1-0', 'libmpg123-0', 'libpulse0']) {
    assert.ok(depends.includes(lib), `Depends names ${lib}: ${depends.join(', ')}`);
  }
  assert.deepEqual((await field('Recommends')).split(/,\s*/), ['fonts-noto-cjk', 'fonts-noto-color-emoji']);
  // Nothing runs at install or removal, so the users' data in $XDG_DATA_HOME is never touched.
  const info = (await run('dpkg-deb', ['--info', deb])).stdout;
  for (const script of ['preinst', 'postinst', 'prerm', 'postrm']) assert.doesNotMatch(info, new RegExp(`\\b${script}\\b`));
});

test('lintian reports no error and no warning that is not overridden', { skip, timeout: 240_000 }, async () => {
  const { stdout } = await run('lintian', ['--fail-on', 'none', '--no-tag-display-limit', deb], { maxBuffer: 16 << 20 });
  const findings = stdout.split('\n').filter((l) => /^[EW]: /.test(l));
  assert.deepEqual(findings, []);
});

test('the desktop entry and the AppStream file validate', { skip }, async () => {
  await run('desktop-file-validate', [path.join(root, `usr/share/applications/${ID}.desktop`)]);
  const { stdout } = await run('appstreamcli', ['validate', '--no-net', '--pedantic', path.join(root, `usr/share/metainfo/${ID}.metainfo.xml`)]);
  assert.match(stdout, /Validation was successful/);
});

withDesktop((desk) => {
  test('the unpacked program shows the login page and plays a clip from its share folder', { skip, timeout: 120_000 }, async () => {
    const host = await desk.launchHost({ bin: path.join(root, 'usr/bin/quenmar') });
    await appReady(host.page);
    assert.ok(await host.page.$('[data-testid="login-page"]'), 'the login page is shown');
    assert.deepEqual(await hostCall(host.page, 'play_voice_announcement', { notificationType: 'chat' }), { ok: true, value: null });
    const clip = path.join(root, 'usr/share/quenmar/assets/voices/chat_voice.mp3');
    await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar::commands\\] 语音播报: chat \\(${clip.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\)$`));
  });
}, { name: 'unpacked package' });

test('the per-user installer says what it will do and asks; only a yes installs', { skip, timeout: 120_000 }, async () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-run-'));
  try {
    const installer = (await run(path.join(REPO_ROOT, 'packaging/make-installer'), [BUILD, out, '7.0.0'])).stdout.trim();
    assert.equal(path.basename(installer), 'quenmar-7.0.0-linux-x86_64.run');
    const home = path.join(out, 'home');
    fs.mkdirSync(home);
    // No display: the program it starts at the end fails at once, which is not the question here.
    const env = { PATH: process.env.PATH, HOME: home, TMPDIR: out, LANG: 'C.UTF-8' };
    const ask = (answer) =>
      new Promise((resolve) => {
        const child = execFile(installer, [], { env }, (error, stdout) => resolve({ code: error?.code ?? 0, stdout }));
        child.stdin.end(answer);
      });
    for (const answer of ['n\n', '', 'yes please\n']) {
      const { code, stdout } = await ask(answer);
      assert.equal(code, 1, JSON.stringify(answer));
      for (const said of [`${home}/.local/opt/quenmar/7.0.0/`, `${home}/.local/bin/quenmar`, `${home}/.local/share/applications/${ID}.desktop`, 'Continue? [y/N]', 'Nothing was changed.']) {
        assert.ok(stdout.includes(said), `says ${said}: ${stdout}`);
      }
      assert.deepEqual(fs.readdirSync(home), [], 'nothing was written');
    }
    const { code, stdout } = await ask('y\n');
    assert.equal(code, 0, stdout);
    assert.match(stdout, /Installed Quenmar 7\.0\.0\./);
    assert.equal(fs.realpathSync(path.join(home, '.local/bin/quenmar')), path.join(home, '.local/opt/quenmar/7.0.0/bin/quenmar'));
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
