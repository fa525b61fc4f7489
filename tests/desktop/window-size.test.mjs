// The first window on a 2560 x 1600 screen at a scale of 2: within the area a panel leaves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withDesktop } from './harness.mjs';
import { appReady } from './bridge.mjs';
import { windowsNamed, x } from './x11-window.mjs';

// What a desktop's panel sets on the root window: the work area, in device pixels.
async function setWorkArea(display, [left, top, width, height]) {
  await x(display, 'xprop', ['-root', '-f', '_NET_SUPPORTED', '32a', '-set', '_NET_SUPPORTED', '_NET_WORKAREA']);
  await x(display, 'xprop', ['-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA', `${left}, ${top}, ${width}, ${height}`]);
}

async function mainWindowGeometry(display) {
  for (const id of await windowsNamed(display, 'Quenmar')) {
    const out = await x(display, 'xdotool', ['getwindowgeometry', id]);
    const pos = /Position: (\d+),(\d+)/.exec(out);
    const size = /Geometry: (\d+)x(\d+)/.exec(out);
    if (pos && size && Number(size[1]) > 1) return { x: +pos[1], y: +pos[2], width: +size[1], height: +size[2] };
  }
  return null;
}

withDesktop((desk) => {
  test('at scale 2 under a 64-pixel top bar the window is as wide as configured and no taller than the area', { timeout: 90_000 }, async () => {
    await setWorkArea(desk.display, [0, 64, 2560, 1536]);
    const host = await desk.launchHost({ env: { QT_SCALE_FACTOR: '2' } });
    await appReady(host.page);
    // The page's size is the window's, in device-independent pixels.
    assert.deepEqual(await host.page.evaluate(() => ({ width: innerWidth, height: innerHeight })), { width: 1280, height: 768 });
    const g = await mainWindowGeometry(desk.display);
    assert.ok(g, 'the main window is on the screen');
    assert.ok(g.y >= 64 && g.y + g.height <= 1600, `${JSON.stringify(g)} within the work area`);
  });
}, { name: 'window size', keyring: false, backendPort: 0, screen: '2560x1600x24' });
