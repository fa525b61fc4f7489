// The component library's style sheet, made at build time. Left to itself the library writes its
// styles into <style> elements while the page runs, and every one it adds makes the engine work
// out the styles of the whole document again. Here the build renders the library's components
// once, in Node, with the app's theme, and keeps what they registered as a plain sheet; the app
// runs the library in its zero-runtime mode (src/theme.ts), so the components only carry the
// class names the sheet styles.
//
// Only the components the app can reach are rendered: those the sources import from the library,
// and every component those import in turn (a table brings its pagination, checkboxes, drop-downs,
// ...), found by walking the library's own import statements.
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { ComponentType, ReactNode } from 'react';
import { parseAst, type Plugin } from 'vite';
import { theme } from './src/theme.ts';

const require = createRequire(import.meta.url);
const LIBRARY = path.dirname(require.resolve('antd/package.json'));
const LIBRARY_ES = path.join(LIBRARY, 'es');
// What the library's style modules make their hooks with.
const HOOK_MAKERS = new Set(['genStyleHooks', 'genComponentStyleHook', 'genSubStyleComponent']);
const MENTIONS_HOOK_MAKER = /\bgen(StyleHooks|ComponentStyleHook|SubStyleComponent)\(/;

/** Names a file imports from the library's package root (`import { Button, type X } from 'antd'`). */
export function importedNames(source: string): string[] {
  const names: string[] = [];
  for (const match of source.matchAll(/import\s+(type\s+)?\{([^}]*)\}\s*from\s*['"]antd['"]/g)) {
    if (match[1]) continue;
    for (const item of match[2].split(',')) {
      const name = item
        .trim()
        .split(/\s+as\s+/)[0]
        .trim();
      if (name !== '' && !name.startsWith('type ')) names.push(name);
    }
  }
  return names;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === 'test' ? [] : sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

/** The package root's exports, each with the folder it comes from (`Button` → `button`). */
function exportFolders(): Map<string, string> {
  const index = readFileSync(path.join(LIBRARY_ES, 'index.js'), 'utf8');
  const folders = new Map<string, string>();
  for (const match of index.matchAll(/export \{ default as (\w+) \} from '\.\/([\w-]+)'/g))
    folders.set(match[1], match[2]);
  return folders;
}

function resolveRelative(from: string, specifier: string): string | null {
  const base = path.resolve(path.dirname(from), specifier);
  return (
    [base, `${base}.js`, path.join(base, 'index.js')].find(
      (file) => file.endsWith('.js') && existsSync(file) && statSync(file).isFile(),
    ) ?? null
  );
}

/** Whether a folder of the library has styles of its own (some only keep an empty stand-in). */
function hasStyles(folder: string): boolean {
  try {
    return MENTIONS_HOOK_MAKER.test(readFileSync(path.join(LIBRARY_ES, folder, 'style', 'index.js'), 'utf8'));
  } catch {
    return false;
  }
}

/**
 * The library's folders whose styles can be reached from these folders' components through its
 * relative imports. The walk takes in more than the bundle keeps (a helper's file brings its whole
 * import list along), but a style reached by a component it keeps is never missed.
 */
export function reachedStyles(start: Iterable<string>): Set<string> {
  const folders = new Set<string>();
  const seen = new Set<string>();
  const queue = [...start].map((folder) => path.join(LIBRARY_ES, folder, 'index.js'));
  while (queue.length > 0) {
    const file = queue.pop() as string;
    if (seen.has(file)) continue;
    seen.add(file);
    const styleOf = /^([\w-]+)[\\/]style[\\/]index\.js$/.exec(path.relative(LIBRARY_ES, file));
    if (styleOf && hasStyles(styleOf[1])) folders.add(styleOf[1]);
    const code = readFileSync(file, 'utf8');
    for (const match of code.matchAll(/(?:from|import)\s*['"](\.{1,2}\/[^'"]+)['"]/g)) {
      const target = resolveRelative(file, match[1]);
      if (target !== null && target.startsWith(LIBRARY_ES + path.sep)) queue.push(target);
    }
  }
  return folders;
}

/** The folders whose styles an export's component uses: its own, or those of the folder it re-exports (`Col` → `grid`). */
function stylesOf(folder: string): string[] {
  if (hasStyles(folder)) return [folder];
  const index = readFileSync(path.join(LIBRARY_ES, folder, 'index.js'), 'utf8');
  return [...index.matchAll(/from '\.\.\/([\w-]+)'/g)]
    .map((match) => match[1])
    .filter((other) => !other.startsWith('_') && hasStyles(other));
}

type Library = Record<
  string,
  ComponentType<Record<string, unknown>> & Record<string, ComponentType<Record<string, unknown>>>
>;
type Element = (type: unknown, props?: Record<string, unknown> | null, ...children: ReactNode[]) => ReactNode;

// Components that register only part of their styles when rendered bare: their parts, the
// variants that bring styles of their own, the panels of those that render into a pop-up.
function renderings(antd: Library, h: Element): Record<string, () => ReactNode> {
  const { Button } = antd;
  return {
    Affix: () => h(antd.Affix, null, h('div')),
    Badge: () => [h(antd.Badge, { key: 1 }), h(antd.Badge.Ribbon, { key: 2 })],
    Cascader: () => [h(antd.Cascader, { key: 1 }), h(antd.Cascader.Panel, { key: 2 })],
    Dropdown: () => h(antd.Dropdown, { menu: { items: [] } }, h('div')),
    Form: () => h(antd.Form, null, h(antd.Form.Item, { label: 'x' }, h('div'))),
    Input: () => [
      h(antd.Input, { key: 1 }),
      h(antd.Input.Search, { key: 2 }),
      h(antd.Input.TextArea, { key: 3 }),
      h(antd.Input.Password, { key: 4 }),
      h(antd.Input.OTP, { key: 5 }),
    ],
    Layout: () =>
      h(antd.Layout, null, h(antd.Layout.Header), h(antd.Layout.Sider), h(antd.Layout.Content), h(antd.Layout.Footer)),
    Menu: () => h(antd.Menu, { items: [] }),
    Modal: () => [
      h(antd.Modal, { key: 1 }),
      h(antd.Modal._InternalPanelDoNotUseOrYouWillBeFired, { key: 2 }),
      h(antd.Modal._InternalPanelDoNotUseOrYouWillBeFired, { key: 3, type: 'confirm' }),
    ],
    QRCode: () => h(antd.QRCode, { value: 'x' }),
    Space: () => [
      h(antd.Space, { key: 1 }),
      h(antd.Space.Compact, { key: 2 }, h(Button), h(antd.Space.Addon, null, 'x')),
    ],
    Tag: () => [
      h(antd.Tag, { key: 1 }, 'x'),
      h(antd.Tag, { key: 2, color: 'blue' }, 'x'),
      h(antd.Tag, { key: 3, color: 'success' }, 'x'),
    ],
    Tree: () => h(antd.Tree, { treeData: [] }),
    message: () => h(antd.message._InternalPanelDoNotUseOrYouWillBeFired),
    notification: () => h(antd.notification._InternalPanelDoNotUseOrYouWillBeFired),
  };
}

// Exports that are no component to render: the provider wraps everything already, Grid is hooks.
const NOT_RENDERED = new Set(['ConfigProvider', 'Grid']);

/** The sheet of the components reachable from these imported names, under the app's theme. */
export function componentSheet(names: Iterable<string>): string {
  const folders = exportFolders();
  const wanted = new Set<string>();
  for (const name of names) {
    const folder = folders.get(name);
    if (folder !== undefined) wanted.add(folder);
  }
  const reached = reachedStyles(wanted);
  // Components are capitalised; of the rest only the two notice functions have styles.
  const rendered = [...folders]
    .filter(
      ([name]) => !NOT_RENDERED.has(name) && (/^[A-Z]/.test(name) || name === 'message' || name === 'notification'),
    )
    .filter(([, folder]) => stylesOf(folder).some((styles) => reached.has(styles)))
    .map(([name]) => name);

  // The CommonJS builds, so that the library, the renderer and the style cache share one React.
  const React = require('react') as typeof import('react');
  const { renderToString } = require('react-dom/server') as typeof import('react-dom/server');
  const cssinjs = require('@ant-design/cssinjs') as typeof import('@ant-design/cssinjs');
  const antd = require('antd') as Library;
  const h = React.createElement as unknown as Element;
  const special = renderings(antd, h);
  const cache = cssinjs.createCache();
  renderToString(
    h(
      cssinjs.StyleProvider,
      { cache },
      // The same theme as the page's, but generating: the point here is to register the styles.
      h(
        antd.ConfigProvider,
        { theme: { ...theme, zeroRuntime: false }, iconPrefixCls: 'anticon' },
        rendered.map((name) => h(React.Fragment, { key: name }, special[name] ? special[name]() : h(antd[name]))),
      ),
    ),
  );
  const sheet = cssinjs.extractStyle(cache, { plain: true });
  // The record of which styles were extracted serves a page that still generates styles; this one does not.
  const withoutRecord = sheet.replace(/\.data-ant-cssinjs-cache-path\{content:"[^"]*";\}/, '');
  // The pop-up panels rendered above bring themes of their own, with variables under keys no
  // element of the page carries; only the app's key stays.
  const key = `.${theme.cssVar.key}`;
  const ownVariables = withoutRecord.replace(/(?<=^|\})\.css-var-[\w-]+[^{}]*\{[^{}]*\}/g, (rule) =>
    rule.startsWith(`${key}.`) || rule.startsWith(`${key}{`) ? rule : '',
  );
  // The icons' own rules, which they otherwise add to the page as they mount.
  const { iconStyles } = require('@ant-design/icons/lib/utils') as { iconStyles: string };
  return `${iconStyles}\n${withoutSizingResets(themeOnRoot(ownVariables, key))}\n`;
}

// The app's own sheet, which gives every element and pseudo-element border-box sizing.
const APP_SHEET = new URL('./src/styles/global.css', import.meta.url);
const EVERY_ELEMENT_BORDER_BOX =
  /(?:^|\})\s*\*\s*,\s*\*::before\s*,\s*\*::after\s*\{[^}]*\bbox-sizing:\s*border-box\s*;/;
const SIZING_RESET = /(?<=^|\})([^{}]+)\{box-sizing:border-box;?\}/g;

/**
 * The sheet without the library's resets that give a component's elements border-box sizing
 * (`.ant-form [class^=ant-form], .ant-form [class*=" ant-form"], ...{box-sizing:border-box}`):
 * the app's sheet gives every element that already. Their selectors match a part of the class
 * attribute, which the engine tries on every element of the document each time it works out
 * styles. A component whose own rules size something content-box keeps its reset, which
 * outweighs those rules.
 */
export function withoutSizingResets(sheet: string, appSheet = readFileSync(APP_SHEET, 'utf8')): string {
  if (!EVERY_ELEMENT_BORDER_BOX.test(appSheet)) return sheet;
  const contentBox = new Set<string>();
  for (const rule of sheet.matchAll(/([^{}]+)\{[^{}]*box-sizing:content-box/g)) {
    for (const name of rule[1].matchAll(/\.ant-([a-z]+)/g)) contentBox.add(name[1]);
  }
  return sheet.replace(SIZING_RESET, (rule, selectors: string) => {
    const list = selectors.split(',');
    const reset = list.every((one) => /\[class[\^*]=/.test(one) || /:(before|after)$/.test(one.trim()));
    const components = [...selectors.matchAll(/\.ant-([a-z]+)/g)].map((name) => name[1]);
    return reset && !components.some((name) => contentBox.has(name)) ? '' : rule;
  });
}

/**
 * The sheet with the theme's own variables declared once, on the document's root, in place of on
 * every component's root element. The library gives each component's root the theme's class, so
 * each of them declared all of the theme's several hundred variables again, and the engine built
 * a new set of variables for every one of those elements as it worked out their styles. Declared
 * on the root, every element inherits the same values. Sound only while no other rule declares
 * one of these variables: then an element could see another value through an ancestor.
 */
export function themeOnRoot(sheet: string, key: string): string {
  const rule = new RegExp(`(?<=^|\\})${key.replace(/[.-]/g, '\\$&')}\\{([^{}]*)\\}`).exec(sheet);
  if (rule === null) throw new Error(`component styles: no rule of the theme's variables (${key}) in the sheet`);
  const names = new Set([...rule[1].matchAll(/(--[\w-]+):/g)].map((m) => m[1]));
  const rest = sheet.slice(0, rule.index) + sheet.slice(rule.index + rule[0].length);
  for (const declared of rest.matchAll(/[{;](--[\w-]+):/g)) {
    if (names.has(declared[1]))
      throw new Error(`component styles: ${declared[1]} is declared outside the theme's rule`);
  }
  return `:root{${rule[1]}}${rest}`;
}

const ID = 'virtual:component-styles.css';
const RESOLVED = `\0${ID}`;
const LOADER_ID = 'virtual:component-sheet';
const LOADER_RESOLVED = `\0${LOADER_ID}`;

// What a source file imports at once: `import ... from '…'`, `import '…'` and `export ... from '…'`, not types.
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?!type\b)(?:[^'";]*?\sfrom\s*)?'([^']+)'/gm;

function resolveSource(specifier: string, from: string, sources: string): string | null {
  const base = specifier.startsWith('@/')
    ? path.join(sources, specifier.slice(2))
    : specifier.startsWith('.')
      ? path.resolve(path.dirname(from), specifier)
      : null;
  if (base === null) return null;
  const candidates = [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts'), path.join(base, 'index.tsx')];
  return candidates.find((file) => /\.tsx?$/.test(file) && existsSync(file) && statSync(file).isFile()) ?? null;
}

/**
 * The app's modules that load with the entry: the entry and every module of ours it reaches through
 * static imports. The bundle keeps them in the entry chunk; everything else comes through a dynamic
 * import, after the first page has painted.
 */
export function startModules(entry: string, sources: string): string[] {
  const seen = new Set<string>();
  const queue = [entry];
  while (queue.length > 0) {
    const file = queue.pop() as string;
    if (seen.has(file)) continue;
    seen.add(file);
    for (const match of readFileSync(file, 'utf8').matchAll(STATIC_IMPORT)) {
      const target = resolveSource(match[1], file, sources);
      if (target !== null) queue.push(target);
    }
  }
  return [...seen];
}

// A sheet's top-level rules, at-rules with their blocks included.
function topLevelRules(sheet: string): string[] {
  const rules: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < sheet.length; i++) {
    const c = sheet[i];
    if (c === '{') depth++;
    else if (c === '}' && --depth === 0) {
      rules.push(sheet.slice(start, i + 1).trim());
      start = i + 1;
    } else if (c === ';' && depth === 0) {
      rules.push(sheet.slice(start, i + 1).trim());
      start = i + 1;
    }
  }
  return rules.filter((rule) => rule !== '');
}

/** The first rule of `part` that `whole` does not hold as it is, or null. */
export function ruleMissingFrom(part: string, whole: string): string | null {
  const rules = new Set(topLevelRules(whole));
  return topLevelRules(part).find((rule) => !rules.has(rule)) ?? null;
}

// The build minifies the sheets as it does the rest of the page's CSS (lightningcss, the bundler's
// own, for the same target), so the rules are the ones the bundler would have written.
function minified(sheet: string, target: number): string {
  const requireFromBundler = createRequire(require.resolve('vite'));
  const { transform } = requireFromBundler('lightningcss') as typeof import('lightningcss');
  const { code } = transform({
    filename: 'components.css',
    code: Buffer.from(sheet),
    minify: true,
    targets: { chrome: target << 16 },
  });
  return new TextDecoder().decode(code);
}

const assetName = (name: string, code: string) =>
  `assets/${name}-${createHash('sha256').update(code).digest('base64url').slice(0, 8)}.css`;

/**
 * The component library's sheet, in two files. The first page (the restoring screen, the login)
 * draws only the components of the modules that load with the entry, so the page links only their
 * rules, ahead of the app's own sheet. The whole sheet, every component the sources import, comes
 * with the shell (`loadComponentSheet` of `virtual:component-sheet`), in the document right after
 * the first one and before the app's sheet. Each rule of the first sheet is in the whole one too, so
 * once both are there the whole sheet's copy of a rule is its last: the rules cascade in the whole
 * sheet's order, as from one sheet, and the app's rules still come after all of them. The first
 * sheet then only repeats rules, which every element would match twice: it leaves the document as
 * the whole one has loaded, in the same task, so both changes are styled together.
 *
 * The dev server and the unit tests keep one sheet: `virtual:component-styles.css`, imported by the
 * loader module, with a loader that has nothing to do.
 */
export function componentStyles(sources: string, entry: string, target = 102): Plugin {
  let build = false;
  let files: { start: string; whole: string } | null = null;
  return {
    name: 'quenmar-component-styles',
    configResolved(config) {
      build = config.command === 'build';
    },
    buildStart() {
      if (!build) return;
      const all = sourceFiles(sources);
      for (const file of all) this.addWatchFile(file);
      this.addWatchFile(fileURLToPath(APP_SHEET));
      const names = (list: string[]) => list.flatMap((file) => importedNames(readFileSync(file, 'utf8')));
      const start = minified(componentSheet(names(startModules(entry, sources))), target);
      const whole = minified(componentSheet(names(all)), target);
      const missing = ruleMissingFrom(start, whole);
      if (missing !== null)
        throw new Error(
          `component styles: a rule of the first sheet is not in the whole one: ${missing.slice(0, 200)}`,
        );
      files = { start: assetName('components-start', start), whole: assetName('components', whole) };
      this.emitFile({ type: 'asset', fileName: files.start, source: start });
      this.emitFile({ type: 'asset', fileName: files.whole, source: whole });
    },
    resolveId: (id) => (id === ID ? RESOLVED : id === LOADER_ID ? LOADER_RESOLVED : null),
    load(id) {
      if (id === RESOLVED) {
        const all = sourceFiles(sources);
        for (const file of all) this.addWatchFile(file);
        // The sheet leaves out what the app's own sheet already says.
        this.addWatchFile(fileURLToPath(APP_SHEET));
        return componentSheet(all.flatMap((file) => importedNames(readFileSync(file, 'utf8'))));
      }
      if (id !== LOADER_RESOLVED) return null;
      if (files === null) {
        // The unit tests render no styles; the dev server takes the whole sheet with the entry.
        const sheet = process.env.VITEST === undefined ? `import ${JSON.stringify(ID)};\n` : '';
        return `${sheet}export function loadComponentSheet() { return Promise.resolve(); }\n`;
      }
      return componentSheetLoader(`/${files.start}`, `/${files.whole}`);
    },
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        if (files === null) return html;
        const link = `<link rel="stylesheet" crossorigin href="/${files.start}">`;
        const at = html.search(/<link rel="stylesheet"/);
        if (at === -1)
          throw new Error('component styles: index.html links no sheet of the app to put the component sheet before');
        return `${html.slice(0, at)}${link}\n    ${html.slice(at)}`;
      },
    },
  };
}

/** The loader of the whole sheet: one link, right after the first sheet's, fetched once. */
function componentSheetLoader(start: string, whole: string): string {
  return `const START = ${JSON.stringify(start)};
const WHOLE = ${JSON.stringify(whole)};
let loading = null;
export function loadComponentSheet() {
  if (loading === null) {
    loading = new Promise((resolve, reject) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.crossOrigin = '';
      link.href = WHOLE;
      const first = [...document.querySelectorAll('link[rel="stylesheet"]')].find((l) => l.getAttribute('href') === START);
      if (first === undefined) throw new Error('the page links no ' + START);
      link.onload = () => {
        first.remove();
        resolve();
      };
      link.onerror = () => {
        link.remove();
        loading = null;
        reject(new Error('the component sheet did not load: ' + WHOLE));
      };
      first.after(link);
    });
  }
  return loading;
}
`;
}

// The library's style modules: each hands the functions that write a component's rules to a hook
// maker. The page never calls them (zero-runtime mode) and the sheet above was made from the
// library's own copy in Node, so the build hands the makers an empty function in their place, and
// the rules' code drops out of the bundle. What stays: the hooks, which return the class names the
// sheet's rules select, and the components' tokens.
const STYLE_MODULE = /[\\/]node_modules[\\/]antd[\\/]es[\\/](.+[\\/])?style([\\/][^\\/]+)?\.js$/;

type Node = { type: string; start: number; end: number; [key: string]: unknown };

function styleFunctions(node: unknown, found: Node[]) {
  if (node === null || typeof node !== 'object') return;
  if (Array.isArray(node)) {
    for (const child of node) styleFunctions(child, found);
    return;
  }
  const {
    type,
    callee,
    arguments: args,
  } = node as { type?: string; callee?: Node & { name?: string }; arguments?: Node[] };
  if (
    type === 'CallExpression' &&
    callee?.type === 'Identifier' &&
    HOOK_MAKERS.has(callee.name ?? '') &&
    args &&
    args.length >= 2
  ) {
    found.push(args[1]);
  }
  for (const [key, child] of Object.entries(node)) if (key !== 'type') styleFunctions(child, found);
}

/** The module's code with the rule writers handed to the hook makers replaced by empty ones. */
export function withoutStyleFunctions(code: string): string {
  const found: Node[] = [];
  styleFunctions(parseAst(code), found);
  let result = code;
  for (const node of found.sort((a, b) => b.start - a.start))
    result = `${result.slice(0, node.start)}() => []${result.slice(node.end)}`;
  return result;
}

export function dropStyleFunctions(): Plugin {
  return {
    name: 'quenmar-drop-style-functions',
    apply: 'build',
    transform(code, id) {
      if (!STYLE_MODULE.test(id) || !MENTIONS_HOOK_MAKER.test(code)) return null;
      return { code: withoutStyleFunctions(code), map: null };
    },
  };
}
