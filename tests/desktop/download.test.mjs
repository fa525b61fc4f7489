// The page's file downloads through the real host: a blob the application's page makes is
// saved without a dialog into the user's download folder, byte for byte and never over an
// existing file; a download of anything else is refused and leaves nothing behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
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
  const start = async () => {
    const host = await desk.launchHost();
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
}, { backendPort: 0 });
