// @ts-check
// The walk's rig: one logged-in window per role, pages visited by in-app navigation from a page
// that asks the back end nothing, the back end's misbehaving mode set for the page's own
// endpoints, and what the visit left: the error boundary, console errors that are not the page's
// own logged failures, repeated requests, a path built from an id the page did not have, and
// whether the page works again afterwards. The answers a window asks for as it starts (the
// session, the roles) are walked by starting a new window of the role with them changed.
import { PHONES, startPagesRig } from './pages-rig.mjs';
import { setMapVendor } from './mapvendor.mjs';
import { readdirSync } from 'node:fs';
import { DIST } from './paths.mjs';

// A placeholder page: it asks the back end nothing, so a visit starts from quiet.
export const NEUTRAL = '/finance';
const BOUNDARY_TEXT = '页面遇到错误';
const FORBIDDEN_TEXT = '无访问权限';
// A path segment made of an id that was not there: the row's link was built without one.
const STRAY_SEGMENT = /\/(undefined|null|NaN|%5Bobject%20Object%5D)(\/|$)/;

/** The page each role's workbench starts on, as its menu's first view. */
export const HOMES = {
  station: '/',
  community: '/community/dashboard',
  region: '/region-dashboard',
  admin: '/admin/regions',
};
const MINI_BOUNDARY = /渲染失败:/;
// The page's own logged failures carry their tag first ("[StationHome] 加载失败: ..."); the
// boundaries' reports are not among them.
const OWN_LOG = /^console\.error: \[(?!ErrorBoundary\]|MiniEB:)[^\]\s]+\]/;
const RETRY = /^(重试|重新加载|刷新|刷新重试|重新获取)$/;
const LOADING = /^(加载中|正在加载)/;
const SETTLE_QUIET_MS = 300;
const SETTLE_MAX_MS = 8000;
const RECOVER_MS = 10_000;

const sleep = (/** @type {number} */ ms) => new Promise((r) => setTimeout(r, ms));

/**
 * @typedef {{ method: string, path: string, mode: string, field?: string, mutation?: string, gone?: string, delayMs?: number }} Applied
 * @typedef {{ boundary: string | null, consoleErrors: string[], repeated: string[], brokenAfter: string | null, applied: Applied[], action: string, strayPath: string | null }} Outcome
 * @typedef {{ boundary: string | null, forbidden: boolean, menu: string[], where: string, lines: string[], consoleErrors: string[], applied: Applied[] }} Start
 * @typedef {{ endpoints: string[], lines: string[], counts: Map<string, number> }} Baseline
 * @typedef {{ role: keyof typeof PHONES, path: string, action?: ((page: import('playwright-core').Page) => Promise<string>) | null, ready?: string }} PageCase
 */

export async function startWalkRig() {
  const rig = await startPagesRig();
  await setMapVendor(rig.backend.origin);

  /** @param {unknown} setting */
  const misbehave = (setting) => rig.control('POST', '/__test/misbehave', setting);
  const journalAll = async () => /** @type {any[]} */ (await rig.control('GET', '/__test/journal'));

  /** Waits until the back end has heard nothing new for a while (or a cap is reached). */
  async function settle(/** @type {number} */ atLeastMs = 0) {
    const start = Date.now();
    let count = -1;
    let quietSince = Date.now();
    for (;;) {
      const n = (await journalAll()).length;
      if (n !== count) {
        count = n;
        quietSince = Date.now();
      }
      const now = Date.now();
      if ((now - start >= atLeastMs && now - quietSince >= SETTLE_QUIET_MS) || now - start >= SETTLE_MAX_MS + atLeastMs)
        return;
      await sleep(120);
    }
  }

  /** @type {Map<string, { page: import('playwright-core').Page, problems: () => Promise<string[]>, close: () => Promise<void>, shell: Set<string> }>} */
  const sessions = new Map();

  /** The role's window, opened on the quiet page; what its shell asks on its own is noted. */
  async function session(/** @type {keyof typeof PHONES} */ role) {
    const known = sessions.get(role);
    if (known) return known;
    const { context, page, problems } = await rig.openAs(PHONES[role], NEUTRAL, {
      mapVendor: true,
      context: { viewport: { width: 1280, height: 860 } },
    });
    // Every page's code loaded once: a page visited later renders and asks at once, even on a busy
    // machine, so what it asks is not mistaken for nothing.
    const chunks = readdirSync(`${DIST}/assets`).filter((f) => f.endsWith('Page') || /Page-[\w-]+\.js$/.test(f));
    await page.evaluate(
      (urls) => Promise.all(urls.map((u) => import(u).catch(() => undefined))),
      chunks.map((f) => `/assets/${f}`),
    );
    await sleep(1500);
    await settle();
    const shell = new Set((await journalAll()).map((e) => `${e.method} ${e.path}`));
    const s = { page, problems, close: () => context.close(), shell };
    sessions.set(role, s);
    return s;
  }

  const content = (/** @type {import('playwright-core').Page} */ page) => page.locator('.ant-layout-content').first();

  /** The lines of text the page shows, for telling later whether it shows its content again. */
  async function lines(/** @type {import('playwright-core').Page} */ page) {
    const text = await content(page)
      .innerText({ timeout: 2000 })
      .catch(() => '');
    // A loading text is not content: a baseline read on a busy machine may still show one.
    return [
      ...new Set(
        text
          .split('\n')
          .map((l) => l.trim())
          .filter((l) => l.length >= 2 && l.length <= 40 && !LOADING.test(l)),
      ),
    ];
  }

  /** The page's lines once it no longer shows a loading text (or after a few seconds). */
  async function loadedLines(/** @type {import('playwright-core').Page} */ page) {
    const end = Date.now() + 5000;
    for (;;) {
      const text = await content(page)
        .innerText({ timeout: 2000 })
        .catch(() => '');
      if (!text.split('\n').some((l) => LOADING.test(l.trim())) || Date.now() > end) return lines(page);
      await sleep(200);
    }
  }

  async function boundaryShown(/** @type {import('playwright-core').Page} */ page) {
    if (await page.getByText(BOUNDARY_TEXT, { exact: true }).count()) {
      const sub = await page
        .locator('.ant-result-subtitle')
        .first()
        .textContent({ timeout: 1000 })
        .catch(() => '');
      return `error boundary: ${sub}`;
    }
    const mini = page.getByRole('alert').filter({ hasText: MINI_BOUNDARY });
    if (await mini.count()) return `widget boundary: ${await mini.first().textContent()}`;
    return null;
  }

  /**
   * Visits `pageCase` with the back end in `setting` for the page's endpoints (null: as it should).
   * @param {PageCase} pageCase @param {Record<string, unknown> | null} setting
   * @param {Baseline | null} baseline
   * @returns {Promise<Outcome & Partial<Baseline>>}
   */
  async function visit(pageCase, setting, baseline) {
    const s = await session(pageCase.role);
    const { page } = s;
    await rig.go(page, NEUTRAL);
    // What the last page asked before it was left is not the shell's.
    await rig.control('DELETE', '/__test/journal');
    await settle();
    // Whatever is asked while the quiet page shows is the shell's own polling.
    for (const e of await journalAll()) if (e.path.startsWith('/api/')) s.shell.add(`${e.method} ${e.path}`);
    const seen = (await s.problems()).length;
    await rig.control('DELETE', '/__test/journal');
    if (setting && baseline) {
      const paths = [...new Set(baseline.endpoints.map((e) => e.split(' ')[1]))];
      await misbehave({ ...setting, paths });
    }
    await rig.go(page, pageCase.path);
    // The baseline waits longer: what it hears is all the walk will change.
    await settle(setting?.mode === 'slow' ? Number(setting.delayMs ?? 2000) + 300 : setting ? 300 : 800);
    if (setting && baseline) {
      // On a busy machine the page may ask later than the quiet spell: wait for a changed answer to go out.
      for (const end = Date.now() + 3000; Date.now() < end; await sleep(150)) {
        if ((await journalAll()).some((e) => e.misbehaved)) break;
      }
      await settle(300);
    }

    /** @type {string[]} */
    const repeated = [];
    if (setting?.mode === 'slow' && baseline) {
      // Only the answers that were held: the shell's own polls may come again meanwhile.
      const counts = countOf((await journalAll()).filter((e) => e.misbehaved));
      for (const [endpoint, n] of counts) {
        const before = baseline.counts.get(endpoint);
        if (before !== undefined && n > before) repeated.push(`${endpoint} asked ${n} times (as it should: ${before})`);
      }
    }
    const before = setting ? [] : await loadedLines(page);
    let action = 'none';
    if (pageCase.action) {
      action = await pageCase.action(page).catch((/** @type {Error} */ e) => `failed: ${e.message.split('\n')[0]}`);
      await settle(setting?.mode === 'slow' ? Number(setting.delayMs ?? 2000) + 300 : 300);
    }
    const landed = new URL(page.url()).pathname;
    const strayPath = STRAY_SEGMENT.test(landed) ? `opened ${landed}` : null;
    const entries = await journalAll();
    /** @type {Applied[]} */
    const applied = entries.filter((e) => e.misbehaved).map((e) => e.misbehaved);
    const boundary = await boundaryShown(page);
    const consoleErrors = (await s.problems()).slice(seen).filter((p) => !OWN_LOG.test(p));

    if (!setting) {
      const endpoints = [
        ...new Set(entries.filter((e) => e.path.startsWith('/api/v3/')).map((e) => `${e.method} ${e.path}`)),
      ].filter((e) => !s.shell.has(e));
      return {
        boundary,
        consoleErrors,
        repeated,
        brokenAfter: null,
        applied,
        action,
        strayPath,
        endpoints,
        lines: before,
        counts: countOf(entries),
      };
    }

    // The back end answers properly again: does the page?
    await misbehave({ mode: 'off' });
    const brokenAfter = await recovered(page, pageCase, baseline?.lines ?? []);
    return { boundary, consoleErrors, repeated, brokenAfter, applied, action, strayPath };
  }

  /** The page as it should be: its endpoints (beside the shell's), its text before the action, its requests. */
  async function learn(/** @type {PageCase} */ pageCase) {
    const { endpoints = [], lines = [], counts = new Map(), ...outcome } = await visit(pageCase, null, null);
    return { ...outcome, endpoints, lines, counts };
  }

  /** Null when the page shows its content again (after the user's retry, or coming back to it); else what is wrong. */
  async function recovered(
    /** @type {import('playwright-core').Page} */ page,
    /** @type {PageCase} */ pageCase,
    /** @type {string[]} */ expected,
  ) {
    const boundaryRetry = page.getByRole('button', { name: '刷新重试' });
    if (await boundaryRetry.count()) await boundaryRetry.first().click();
    const retry = content(page).getByRole('button', { name: RETRY });
    if (await retry.count()) {
      await retry
        .first()
        .click()
        .catch(() => {});
    } else {
      await rig.go(page, NEUTRAL);
      await settle();
      await rig.go(page, pageCase.path);
    }
    const end = Date.now() + RECOVER_MS;
    let missing = expected;
    for (;;) {
      await settle(300);
      const boundary = await boundaryShown(page);
      const now = new Set(await lines(page));
      missing = expected.filter((l) => !now.has(l));
      if (
        !boundary &&
        (pageCase.ready ? await page.getByText(pageCase.ready).count() : missing.length <= expected.length * 0.3)
      )
        return null;
      if (Date.now() > end)
        return (
          boundary ??
          `content not back: missing ${missing
            .slice(0, 5)
            .map((l) => JSON.stringify(l))
            .join(', ')}`
        );
      await sleep(300);
    }
  }

  /**
   * A new window of `role` started on its home page with the back end in `setting` (null: as it
   * should) for `paths`, the answers the start asks for: what the workbench shows once it settled.
   * @param {keyof typeof PHONES} role @param {Record<string, unknown> | null} setting @param {string[]} paths
   * @returns {Promise<Start>}
   */
  async function start(role, setting, paths) {
    const token = await rig.tokenFor(PHONES[role]);
    await rig.control('DELETE', '/__test/journal');
    if (setting) await misbehave({ ...setting, paths });
    const { context, page, problems } = await rig.open(token, HOMES[role], {
      mapVendor: true,
      layout: false,
      context: { viewport: { width: 1280, height: 860 } },
    });
    try {
      // The start is over when the workbench, the error boundary or the refusal shows.
      const shown = page
        .getByTestId('main-layout')
        .or(page.getByText(BOUNDARY_TEXT, { exact: true }))
        .or(page.getByText(FORBIDDEN_TEXT, { exact: true }));
      await shown
        .first()
        .waitFor({ timeout: 15_000 })
        .catch(() => {});
      await settle(800);
      const lines = await loadedLines(page);
      const applied = (await journalAll()).filter((e) => e.misbehaved).map((e) => e.misbehaved);
      return {
        boundary: await boundaryShown(page),
        forbidden: (await page.getByText(FORBIDDEN_TEXT, { exact: true }).count()) > 0,
        // The sider is folded: the entries' texts are there, not shown; their counters are left out.
        menu: (await page.getByTestId('main-layout').locator('.ant-menu-item').allTextContents()).map((t) =>
          t.replace(/[\d\s]+/g, ''),
        ),
        where: new URL(page.url()).pathname,
        lines,
        consoleErrors: (await problems()).filter((p) => !OWN_LOG.test(p)),
        applied,
      };
    } finally {
      if (setting) await misbehave({ mode: 'off' });
      await context.close();
    }
  }

  async function close() {
    await misbehave({ mode: 'off' }).catch(() => {});
    for (const s of sessions.values()) await s.close().catch(() => {});
    await rig.close();
  }

  return { rig, learn, visit, start, misbehave, close };
}

/** @param {any[]} entries */
function countOf(entries) {
  /** @type {Map<string, number>} */
  const counts = new Map();
  for (const e of entries) {
    if (!e.path.startsWith('/api/v3/') || e.method !== 'GET') continue;
    const key = `${e.method} ${e.path}?${new URLSearchParams(e.query).toString()}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}
