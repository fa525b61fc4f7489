// The page's file downloads through the real host: a blob the application's page makes is
// saved without a dialog into the user's download folder, byte for byte and never over an
// existing file, under a plain name and never into the home folder itself; a download of
// anything else, or more than the page may start in a minute, is refused and leaves nothing
// behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop } from './harness.mjs';

const NAME = 'finance_export_20261215.csv';
// The finance export's shape: UTF-8 with the byte-order mark, CRLF lines.
const CSV = '\uFEFF日期,收入(元),订单数\r\n2026-12-15,1234.50,12\r\n2026-12-14,"1,000.00",9\r\n';

// Clicks an <a download> in the page; `href` null means a blob of `text` made by the page.
function clickDownload(page, { name, text = CSV, href = null }) {
  return page.evaluate(
    (name, text, href) => {
      const url = href ?? URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
      const a = document.createElement('a');
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      // Kept alive long enough for the host to read it, as the export does.
      if (!href) setTimeout(() => URL.revokeObjectURL(url), 60_000);
    },
    name,
    text,
    href,
  );
}

function filesUnder(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true }).map(String).sort();
}

withDesktop((desk) => {
  const start = async (options = {}) => {
    const host = await desk.launchHost(options);
    // Only the page itself matters here, not what the workbench shows.
    await host.page.waitForFunction(() => document.readyState === 'complete', { timeout: 30_000 });
    return { host, downloads: path.join(host.paths.home, 'Downloads') };
  };
  const logSince = (host, since) => host.logs.all.slice(since);

  test('a blob of the page is saved under its name in the download folder, a second one beside it', { timeout: 90_000 }, async () => {
    const { host, downloads } = await start();
    assert.equal(fs.existsSync(downloads), false, 'the folder is created by the first download');
    const first = path.join(downloads, NAME);
    const second = path.join(downloads, 'finance_export_20261215 (1).csv');

    await clickDownload(host.page, { name: NAME });
    await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar\\] 下载完成: ${first.replace(/[.()]/g, '\\$&')}$`));
    assert.deepEqual(fs.readFileSync(first), Buffer.from(CSV, 'utf8'));
    assert.ok(host.logs.all.some((l) => l.endsWith(`[INFO] [quenmar] 开始下载: ${first}`)));

    await clickDownload(host.page, { name: NAME, text: 'second' });
    await host.waitForLog(new RegExp(`下载完成: ${second.replace(/[.()]/g, '\\$&')}$`));
    assert.equal(fs.readFileSync(second, 'utf8'), 'second');
    assert.deepEqual(fs.readFileSync(first), Buffer.from(CSV, 'utf8'), 'the first file is not overwritten');
    assert.deepEqual(filesUnder(downloads), ['finance_export_20261215 (1).csv', NAME]);
  });

  test('a download that is not a blob of the page is refused; a name with a folder in it is saved under its base name', { timeout: 90_000 }, async () => {
    const { host, downloads } = await start();
    const refused = [
      { name: 'index.csv', href: '/index.html' },
      { name: 'data.csv', href: 'data:text/csv,a,b' },
    ];
    for (const c of refused) {
      const since = host.logs.all.length;
      await clickDownload(host.page, c);
      await host.waitForLog(/\[WARN\] \[quenmar\] 已拒绝下载 /, 15_000, { since });
      assert.ok(!logSince(host, since).some((l) => /开始下载/.test(l)), JSON.stringify(c));
    }

    // A path in the link's name: only its base name is used, inside the download folder.
    await clickDownload(host.page, { name: '../../escape.csv', text: 'x' });
    const saved = path.join(downloads, 'escape.csv');
    await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar\\] 下载完成: ${saved.replace(/[.()]/g, '\\$&')}$`));
    assert.deepEqual(filesUnder(downloads), ['escape.csv']);
    assert.deepEqual(filesUnder(host.paths.home), ['Downloads', 'Downloads/escape.csv']);
    assert.equal(fs.readFileSync(saved, 'utf8'), 'x');
  });

  test('with the download folder set to the home folder, page names land as plain names in ~/Downloads', { timeout: 90_000 }, async (t) => {
    const configHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-config-'));
    t.after(() => fs.rmSync(configHome, { recursive: true, force: true }));
    fs.writeFileSync(path.join(configHome, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/"\n');
    const { host, downloads } = await start({ configHome });
    const long = `${'长'.repeat(120)}.csv`;
    const cases = [
      { name: '.bash_login', saved: 'bash_login' },
      { name: '.bash_login', saved: 'bash_login (1)' },
      { name: '...profile', saved: 'profile' },
      // The log shows the page's name with its control characters spelt out, never raw.
      { name: 'a\u0007b\u001b[31m.csv', saved: 'a_b_[31m.csv', logged: '下载文件名 a\\u0007b\\u001b[31m.csv 不安全，已改为 a_b_[31m.csv' },
      // 65 characters of three bytes each and the extension: at most 200 bytes.
      { name: long, saved: `${'长'.repeat(65)}.csv` },
    ];
    for (const c of cases) {
      const saved = path.join(downloads, c.saved);
      const since = host.logs.all.length;
      await clickDownload(host.page, { name: c.name, text: c.saved });
      await host.waitForLog(/\[quenmar\] (下载完成|下载失败|已拒绝下载)/, 15_000, { since });
      const lines = host.logs.all.slice(since);
      assert.ok(lines.some((l) => l.endsWith(`[INFO] [quenmar] 下载完成: ${saved}`)), `${JSON.stringify(c.name)}:\n${lines.join('\n')}`);
      assert.equal(fs.readFileSync(saved, 'utf8'), c.saved);
      if (c.logged) assert.ok(lines.some((l) => l.endsWith(`[INFO] [quenmar] ${c.logged}`)), lines.join('\n'));
    }
    assert.deepEqual(fs.readdirSync(host.paths.home), ['Downloads']);
    assert.equal(fs.statSync(downloads).mode & 0o777, 0o700);
    assert.deepEqual(filesUnder(downloads), cases.map((c) => c.saved).sort());
  });

  test('a page may start 10 downloads a minute; the next is refused and writes nothing', { timeout: 90_000 }, async () => {
    const { host, downloads } = await start();
    for (let i = 0; i < 10; i++) {
      const since = host.logs.all.length;
      await clickDownload(host.page, { name: `n${i}.csv`, text: String(i) });
      await host.waitForLog(/\[INFO\] \[quenmar\] 下载完成: /, 15_000, { since });
      // Spaced as a user's clicks are: a click right on the heels of a finished download was
      // seen never to reach the host (the engine asks for no download at all).
      await delay(500);
    }
    const since = host.logs.all.length;
    await clickDownload(host.page, { name: 'n10.csv', text: '10' });
    await host.waitForLog(/\[WARN\] \[quenmar\] 已拒绝下载 blob:quenmar:\/\/localhost\/[-\w]+: 一分钟内最多开始 10 个下载$/, 15_000, { since });
    assert.equal(fs.existsSync(path.join(downloads, 'n10.csv')), false);
    assert.equal(filesUnder(downloads).length, 10);
  });
}, { backendPort: 0 });
