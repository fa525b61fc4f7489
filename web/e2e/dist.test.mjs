// @ts-check
// The host embeds dist/ as it is and serves index.html under a policy that
// admits no inline script, so the shape of the build output is checked here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DIST, requireDist } from './paths.mjs';

test(
  'dist holds the page, one bundle, its two sheets and on-demand chunks, one at least for each page',
  { timeout: 10_000 },
  async () => {
    requireDist();
    assert.deepEqual((await readdir(DIST)).sort(), ['assets', 'index.html', 'map-frame']);
    const assets = (await readdir(`${DIST}/assets`)).sort();
    const bundle = assets.filter((f) => /^index-[\w-]+\.js$/.test(f));
    // The page links the app's sheet and the first page's part of the component library's sheet;
    // the library's whole sheet comes with the shell, through the bundle.
    const sheets = assets.filter((f) => /^(index|components-start)-[\w-]+\.css$/.test(f));
    assert.equal(bundle.length, 1, `bundles: ${bundle}`);
    assert.deepEqual(sheets.map((f) => /^(components-start|index)-/.exec(f)?.[1]).sort(), [
      'components-start',
      'index',
    ]);
    assert.equal(
      assets.filter((f) => /^components-(?!start-)[\w-]+\.css$/.test(f)).length,
      1,
      'the whole component sheet',
    );
    // The bundler's module runtime goes with the entry once chunks share modules (preloaded by the page).
    const runtime = assets.filter((f) => /^rolldown-runtime-[\w-]+\.js$/.test(f));
    assert.ok(runtime.length <= 1, `runtimes: ${runtime}`);
    const others = assets.filter((f) => !bundle.includes(f) && !sheets.includes(f) && !runtime.includes(f));
    assert.ok(others.length > 0, 'no on-demand chunk');
    for (const other of others) assert.match(other, /\.(js|css)$/);

    // On-demand chunks are only reachable through dynamic imports, of the bundle or of another chunk.
    const html = await readFile(`${DIST}/index.html`, 'utf8');
    const files = [...bundle, ...others];
    const code = await Promise.all(files.map((f) => readFile(`${DIST}/assets/${f}`, 'utf8')));
    for (const other of others) {
      assert.ok(!html.includes(other), `the page must not reference ${other}`);
      assert.ok(
        files.some((file, i) => file !== other && code[i].includes(other)),
        `nothing imports ${other}`,
      );
    }

    // A page imported statically would land in the bundle and leave no chunk of its own.
    const registry = await readFile(new URL('../src/features/registry.ts', import.meta.url), 'utf8');
    const pages = [...registry.matchAll(/import\('@\/features\/[\w-]+\/(\w+)'\)/g)].map((m) => m[1]);
    assert.ok(pages.length > 0, 'the registry names no page');
    const missing = pages.filter((name) => !others.some((f) => f.startsWith(`${name}-`)));
    assert.deepEqual(missing, [], 'pages without a chunk of their own');
    // The login page loads the entry alone, so the shell and its route table must not be in it.
    assert.ok(
      others.some((f) => /^routes-[\w-]+\.js$/.test(f)),
      'the route table has no chunk of its own',
    );
    // Nor what follows the session, which comes after the first page.
    assert.ok(
      others.some((f) => /^session-[\w-]+\.js$/.test(f)),
      'what follows the session has no chunk of its own',
    );
  },
);

test('index.html keeps its order and has no inline script', { timeout: 10_000 }, async () => {
  requireDist();
  const html = await readFile(`${DIST}/index.html`, 'utf8');
  const order = [
    /^<!doctype html>/i,
    /<html lang="zh-CN">/,
    /<meta charset="UTF-8" \/>/,
    /<meta http-equiv="Content-Security-Policy" content="[^"]*default-src [^"]+" \/>/,
    /<meta name="viewport" content="width=device-width, initial-scale=1.0" \/>/,
    /<title>Quenmar<\/title>/,
    /<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"><\/script>/,
    /(<link rel="modulepreload" crossorigin href="\/assets\/rolldown-runtime-[\w-]+\.js">)?/,
    /<link rel="stylesheet" crossorigin href="\/assets\/components-start-[\w-]+\.css">/,
    /<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css">/,
    /<body>\s*<div id="root"><\/div>\s*<\/body>/,
  ];
  let rest = html;
  for (const pattern of order) {
    const match = pattern.exec(rest);
    assert.ok(match, `expected ${pattern} after what came before`);
    rest = rest.slice(match.index + match[0].length);
  }
  assert.equal(html.match(/<script\b/g)?.length, 1, 'exactly one script element');
  assert.doesNotMatch(html, /<script\b(?![^>]*\bsrc=)[^>]*>/, 'no inline script');
  assert.doesNotMatch(html, /__QUENMAR_CSP__/);
  assert.doesNotMatch(html, /rel="icon"/);
  assert.deepEqual(
    [...html.matchAll(/rel="modulepreload"[^>]*href="([^"]+)"/g)]
      .map((m) => m[1])
      .filter((href) => !/^\/assets\/rolldown-runtime-[\w-]+\.js$/.test(href)),
    [],
    'only the module runtime is preloaded',
  );
});

// The coverage map's frame runs the vendor's scripts: its page loads its own script alone, with
// nothing of the workbench (not the host module either), and nothing inline.
test(
  'the map frame holds its page and one self-contained script, under a policy of its own',
  { timeout: 10_000 },
  async () => {
    requireDist();
    const frame = `${DIST}/map-frame`;
    assert.deepEqual((await readdir(frame)).sort(), ['assets', 'index.html']);
    const scripts = await readdir(`${frame}/assets`);
    assert.equal(scripts.length, 1, `frame assets: ${scripts}`);
    assert.match(scripts[0], /^index-[\w-]+\.js$/);
    const html = await readFile(`${frame}/index.html`, 'utf8');
    assert.deepEqual(
      [...html.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]),
      [`<script type="module" crossorigin src="/map-frame/assets/${scripts[0]}">`],
    );
    assert.doesNotMatch(html, /__QUENMAR_MAP_FRAME_CSP__|<link\b/);
    const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)" \/>/.exec(html)?.[1] ?? '';
    assert.match(policy, /^default-src 'self'; script-src 'self' /);
    assert.match(policy, /; object-src 'none'; base-uri 'none'; form-action 'none'$/);
    assert.doesNotMatch(policy, /ipc|quenmar:/, 'the frame reaches nothing of the host');
    const code = await readFile(`${frame}/assets/${scripts[0]}`, 'utf8');
    assert.doesNotMatch(code, /\bimport\s*[\s{*(]|from\s*["']/, 'the frame script imports nothing');
    assert.doesNotMatch(code, /quenmar-ipc/, 'the frame script does not know the bridge');
    assert.match(code, /quenmar-map/);
  },
);

// Static imports only: what a chunk pulls in as soon as it loads.
const STATIC_IMPORT = /(?:^|[;}\s])(?:import|export)\s*(?:[\w$*{},\s]*?from\s*)?["']\.\/([\w.-]+\.js)["']/g;
const SOURCE_IMPORT = /^\s*import\s+(?!type\b)(?:[^'";]*?\sfrom\s*)?'([^']+)'/gm;

/**
 * Page modules whose own code reaches the chart library through static imports.
 * @param {{ area: string, name: string }[]} pages
 */
async function pagesDrawingCharts(pages) {
  const src = fileURLToPath(new URL('../src/', import.meta.url));
  /** @type {Map<string, boolean>} */
  const cache = new Map();
  /** @type {(spec: string, from: string) => Promise<string | null>} */
  const resolve = async (spec, from) => {
    const base = spec.startsWith('@/')
      ? path.join(src, spec.slice(2))
      : spec.startsWith('.')
        ? path.resolve(path.dirname(from), spec)
        : null;
    if (base === null) return null;
    for (const candidate of [
      base,
      `${base}.ts`,
      `${base}.tsx`,
      path.join(base, 'index.ts'),
      path.join(base, 'index.tsx'),
    ]) {
      if (
        await stat(candidate).then(
          (s) => s.isFile(),
          () => false,
        )
      )
        return candidate;
    }
    return null;
  };
  /** @type {(file: string) => Promise<boolean>} */
  const reaches = async (file) => {
    if (cache.has(file)) return cache.get(file) ?? false;
    cache.set(file, false);
    const text = await readFile(file, 'utf8');
    let result = false;
    for (const [, spec] of text.matchAll(SOURCE_IMPORT)) {
      const dep = spec.startsWith('echarts') ? null : await resolve(spec, file);
      if (spec.startsWith('echarts') || (dep !== null && (await reaches(dep)))) result = true;
    }
    cache.set(file, result);
    return result;
  };
  const drawing = [];
  for (const { area, name } of pages) {
    if (await reaches(path.join(src, 'features', area, `${name}.tsx`))) drawing.push(name);
  }
  return drawing;
}

/** The built scripts, and for one of them the scripts that load with it (itself included). */
async function scripts() {
  const assets = (await readdir(`${DIST}/assets`)).filter((f) => f.endsWith('.js'));
  const code = new Map(
    await Promise.all(
      assets.map(async (f) => /** @type {[string, string]} */ ([f, await readFile(`${DIST}/assets/${f}`, 'utf8')])),
    ),
  );
  /** @type {(file: string, seen?: Set<string>) => Set<string>} */
  const loadedWith = (file, seen = new Set()) => {
    if (seen.has(file)) return seen;
    seen.add(file);
    for (const [, dep] of (code.get(file) ?? '').matchAll(STATIC_IMPORT)) loadedWith(dep, seen);
    return seen;
  };
  return { assets, code, loadedWith };
}

test('only the pages that draw charts load the chart library with them', { timeout: 20_000 }, async () => {
  requireDist();
  const { assets, loadedWith } = await scripts();
  const charts = assets.filter((f) => /^echarts-[\w-]+\.js$/.test(f));
  assert.equal(charts.length, 1, `chart chunks: ${charts}`);

  const registry = await readFile(new URL('../src/features/registry.ts', import.meta.url), 'utf8');
  const pages = [...registry.matchAll(/import\('@\/features\/([\w-]+)\/(\w+)'\)/g)].map((m) => ({
    area: m[1],
    name: m[2],
  }));
  const expected = await pagesDrawingCharts(pages);
  assert.ok(expected.length > 0, 'no page draws a chart: the check sees nothing');
  /** @type {(name: string) => string} */
  const chunkOf = (name) => assets.find((f) => f.startsWith(`${name}-`)) ?? `${name} has no chunk`;
  const loading = pages.map((p) => p.name).filter((name) => loadedWith(chunkOf(name)).has(charts[0]));
  assert.deepEqual(loading.sort(), [...new Set(expected)].sort());
  for (const start of assets.filter((f) => /^(index|routes)-[\w-]+\.js$/.test(f))) {
    assert.ok(!loadedWith(start).has(charts[0]), `${start} loads ${charts[0]} with it`);
  }
});

// What follows the session loads on the login page too, after its first paint: with the entry
// only, none of the pages' library code.
test('what follows the session loads with the entry alone', { timeout: 10_000 }, async () => {
  requireDist();
  const { assets, code, loadedWith } = await scripts();
  const session = assets.filter((f) => /^session-[\w-]+\.js$/.test(f));
  assert.equal(session.length, 1, `session chunks: ${session}`);
  // The stream's connection, for one, is in that chunk and not in the entry.
  const entry = assets.find((f) => /^index-[\w-]+\.js$/.test(f)) ?? 'no entry';
  const streamLine = '[sse] 连接通知流';
  assert.ok(code.get(session[0])?.includes(streamLine), `${session[0]} does not hold the stream's connection`);
  assert.ok(!code.get(entry)?.includes(streamLine), `${entry} holds the stream's connection`);
  assert.deepEqual(
    [...loadedWith(session[0])].filter((f) => f !== session[0] && !/^(index|rolldown-runtime)-[\w-]+\.js$/.test(f)),
    [],
    `${session[0]} loads more than the entry with it`,
  );
});

test(
  "the sheet holds the component library's rules under the app's theme, for the components the pages reach only",
  { timeout: 10_000 },
  async () => {
    requireDist();
    const [sheetFile] = (await readdir(`${DIST}/assets`)).filter((f) => /^components-(?!start-)[\w-]+\.css$/.test(f));
    const sheet = await readFile(`${DIST}/assets/${sheetFile}`, 'utf8');
    const theme = await readFile(new URL('../src/theme.ts', import.meta.url), 'utf8');
    const key = /key: '([\w-]+)'/.exec(theme)?.[1];
    assert.ok(key, 'src/theme.ts names no key for its variables');
    // The theme's variables, declared once on the document's root. Declared on the class every
    // component's root carries, each of those elements would declare all of them again.
    const variables = /(?:^|[}\n]):root\{([^}]*)\}/.exec(sheet)?.[1] ?? '';
    assert.doesNotMatch(
      sheet,
      new RegExp(`(?:^|[}\\n])\\.${key}\\{`),
      `the theme's variables are declared on .${key} too`,
    );
    assert.match(variables, /--ant-color-primary:#1677ff;/);
    assert.match(variables, /--ant-border-radius:6px;/);
    // The app's sheet makes every element border-box, so the library's resets that say it again per
    // component, with selectors tried on every element, are left out; a component with a
    // content-box rule of its own, which its reset outweighs, keeps its reset.
    for (const component of ['btn', 'form', 'table', 'input', 'menu']) {
      assert.doesNotMatch(
        sheet,
        new RegExp(`\\[class\\^=ant-${component}\\]`),
        `the border-box reset of .ant-${component} is still there`,
      );
    }
    assert.match(sheet, /\.ant-picker-range-arrow\{[^}]*box-sizing:content-box/);
    assert.match(sheet, /\[class\^=ant-picker\]/);
    // What the sources import, what only the library's own components bring along (the table's
    // pagination, the pop-up confirmation's pop-over), and the notices of the static message.
    for (const component of ['btn', 'table', 'pagination', 'popover', 'message', 'modal', 'picker']) {
      assert.match(sheet, new RegExp(`\\.ant-${component}\\{`), `no rules for .ant-${component}`);
    }
    for (const unused of ['carousel', 'transfer', 'color-picker', 'cascader', 'segmented']) {
      assert.doesNotMatch(sheet, new RegExp(`\\.ant-${unused}[{ .:-]`), `rules for .ant-${unused}, which no page uses`);
    }
  },
);

/** A sheet's top-level rules, at-rules with their blocks. @param {string} sheet */
function topLevelRules(sheet) {
  const rules = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < sheet.length; i++) {
    const c = sheet[i];
    if (c === '{') depth++;
    else if ((c === '}' && --depth === 0) || (c === ';' && depth === 0)) {
      rules.push(sheet.slice(start, i + 1).trim());
      start = i + 1;
    }
  }
  return rules.filter((rule) => rule !== '');
}

// The first page links only the rules of the components the modules of the entry draw. The whole
// sheet, which comes after it with the shell, holds each of its rules again, so that the whole
// sheet's copy is the last one and the rules cascade in the whole sheet's order.
test(
  'the first page links the rules of its own components, and the whole sheet holds each of them',
  { timeout: 10_000 },
  async () => {
    requireDist();
    const assets = await readdir(`${DIST}/assets`);
    const read = (/** @type {RegExp} */ pattern) => {
      const file = assets.find((f) => pattern.test(f));
      assert.ok(file, `no sheet matching ${pattern}`);
      return readFile(`${DIST}/assets/${file}`, 'utf8');
    };
    const start = await read(/^components-start-[\w-]+\.css$/);
    const whole = await read(/^components-(?!start-)[\w-]+\.css$/);
    // The login page's components, and the theme's variables.
    for (const component of ['btn', 'checkbox', 'spin', 'steps', 'tooltip']) {
      assert.match(start, new RegExp(`\\.ant-${component}\\{`), `the first sheet has no rules for .ant-${component}`);
    }
    assert.match(start, /(?:^|[}\n]):root\{[^}]*--ant-color-primary:#1677ff;/);
    // The theme's colours that the page's own styles name: a variable the sheet does not define
    // leaves the text, border or badge without its colour, and no build step notices it.
    const themeColors = await readFile(new URL('../src/shared/themeColors.ts', import.meta.url), 'utf8');
    const rootRule = /(?:^|[}\n]):root\{([^}]*)\}/.exec(start)?.[1] ?? '';
    const named = [...themeColors.matchAll(/var\((--ant-[\w-]+)\)/g)].map((m) => m[1]);
    assert.ok(named.length > 0, 'no variable named in themeColors.ts');
    for (const name of named)
      assert.match(rootRule, new RegExp(`(?:^|;)${name}:`), `${name} is not defined on the first sheet's :root`);
    // What only the shell's pages draw.
    for (const component of ['table', 'picker', 'menu', 'layout', 'tabs']) {
      assert.doesNotMatch(
        start,
        new RegExp(`\\.ant-${component}\\{`),
        `the first sheet has rules for .ant-${component}`,
      );
    }
    assert.ok(
      start.length * 3 < whole.length,
      `the first sheet (${start.length} B) is not much smaller than the whole one (${whole.length} B)`,
    );
    const inWhole = new Set(topLevelRules(whole));
    assert.deepEqual(
      topLevelRules(start)
        .filter((rule) => !inWhole.has(rule))
        .map((rule) => rule.slice(0, 120)),
      [],
    );
  },
);
