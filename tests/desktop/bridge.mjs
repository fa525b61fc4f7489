// Calls the host's bridge from inside the page exactly as the page's own bridge module does:
// a request event on the document, answered by a reply event. Ids start far above the page's.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export async function hostCall(frameOrPage, cmd, args = {}, { timeout = 5_000 } = {}) {
  return frameOrPage.evaluate(
    (cmd, args, timeout) =>
      new Promise((resolve) => {
        const id = 2_000_000_000 + Math.floor(Math.random() * 1_000_000);
        const timer = setTimeout(() => {
          document.removeEventListener('quenmar-ipc-reply', onReply);
          resolve({ timedOut: true });
        }, timeout);
        function onReply(e) {
          const msg = JSON.parse(e.detail);
          if (msg.id !== id) return;
          clearTimeout(timer);
          document.removeEventListener('quenmar-ipc-reply', onReply);
          resolve(msg.ok ? { ok: true, value: msg.value ?? null } : { ok: false, error: msg.error });
        }
        document.addEventListener('quenmar-ipc-reply', onReply);
        document.dispatchEvent(
          new CustomEvent('quenmar-ipc', { detail: JSON.stringify({ id, cmd, args }) }),
        );
      }),
    cmd,
    args,
    timeout,
  );
}

// The workbench has rendered past its restoring screen: the login page or the shell.
export const APP_READY = '[data-testid="login-page"], [data-testid="main-layout"]';

export async function appReady(page, { timeout = 30_000 } = {}) {
  await page.waitForSelector(APP_READY, { timeout });
}

// A token for a seeded user from the demo back end, the way the phone approves a QR login
// (the approval defaults to the station master; `phone` picks another seeded user).
export async function backendToken(origin, { phone } = {}) {
  const json = async (url, init) => {
    const r = await fetch(url, init);
    if (!r.ok) throw new Error(`${init?.method ?? 'GET'} ${url}: ${r.status}`);
    return r.json();
  };
  const post = (p, body) => json(`${origin}${p}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const start = await post('/api/v3/auth/desktop-login/start', {});
  const { sessionId, pollKey } = start.data;
  await post('/__test/qr/approve', phone ? { sessionId, phone } : { sessionId });
  const status = await json(`${origin}/api/v3/auth/desktop-login/status?sessionId=${encodeURIComponent(sessionId)}&pollKey=${encodeURIComponent(pollKey)}`);
  if (typeof status.data?.token !== 'string') throw new Error(`no token in ${JSON.stringify(status)}`);
  return status.data.token;
}

// Calls a control or endpoint of the demo back end; resolves with the reply's `data`.
export async function backendControl(origin, method, p, body) {
  const r = await fetch(`${origin}${p}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await r.json().catch(() => null);
  if (!r.ok) throw new Error(`${method} ${p}: ${r.status} ${JSON.stringify(json)}`);
  return json?.data ?? json;
}

// The workbench's shell, shown once a user is logged in.
export const SHELL = '[data-testid="main-layout"]';

// A host of `desk` logged in as a seeded user (the station master unless `phone` names
// another): the token stored through the host, then the page reloaded into the shell.
export async function loggedInHost(desk, { phone, env } = {}) {
  const host = await desk.launchHost(env ? { env } : undefined);
  await appReady(host.page);
  const token = await backendToken(desk.origin, { phone });
  const stored = await hostCall(host.page, 'set_token', { token });
  if (stored.ok !== true || stored.value !== null) throw new Error(`set_token answered ${JSON.stringify(stored)}`);
  await host.page.reload({ waitUntil: 'load' });
  await host.page.waitForSelector(SHELL, { timeout: 30_000 });
  return { host, page: host.page, token };
}

// A navigation inside the page, the way its router links go.
export const go = (page, to) =>
  page.evaluate((p) => {
    history.pushState(null, '', p);
    dispatchEvent(new PopStateEvent('popstate'));
  }, to);

const leafText = (page, text, exact, timeout) =>
  page.waitForFunction(
    (t, whole) =>
      [...document.querySelectorAll('body *')].some(
        (n) => n.childElementCount === 0 && (whole ? n.textContent?.trim() === t : n.textContent?.includes(t)),
      ),
    { timeout },
    text,
    exact,
  );

/** Waits for an element whose own text is exactly `text`. */
export const textShown = (page, text, timeout = 20_000) => leafText(page, text, true, timeout);

/** Waits for an element whose own text contains `text`. */
export const textIn = (page, text, timeout = 20_000) => leafText(page, text, false, timeout);

const ARTEFACTS = process.env.QUENMAR_TEST_ARTIFACTS ?? fileURLToPath(new URL('../../build/test-artifacts', import.meta.url));

/** Pictures taken until two in a row are alike (a canvas chart still drawing differs), at most about 2 s. */
export async function stillPicture(take, { tries = 20 } = {}) {
  let last = Buffer.from(await take());
  for (let i = 1; i < tries; i++) {
    const next = Buffer.from(await take());
    if (next.equals(last)) return next;
    last = next;
  }
  return last;
}

/** The window's inner size, as the program's configuration sets it. */
export const WINDOW = { width: 1280, height: 800 };

/**
 * Saves the page as its user sees it in the window, once it has settled: its data arrived (no
 * spinner, skeleton or loading map left) and every movement ran to its end, the charts' drawing
 * too (two pictures in a row alike). Toasts of earlier steps and the text caret are left out of
 * the picture. A window of another size is a fault of the test.
 */
export async function screenshot(page, name, { timeout = 15_000 } = {}) {
  const size = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
  if (size.width !== WINDOW.width || size.height !== WINDOW.height) {
    throw new Error(`the window is ${size.width} x ${size.height} for the screenshot ${name}`);
  }
  const hidden = await page.addStyleTag({ content: '.ant-message { display: none !important; } * { caret-color: transparent !important; }' });
  try {
    await page.waitForFunction(
      () =>
        document.querySelector('.ant-spin-spinning, .ant-skeleton-active, [data-status="loading"]') === null &&
        !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity),
      { timeout, polling: 50 },
    );
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    fs.writeFileSync(path.join(ARTEFACTS, `${name}.png`), await stillPicture(() => page.screenshot()));
  } finally {
    await hidden.evaluate((style) => style.remove());
  }
}
