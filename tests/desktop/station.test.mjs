// The station home through the real host: a logged-in start lands on it, the coverage map loads
// the demo back end's map vendor in its own frame (quenmar://map) under the frame's security
// policy and the host's HTTP allow-list, and the map opens full screen; the vendor's scripts in
// that frame reach nothing of the host's bridge. Needs a build configured for the demo map vendor
// (-DQUENMAR_MAP_SCRIPT_ORIGIN=http://127.0.0.1:8787, as the test command does).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { hostBinary, until as untilWithin, withDesktop } from './harness.mjs';
import { backendControl, hostCall, loggedInHost, screenshot } from './bridge.mjs';

const READY = '[data-testid="coverage-map"][data-status="ready"]';
const MAP_ORIGIN = 'http://127.0.0.1:8787';

function builtForDemoMap() {
  const cache = path.join(path.dirname(hostBinary()), 'CMakeCache.txt');
  try {
    return new RegExp(`^QUENMAR_MAP_SCRIPT_ORIGIN:STRING=${MAP_ORIGIN.replace(/\./g, '\\.')}$`, 'm').test(fs.readFileSync(cache, 'utf8'));
  } catch {
    return false;
  }
}

const until = (what, probe, timeout = 30_000) => untilWithin(what, timeout, probe, 100);
const REGION_LABELS = ['运营方', '湖畔二号站', '珞珈三号站', '东湖花园', '湖畔小区', '珞珈山庄'];
const FRAME_ORIGIN = 'quenmar://map';
const SKIP = builtForDemoMap() ? false : 'the host was not configured with -DQUENMAR_MAP_SCRIPT_ORIGIN=http://127.0.0.1:8787';

/** The coverage maps' frames of the page, the card's first. */
const mapFrames = (page) => page.frames().filter((frame) => frame.url().startsWith(`${FRAME_ORIGIN}/`));

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);

  test(
    'a logged-in start shows the station home with the coverage map of the demo vendor, also full screen',
    { timeout: 180_000, skip: SKIP },
    async () => {
      await control('POST', '/__test/reset');
      const { host, page } = await loggedInHost(desk);
      assert.equal(await page.evaluate(() => location.pathname), '/');

      await page.waitForSelector(READY, { timeout: 60_000 });
      // The final map, drawn once the region's stations and communities arrived.
      await until('the region map at the vendor', async () => {
        const { calls } = await control('GET', '/__test/map');
        const maps = calls.filter((c) => c.type === 'Map').map((m) => m.id);
        return maps.some((id) => {
          const labels = calls.filter((c) => c.type === 'Label' && c.options.map.map === id).map((c) => c.options.content);
          return JSON.stringify(labels) === JSON.stringify(REGION_LABELS);
        });
      });
      const [frame] = mapFrames(page);
      assert.ok(frame, 'the map has its frame');
      await frame.waitForFunction(() => document.querySelectorAll('[data-demo-label]').length === 6, { timeout: 15_000 });
      const { calls } = await control('GET', '/__test/map');
      assert.equal(calls.filter((c) => c.type === 'script').length, 1, 'the main script ran once');
      assert.deepEqual(
        await frame.evaluate(() => [location.origin, document.write === Document.prototype.write, document.querySelectorAll('#tmap-v2-sdk').length]),
        [FRAME_ORIGIN, true, 1],
      );
      // Nothing of the vendor in the app's own document, which cannot look into the frame.
      assert.deepEqual(
        await page.evaluate(() => [typeof window.qq, document.querySelector('[data-testid="coverage-map"] iframe').contentDocument]),
        ['undefined', null],
      );
      await page.waitForFunction(() => document.body.innerText.includes('¥8,230.50'), { timeout: 15_000 });
      await screenshot(page, 'desktop-station-home');

      await page.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === '全屏').click());
      await page.waitForFunction((ready) => document.querySelectorAll(ready).length === 2, { timeout: 30_000 }, READY);
      assert.equal(mapFrames(page).length, 2, 'the full-screen map has a frame of its own');
      await screenshot(page, 'desktop-station-home-fullscreen');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[aria-label="覆盖地图全屏"]'), { timeout: 10_000 });

      // The frame's policy admits the vendor's scripts, the app's admits the frame, and nothing
      // inline runs. (A meta policy always notes that it cannot carry frame-ancestors.)
      const refused = host.logs.console.filter(
        (line) => /Refused to|Content Security Policy|地图加载失败/.test(line) && !/'frame-ancestors' is ignored/.test(line),
      );
      assert.deepEqual(refused, []);
    },
  );

  test(
    "the vendor's scripts in the map's frame ask the bridge for the session token and get no answer; the map draws",
    { timeout: 180_000, skip: SKIP },
    async () => {
      await control('POST', '/__test/reset');
      await control('POST', '/__test/map', { probeBridge: true });
      const { host, page, token } = await loggedInHost(desk);
      await page.waitForSelector(READY, { timeout: 60_000 });
      const [frame] = mapFrames(page);
      await frame.waitForFunction(() => document.querySelectorAll('[data-demo-label]').length === 6, { timeout: 30_000 });

      const probes = await until("the vendor's report", async () => {
        const { probes } = await control('GET', '/__test/map');
        return probes.length > 0 ? probes : null;
      });
      // Neither the channel nor the relay's answer reached it, and the app's document, where the
      // relay listens, was out of its reach.
      assert.deepEqual(probes, [{ origin: FRAME_ORIGIN, qt: 'undefined', channel: 'undefined', top: 'blocked', heard: [] }]);

      // Anything else run in the frame's document fares the same; the app's document still calls.
      assert.deepEqual(await hostCall(frame, 'get_token', {}, { timeout: 2_000 }), { timedOut: true });
      assert.deepEqual(await hostCall(page, 'get_token'), { ok: true, value: token });
      assert.ok(!host.logs.all.some((line) => line.includes(token)), 'the token never appears in a log line');
    },
  );
});
