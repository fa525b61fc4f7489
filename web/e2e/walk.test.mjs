// @ts-check
// Every page of every role against a back end that misbehaves: answers of the wrong shape (one
// field of each answer changed, chosen by the seed), slow answers, and a back end that is gone.
// For each page and mode: the error boundary must not show, no console error may appear beyond
// the page's own logged failures, a slow answer must not be asked for twice, a link must not be
// built from an id the row did not have, and the page must work again once the back end answers
// properly. Beside the seeded runs, the changes that once brought a page down (KNOWN_FAULTS) are
// walked every time, and so are those that once brought the workbench down as it started
// (KNOWN_START_FAULTS: the window then starts with the changed answer and must show its role's
// home page with the menu, not the error boundary nor the refusal).
//   QUENMAR_WALK_SEED=N     the first seed (default 1); run r of a page uses seed N+r
//   QUENMAR_WALK_RUNS=N     wrong-shape runs per page (default 1); more runs cover more fields
//   QUENMAR_WALK_PAGES=a,b  only these paths (as in the table below; "start" for the starts)
//   QUENMAR_WALK_MODES=...  only these of shape, slow, gone
//   QUENMAR_WALK_FIELD=f    only this field of an answer ("data.list[0].name"); QUENMAR_WALK_MUTATION=m only this change
//   QUENMAR_WALK_WORKERS=N  windows walking at once, each with its own back end (default 3)
//   QUENMAR_WALK_STRICT=0   print the failures but pass (default: the test fails on any)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HOMES, startWalkRig } from './walkrig.mjs';

const env = process.env;
const SEED = Number(env.QUENMAR_WALK_SEED ?? 1);
const RUNS = Number(env.QUENMAR_WALK_RUNS ?? 1);
const ONLY = env.QUENMAR_WALK_PAGES ? env.QUENMAR_WALK_PAGES.split(',').map((p) => p.trim()) : null;
const MODES = env.QUENMAR_WALK_MODES
  ? env.QUENMAR_WALK_MODES.split(',').map((m) => m.trim())
  : ['shape', 'slow', 'gone'];
const FIELD = env.QUENMAR_WALK_FIELD || undefined;
const MUTATION = env.QUENMAR_WALK_MUTATION || undefined;
const WORKERS = Math.max(1, Number(env.QUENMAR_WALK_WORKERS ?? 3));
const STRICT = !/^(0|off|false|no)$/i.test(env.QUENMAR_WALK_STRICT ?? '1');
const SLOW_MS = 2000;
const REPO_ROOT = fileURLToPath(new URL('../..', import.meta.url));
const ARTEFACTS = env.QUENMAR_TEST_ARTIFACTS ?? path.join(REPO_ROOT, 'build', 'test-artifacts');

/** @typedef {import('playwright-core').Page} Page */
/** @typedef {import('./walkrig.mjs').PageCase} PageCase */

const content = (/** @type {Page} */ page) => page.locator('.ant-layout-content').first();

/** Clicks the first of the page's tabs that is not the open one. */
async function otherTab(/** @type {Page} */ page) {
  const tab = content(page).locator('.ant-tabs-tab:not(.ant-tabs-tab-active)').first();
  if (!(await tab.count())) return 'no tab';
  const name = (await tab.textContent())?.trim();
  await tab.click({ timeout: 3000 });
  return `tab ${name}`;
}

/** Opens the page's tab named `name`. */
const tab = (/** @type {string} */ name) => async (/** @type {Page} */ page) => {
  await content(page).getByRole('tab', { name }).click({ timeout: 3000 });
  return `tab ${name}`;
};

/** Opens the first of the audit cards' ingredient lists. */
async function ingredientList(/** @type {Page} */ page) {
  const link = content(page)
    .getByText(/^配料清单/)
    .first();
  if (!(await link.count())) return 'no ingredient list';
  await link.click({ timeout: 3000 });
  return 'ingredient list opened';
}

/** Opens the page's tab named `name` and there the first row, as its user opens an order. */
const firstRowOf = (/** @type {string} */ name) => async (/** @type {Page} */ page) => {
  await tab(name)(page);
  // The tabs opened before stay mounted, hidden: the open tab's rows are the ones shown.
  const row = content(page).locator('[data-testid="hub-row"]:visible').first();
  await row.waitFor({ timeout: 5000 });
  await row.click({ timeout: 3000 });
  return `tab ${name}, first row opened`;
};

/** Types into the page's first search box and submits it. */
async function search(/** @type {Page} */ page) {
  const box = content(page)
    .locator('input[type="search"], .ant-input-search input, input[placeholder*="搜索"]')
    .first();
  if (!(await box.count())) return 'no search box';
  await box.fill('东湖', { timeout: 3000 });
  await box.press('Enter');
  return 'search 东湖';
}

const ALL_PAGES = /** @type {PageCase[]} */ ([
  { role: 'station', path: '/', action: null },
  { role: 'station', path: '/orders', action: tab('家政服务订单') },
  { role: 'station', path: '/orders/1029', action: null },
  { role: 'station', path: '/entrust/7009', action: ingredientList },
  { role: 'station', path: '/notifications', action: otherTab },
  { role: 'station', path: '/covered-communities', action: search },
  { role: 'station', path: '/station-guide', action: null },
  { role: 'station', path: '/settings', action: null },
  { role: 'station', path: '/profile', action: null },
  { role: 'station', path: '/chat', action: null },
  { role: 'station', path: '/chat/3001', action: null },
  { role: 'region', path: '/region-dashboard', action: null },
  { role: 'region', path: '/station-approval', action: otherTab },
  { role: 'region', path: '/covered-communities', action: search },
  { role: 'community', path: '/community/dashboard', action: null },
  { role: 'community', path: '/community/members', action: search },
  { role: 'community', path: '/community/review', action: otherTab },
  { role: 'community', path: '/community/settings', action: null },
  ...[
    ['/admin/regions', search],
    ['/admin/regions/1', null],
    ['/admin/users', search],
    ['/admin/community-access', search],
    ['/admin/orders', search],
    ['/admin/settlements', otherTab],
    ['/admin/finance-dashboard', otherTab],
    ['/admin/config', null],
    ['/admin/finance', null],
    ['/admin/flags', null],
    ['/admin/rules', null],
    ['/admin/global', null],
    ['/admin/logs', search],
    ['/admin/home-decoration', null],
    ['/admin/recommend-tags', null],
    ['/admin/legal-config', null],
    ['/admin/help-center', null],
    ['/admin/entry-config', null],
    ['/admin/contact-config', null],
  ].map(([path, action]) => /** @type {PageCase} */ ({ role: 'admin', path, action })),
]);
const chosen = (/** @type {{ role: string, path: string }} */ p) =>
  ONLY === null || ONLY.includes(p.path) || ONLY.includes(`${p.role}:${p.path}`);
const PAGES = ALL_PAGES.filter(chosen);

/**
 * Changes that once brought a page down, each walked every time beside the seeded runs: the
 * page, the endpoint (its path ends so; the page's own ids vary by role), the field, the change
 * (`value`: the field takes `value`), and the action when the page's own does not meet the fault.
 * A row may name `answers` the back end gives instead of its own for the whole of the row's
 * visits (`data` of the answer to `path`), where the page asks for the endpoint only in a state
 * the demo world is not in.
 * @typedef {{ role: string, path: string, endpoint: string, field: string, mutation: string, value?: unknown, action?: PageCase['action'], answers?: { path: string, data: unknown }[] }} KnownFault
 */
const KNOWN_FAULTS = /** @type {KnownFault[]} */ ([
  // The station's own communities are asked for only outside a region: the demo station's grids
  // answer without purchases here, so it lies in none.
  {
    role: 'station',
    path: '/',
    endpoint: '/community-overview',
    field: 'data.communities',
    mutation: 'object',
    answers: [{ path: '/api/v3/grids/mine', data: [] }],
  },
  { role: 'station', path: '/', endpoint: '/grid/revenue/summary', field: 'data.trend[0]', mutation: 'null' },
  {
    role: 'station',
    path: '/entrust/7009',
    endpoint: '/ingredient-audits',
    field: 'data.items[0].recheck.diffJson.changes',
    mutation: 'object',
  },
  {
    role: 'station',
    path: '/entrust/7009',
    endpoint: '/ingredient-audits',
    field: 'data.items[0].card.ingredients',
    mutation: 'object',
  },
  {
    role: 'station',
    path: '/entrust/7009',
    endpoint: '/ingredient-audits',
    field: 'data.items[0].status',
    mutation: 'null',
  },
  { role: 'station', path: '/covered-communities', endpoint: '/community-stats', field: 'data[0]', mutation: 'null' },
  { role: 'station', path: '/covered-communities', endpoint: '/applications', field: 'data[0]', mutation: 'null' },
  {
    role: 'station',
    path: '/orders',
    endpoint: '/station/orders',
    field: 'data.items[0].id',
    mutation: 'missing',
    action: firstRowOf('家政服务订单'),
  },
  // A text of a row as an object, which no change of a text makes: the value is named.
  {
    role: 'admin',
    path: '/admin/users',
    endpoint: '/admin/user-list',
    field: 'data.items[0].displayStatus',
    mutation: 'value',
    value: { text: '正常' },
  },
  { role: 'admin', path: '/admin/orders', endpoint: '/admin/orders', field: 'data.items[0]', mutation: 'null' },
  {
    role: 'admin',
    path: '/admin/settlements',
    endpoint: '/admin/settlement-audits',
    field: 'data.items[0]',
    mutation: 'null',
  },
  {
    role: 'admin',
    path: '/admin/config',
    endpoint: '/config-center/editor',
    field: 'data.currentVersion',
    mutation: 'value',
    value: { label: 'v1.2' },
  },
]).filter(
  (k) =>
    chosen(k) &&
    MODES.includes('shape') &&
    (FIELD === undefined || FIELD === k.field) &&
    (MUTATION === undefined || MUTATION === k.mutation),
);

/**
 * Changes of the answers a window asks for as it starts that once brought the workbench down:
 * the role, the endpoint, the field, the change.
 * @typedef {{ role: keyof typeof HOMES, endpoint: string, field: string, mutation: string, value?: unknown }} KnownStartFault
 */
const KNOWN_START_FAULTS = /** @type {KnownStartFault[]} */ ([
  // No change of a text makes an object of it: the value is named.
  {
    role: 'station',
    endpoint: '/api/v3/session',
    field: 'data.user.nickname',
    mutation: 'value',
    value: { text: '张站长' },
  },
  // The roles as records and as an object around the list, beside the list of names.
  {
    role: 'station',
    endpoint: '/api/v3/auth/my-roles',
    field: 'data',
    mutation: 'value',
    value: [{ role: 'station_master' }],
  },
  {
    role: 'station',
    endpoint: '/api/v3/auth/my-roles',
    field: 'data',
    mutation: 'value',
    value: { roles: ['station_master'] },
  },
]).filter(
  (k) =>
    (ONLY === null || ONLY.includes('start')) &&
    MODES.includes('shape') &&
    (FIELD === undefined || FIELD === k.field) &&
    (MUTATION === undefined || MUTATION === k.mutation),
);

/**
 * The settings a page is visited in: the wrong-shape runs by seed, slow, and gone in its three kinds.
 * @returns {{ mode: string, seed: number, field?: string, mutation?: string, delayMs?: number, gone?: string }[]}
 */
const settings = () => [
  // The seed never picks a named value: only a known change has one.
  ...(MODES.includes('shape') && MUTATION !== 'value'
    ? Array.from({ length: RUNS }, (_, r) => ({ mode: 'shape', seed: SEED + r, field: FIELD, mutation: MUTATION }))
    : []),
  ...(MODES.includes('slow') ? [{ mode: 'slow', seed: SEED, delayMs: SLOW_MS }] : []),
  ...(MODES.includes('gone') ? ['drop', 'html502', 'text200'].map((gone) => ({ mode: 'gone', seed: SEED, gone })) : []),
];

/** @type {Awaited<ReturnType<typeof startWalkRig>>[]} */ let walkers = [];
before(
  async () => {
    walkers = await Promise.all(
      Array.from({ length: Math.min(WORKERS, Math.max(PAGES.length, KNOWN_START_FAULTS.length)) }, () =>
        startWalkRig(),
      ),
    );
  },
  { timeout: 120_000 },
);
after(async () => Promise.all(walkers.map((w) => w.close())), { timeout: 30_000 });

/** @param {import('./walkrig.mjs').Applied} a */
const what = (a) =>
  a.mode === 'shape'
    ? `${a.method} ${a.path} ${a.field} ${a.mutation}`
    : a.mode === 'gone'
      ? `${a.method} ${a.path} gone ${a.gone}`
      : `${a.method} ${a.path} slow ${a.delayMs} ms`;

/** The walk's failure line, with the command that runs it again alone. */
function report(/** @type {any} */ f) {
  console.log(
    `walk failure: seed ${f.seed} page ${f.page} ${f.setting}: ${f.applied.join('; ') || '(as it should)'}` +
      `${f.boundary ? ` | ${f.boundary}` : ''}${f.consoleErrors.length ? ` | console: ${f.consoleErrors.join(' / ')}` : ''}` +
      `${f.repeated?.length ? ` | ${f.repeated.join('; ')}` : ''}${f.strayPath ? ` | ${f.strayPath}` : ''}${f.brokenAfter ? ` | broken after: ${f.brokenAfter}` : ''}` +
      `${f.note ? ` | ${f.note}` : ''}` +
      `\n  again alone: QUENMAR_WALK_SEED=${f.seed} QUENMAR_WALK_RUNS=1 QUENMAR_WALK_PAGES=${f.page.split(' ')[1]} QUENMAR_WALK_MODES=${f.setting.split(' ')[0]}` +
      `${f.field ? ` QUENMAR_WALK_FIELD='${f.field}' QUENMAR_WALK_MUTATION=${f.mutation}` : ''}`,
  );
}

const firstLines = (/** @type {string[]} */ errors) => [...new Set(errors.map((e) => e.split('\n')[0].slice(0, 300)))];

test(
  'the walk: the changes that once brought a page down',
  { timeout: 600_000, skip: KNOWN_FAULTS.length === 0 },
  async () => {
    /** @type {Map<string, KnownFault[]>} */
    const byPage = new Map();
    // Rows with answers of their own are visited apart from the page's other rows.
    const group = (/** @type {KnownFault} */ k) =>
      `${k.role} ${k.path}${k.answers ? ` ${JSON.stringify(k.answers)}` : ''}`;
    for (const k of KNOWN_FAULTS) byPage.set(group(k), [...(byPage.get(group(k)) ?? []), k]);
    // Enough steps for the row's visits: the learning one, the changed one and the way back.
    const ANSWER_STEPS = 40;
    /** @type {any[]} */
    const findings = [];
    const queue = [...byPage.entries()];
    await Promise.all(
      walkers.map(async (walk) => {
        for (let next = queue.shift(); next; next = queue.shift()) {
          const [, rows] = next;
          const where = `${rows[0].role} ${rows[0].path}`;
          const pageCase = /** @type {PageCase} */ (ALL_PAGES.find((p) => `${p.role} ${p.path}` === where));
          for (const { path: answered, data } of rows[0].answers ?? []) {
            await walk.rig.control('POST', '/__test/faults', {
              method: 'GET',
              path: answered,
              steps: Array.from({ length: ANSWER_STEPS }, () => ({ status: 200, json: { code: 0, msg: 'ok', data } })),
            });
          }
          const baseline = await walk.learn(pageCase);
          for (const row of rows) {
            const base = {
              page: where,
              seed: SEED,
              setting: 'shape',
              field: row.field,
              mutation: row.mutation,
              consoleErrors: [],
              applied: [],
            };
            const endpoint = baseline.endpoints.find((e) => e.split(' ')[1].endsWith(row.endpoint));
            if (endpoint === undefined) {
              findings.push({
                ...base,
                note: `the page did not ask for …${row.endpoint} (it asked: ${baseline.endpoints.join(', ')})`,
              });
              continue;
            }
            const rowCase = row.action ? { ...pageCase, action: row.action } : pageCase;
            const o = await walk.visit(
              rowCase,
              { mode: 'shape', seed: SEED, field: row.field, mutation: row.mutation, value: row.value },
              { ...baseline, endpoints: [endpoint] },
            );
            const applied = o.applied.filter((a) => a.field === row.field && a.mutation === row.mutation);
            // A change the back end did not make, or a row's own action that did not run, shows nothing:
            // the row would pass for no reason.
            const note =
              applied.length === 0
                ? `${endpoint} ${row.field} ${row.mutation} was not applied`
                : row.action && o.action.startsWith('failed')
                  ? `the action ${o.action}`
                  : undefined;
            if (o.boundary || o.consoleErrors.length || o.strayPath || o.brokenAfter || note) {
              findings.push({
                ...base,
                applied: [`${endpoint} ${row.field} ${row.mutation}`],
                boundary: o.boundary,
                consoleErrors: firstLines(o.consoleErrors),
                strayPath: o.strayPath,
                brokenAfter: o.brokenAfter,
                note: [o.strayPath && `after ${o.action}`, note].filter(Boolean).join('; ') || undefined,
              });
            }
          }
          // Clearing the scripts also switches the misbehaving mode off.
          if (rows[0].answers) await walk.rig.control('DELETE', '/__test/faults');
        }
      }),
    );
    for (const f of findings) report(f);
    console.log(`walk: ${KNOWN_FAULTS.length} known changes on ${byPage.size} pages: ${findings.length} failures`);
    if (STRICT)
      assert.equal(
        findings.length,
        0,
        `${findings.length} of the known changes failed (seed ${SEED}); see the lines above`,
      );
  },
);

/**
 * What is wrong with a start beside the start as it should be (`home`): null when nothing is.
 * @param {import('./walkrig.mjs').Start} got @param {import('./walkrig.mjs').Start} home @param {keyof typeof HOMES} role
 */
function startWrongs(got, home, role) {
  const missing = home.lines.filter((l) => !got.lines.includes(l));
  return [
    got.boundary,
    got.forbidden && 'the refusal "无访问权限"',
    got.where !== HOMES[role] && `on ${got.where}, not ${HOMES[role]}`,
    got.menu.join('/') !== home.menu.join('/') &&
      `menu: ${got.menu.length ? got.menu.join('/') : 'none'} (as it should: ${home.menu.join('/')})`,
    missing.length > home.lines.length * 0.3 &&
      `home page not shown: missing ${missing
        .slice(0, 5)
        .map((l) => JSON.stringify(l))
        .join(', ')}`,
    got.consoleErrors.length > 0 && `console: ${firstLines(got.consoleErrors).join(' / ')}`,
  ].filter((w) => typeof w === 'string' && w !== '');
}

test(
  'the walk: the starts with the changes that once brought the workbench down',
  { timeout: 300_000, skip: KNOWN_START_FAULTS.length === 0 },
  async () => {
    const started = Date.now();
    /** @type {string[]} */
    const failures = [];
    // Each role's start as it should be, for what a changed start must still show.
    /** @type {Map<keyof typeof HOMES, import('./walkrig.mjs').Start>} */
    const homes = new Map();
    for (const role of new Set(KNOWN_START_FAULTS.map((k) => k.role))) {
      const home = await walkers[0].start(role, null, []);
      homes.set(role, home);
      if (home.boundary || home.forbidden || home.menu.length === 0 || home.consoleErrors.length) {
        failures.push(
          `start ${role} as it should: ${startWrongs(home, { ...home, boundary: null, forbidden: false, consoleErrors: [] }, role).join(' | ') || 'no menu'}`,
        );
      }
    }
    const queue = [...KNOWN_START_FAULTS];
    await Promise.all(
      walkers.map(async (walk) => {
        for (let row = queue.shift(); row; row = queue.shift()) {
          const home = /** @type {import('./walkrig.mjs').Start} */ (homes.get(row.role));
          const got = await walk.start(
            row.role,
            { mode: 'shape', seed: SEED, field: row.field, mutation: row.mutation, value: row.value },
            [row.endpoint],
          );
          const wrongs = startWrongs(got, home, row.role);
          // A change the back end did not make shows nothing: the row would pass for no reason.
          if (!got.applied.some((a) => a.path === row.endpoint && a.field === row.field && a.mutation === row.mutation))
            wrongs.push('the change was not applied');
          if (wrongs.length === 0) continue;
          failures.push(
            `start ${row.role} GET ${row.endpoint} ${row.field} ${row.mutation}${row.value === undefined ? '' : ` ${JSON.stringify(row.value)}`}: ${wrongs.join(' | ')}` +
              `\n  again alone: QUENMAR_WALK_PAGES=start QUENMAR_WALK_MODES=shape QUENMAR_WALK_FIELD='${row.field}' QUENMAR_WALK_MUTATION=${row.mutation}`,
          );
        }
      }),
    );
    for (const f of failures) console.log(`walk failure: ${f}`);
    console.log(
      `walk: ${KNOWN_START_FAULTS.length} known changes of the start: ${failures.length} failures, ${Math.round((Date.now() - started) / 1000)} s`,
    );
    if (STRICT)
      assert.equal(
        failures.length,
        0,
        `${failures.length} of the known changes of the start failed; see the lines above`,
      );
  },
);

test(
  `the walk: every page of every role with answers of the wrong shape, slow and gone (seed ${SEED})`,
  { timeout: 1_800_000 },
  async () => {
    const started = Date.now();
    console.log(
      `walk: seed ${SEED}, ${RUNS} wrong-shape run(s) a page, modes ${MODES.join(',')}, ${PAGES.length} pages, strict ${STRICT ? 'on' : 'off'}`,
    );
    /** @type {any[]} */
    const findings = [];
    let tried = 0;
    /** One page in every mode, in the window of its role on `walk`'s back end. */
    async function walkPage(
      /** @type {Awaited<ReturnType<typeof startWalkRig>>} */ walk,
      /** @type {PageCase} */ pageCase,
    ) {
      const baseline = await walk.learn(pageCase);
      const where = `${pageCase.role} ${pageCase.path}`;
      if (baseline.boundary || baseline.consoleErrors.length) {
        findings.push({
          page: where,
          seed: SEED,
          setting: 'none',
          applied: [],
          boundary: baseline.boundary,
          consoleErrors: baseline.consoleErrors,
        });
      }
      for (const setting of settings()) {
        tried++;
        const outcome = await walk.visit(pageCase, setting, baseline);
        const failed =
          outcome.boundary ||
          outcome.consoleErrors.length ||
          outcome.repeated.length ||
          outcome.strayPath ||
          outcome.brokenAfter;
        if (!failed) continue;
        // Several answers were changed at once: each change alone, to name the ones that do it.
        /** @type {{ applied: import('./walkrig.mjs').Applied[], outcome: typeof outcome }[]} */
        let culprits = [{ applied: outcome.applied, outcome }];
        const changes = [
          ...new Map(outcome.applied.filter((a) => a.mode === 'shape').map((a) => [what(a), a])).values(),
        ];
        if (changes.length > 1) {
          culprits = [];
          for (const a of changes) {
            const alone = await walk.visit(
              pageCase,
              { mode: 'shape', seed: setting.seed, field: a.field, mutation: a.mutation },
              { ...baseline, endpoints: [`${a.method} ${a.path}`] },
            );
            if (alone.boundary || alone.consoleErrors.length || alone.strayPath || alone.brokenAfter)
              culprits.push({ applied: [a], outcome: alone });
          }
          if (culprits.length === 0) culprits = [{ applied: changes, outcome }];
        }
        for (const { applied, outcome: o } of culprits) {
          findings.push({
            page: where,
            seed: setting.seed,
            setting: setting.mode === 'gone' ? `gone ${setting.gone}` : setting.mode,
            applied: [...new Set(applied.map(what))],
            boundary: o.boundary,
            consoleErrors: firstLines(o.consoleErrors),
            repeated: o.repeated,
            strayPath: o.strayPath,
            brokenAfter: o.brokenAfter,
            action: o.action,
          });
        }
      }
    }
    // The pages shared out between the windows; each takes the next page when it is done.
    const queue = [...PAGES];
    await Promise.all(
      walkers.map(async (walk) => {
        for (let next = queue.shift(); next; next = queue.shift()) await walkPage(walk, next);
      }),
    );
    findings.sort(
      (a, b) =>
        PAGES.findIndex((p) => `${p.role} ${p.path}` === a.page) -
        PAGES.findIndex((p) => `${p.role} ${p.path}` === b.page),
    );
    const seconds = Math.round((Date.now() - started) / 1000);
    await mkdir(ARTEFACTS, { recursive: true });
    await writeFile(
      path.join(ARTEFACTS, 'walk-findings.json'),
      `${JSON.stringify({ seed: SEED, runs: RUNS, tried, seconds, findings }, null, 2)}\n`,
    );
    for (const f of findings) report(f);
    console.log(
      `walk: ${PAGES.length} pages × ${settings().length} settings: ${tried} tried, ${findings.length} failures, ${seconds} s`,
    );
    if (STRICT)
      assert.equal(findings.length, 0, `${findings.length} pages failed the walk (seed ${SEED}); see the lines above`);
  },
);
