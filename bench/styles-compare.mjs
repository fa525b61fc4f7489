// Whether two builds of the page style it the same: the computed style of every element and of its
// ::before and ::after, in Chromium with the host stand-in and the demo back end, on the login
// page, its administrator dialog and every page of bench/pages.mjs. Prints the differences found
// (none is the expected outcome of a change that only moves code or rules between files).
//   node bench/styles-compare.mjs OLD_DIST [NEW_DIST]      (NEW_DIST defaults to web/dist)
import path from 'node:path';
import { startDemoBackend } from '../tests/desktop/harness.mjs';
import { backendControl, backendToken } from '../tests/desktop/bridge.mjs';
import { launchChromium } from '../web/e2e/browser.mjs';
import { DIST } from '../web/e2e/paths.mjs';
import { serveWithStandin } from './standin-server.mjs';
import { BACKEND_PORT, BUILT_ORIGIN } from './backend-port.mjs';
import { PAGES, PHONES, away, navigateAndTime } from './pages.mjs';

const [oldDist, newDist = DIST] = process.argv.slice(2).map((dir) => path.resolve(dir));
if (!oldDist) {
  console.error('usage: node bench/styles-compare.mjs OLD_DIST [NEW_DIST]');
  process.exit(2);
}
const SHELL = '[data-testid="main-layout"]';

// Runs in the page: each element of the body by its place in the tree, with its computed style and
// its pseudo-elements'. Animations are finished first, so a transition under way reads as its end;
// an endless one (a spinner) is read at its start.
function computedStyles() {
  for (const animation of document.getAnimations()) {
    try {
      animation.finish();
    } catch {
      animation.pause();
      animation.currentTime = 0;
    }
  }
  const out = {};
  const walk = (element, where) => {
    for (const pseudo of [null, '::before', '::after']) {
      const style = getComputedStyle(element, pseudo);
      if (pseudo !== null && (style.content === 'none' || style.content === 'normal')) continue;
      const props = {};
      for (let i = 0; i < style.length; i++) props[style[i]] = style.getPropertyValue(style[i]);
      out[`${where}${pseudo ?? ''}`] = props;
    }
    [...element.children].forEach((child, i) => walk(child, `${where}>${child.tagName.toLowerCase()}:${i}`));
  };
  walk(document.body, 'body');
  return out;
}

/** Each view of one build: name -> element -> property -> value. The back end's demo data start afresh. */
async function views(browser, dist) {
  const result = new Map();
  await backendControl(BUILT_ORIGIN, 'POST', '/__test/reset');
  const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 400))));
  // The login page and its dialog, without a stored token.
  {
    const served = await serveWithStandin(dist, { token: null, focused: true, minimized: false }, { http: 'page' });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      await page.goto(`${served.origin}/login`, { waitUntil: 'load' });
      await page.getByAltText('登录二维码').waitFor();
      await settle(page);
      result.set('/login', await page.evaluate(computedStyles));
      await page.getByRole('button', { name: '管理员' }).click();
      await page.getByPlaceholder('手机号').waitFor();
      await settle(page);
      result.set('/login, administrator dialog', await page.evaluate(computedStyles));
    } finally {
      await context.close();
      await served.close();
    }
  }
  for (const as of new Set(PAGES.map((p) => p.as))) {
    await backendControl(BUILT_ORIGIN, 'POST', '/__test/reset');
    const served = await serveWithStandin(dist, {
      token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }), focused: true, minimized: false,
    }, { http: 'page' });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      page.setDefaultTimeout(30_000);
      await page.goto(`${served.origin}/station-guide`, { waitUntil: 'load' });
      await page.waitForSelector(SHELL);
      for (const entry of PAGES.filter((p) => p.as === as)) {
        await away(page);
        await page.evaluate(navigateAndTime, { to: entry.path, ready: entry.ready, text: entry.text });
        await settle(page);
        result.set(entry.path, await page.evaluate(computedStyles));
        process.stderr.write(`${path.basename(path.dirname(dist))}/${path.basename(dist)} ${entry.path}\n`);
      }
    } finally {
      await context.close();
      await served.close();
    }
  }
  return result;
}

const backend = await startDemoBackend({ port: BACKEND_PORT });
let browser;
let differences = 0;
try {
  browser = await launchChromium();
  const before = await views(browser, oldDist);
  const after = await views(browser, newDist);
  for (const [name, old] of before) {
    const now = after.get(name) ?? {};
    const lines = [];
    for (const where of new Set([...Object.keys(old), ...Object.keys(now)])) {
      if (!(where in now) || !(where in old)) {
        lines.push(`  ${where}: only in the ${where in old ? 'old' : 'new'} build`);
        continue;
      }
      for (const prop of new Set([...Object.keys(old[where]), ...Object.keys(now[where])])) {
        if (old[where][prop] !== now[where][prop]) lines.push(`  ${where} ${prop}: ${old[where][prop]} -> ${now[where][prop]}`);
      }
    }
    differences += lines.length;
    console.log(`${name}: ${Object.keys(old).length} elements and pseudo-elements, ${lines.length} differences`);
    for (const line of lines.slice(0, 20)) console.log(line);
  }
  console.log(`${before.size} views, ${differences} differences in all`);
} finally {
  await browser?.close();
  await backend.stop();
}
process.exitCode = differences === 0 ? 0 : 1;
