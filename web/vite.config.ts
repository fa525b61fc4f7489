/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin, type UserConfig } from 'vite';
import { componentStyles, dropStyleFunctions, startModules } from './componentStyles.ts';

// Placeholders in index.html and map-frame/index.html replaced by the build's policies.
const CSP_PLACEHOLDER = '__QUENMAR_CSP__';
const FRAME_CSP_PLACEHOLDER = '__QUENMAR_MAP_FRAME_CSP__';
const DEFAULT_BACKEND_ORIGIN = 'http://127.0.0.1:8787';
// The application's origin on the host and the coverage map frame's (the same scheme, another host).
const DEFAULT_APP_ORIGIN = 'quenmar://localhost';
const DEFAULT_MAP_FRAME_ORIGIN = 'quenmar://map';
// The build mode of the coverage map's frame: `vite build --mode map-frame`.
const MAP_FRAME_MODE = 'map-frame';

function escapeAttribute(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The policy is a setting of the CMake build, so it arrives through the environment.
function contentSecurityPolicy(variable: string, placeholder: string, page: string): Plugin {
  const policy = process.env[variable];
  return {
    name: 'quenmar-csp',
    configResolved(config) {
      const underTest = process.env.VITEST !== undefined || config.mode === 'test';
      if (!policy && !underTest) {
        throw new Error(
          `${variable} is not set: the build needs the content-security policy text ` +
            `for the ${page} meta tag (the CMake build sets it).`,
        );
      }
    },
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        if (!html.includes(placeholder)) {
          throw new Error(`${page} lacks the ${placeholder} placeholder`);
        }
        return html.replace(placeholder, escapeAttribute(policy ?? ''));
      },
    },
  };
}

function originSetting(variable: string, fallback: string): string {
  const value = process.env[variable]?.trim();
  return value ? value.replace(/\/+$/, '') : fallback;
}

function backendOrigin(value: string | undefined): string {
  const origin = value && value.trim() !== '' ? value.trim() : DEFAULT_BACKEND_ORIGIN;
  try {
    new URL(origin);
  } catch {
    throw new Error(`QUENMAR_BACKEND_ORIGIN is not a URL: ${origin}`);
  }
  return origin.replace(/\/+$/, '');
}

// The map's scripts come over https, or in a test build from the fake vendor on loopback;
// without a setting, from the fake vendor of the demo back end the bundle talks to.
function mapScriptOrigin(value: string | undefined, fallback: string): string {
  const origin = value && value.trim() !== '' ? value.trim().replace(/\/+$/, '') : fallback;
  if (!/^https:\/\/[^/]+$/.test(origin) && !/^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin)) {
    throw new Error(`QUENMAR_MAP_SCRIPT_ORIGIN must be https://host or a plain-http loopback origin: ${origin}`);
  }
  return origin;
}

// Space-separated policy sources; only https ones are meaningful to the map's host check.
function mapHosts(value: string | undefined): string[] {
  return (value ?? '').split(/\s+/).filter((source) => source !== '');
}

// Parts of the component library that only serve props no page passes, left out where the
// library imports them: the Result pictures for 404 and 500 (pages show 403 and the status
// icons) and the tree of the table's tree-mode column filter (no table has filters). Rendering
// one throws. Only the build leaves them out (`apply`; the unit tests and the dev server load the
// library as it is), so a page that starts to need one fails in the browser tests, which run on
// the build.
const LEFT_OUT = [
  { importer: /[\\/]antd[\\/]es[\\/]result[\\/]index\.js$/, source: /^\.\/(noFound|serverError)$/ },
  {
    importer: /[\\/]antd[\\/]es[\\/]table[\\/]hooks[\\/]useFilter[\\/]FilterDropdown\.js$/,
    source: /^\.\.\/\.\.\/\.\.\/tree$/,
  },
];
const LEFT_OUT_PREFIX = '\0left-out:';

function leaveOut(): Plugin {
  return {
    name: 'quenmar-leave-out',
    apply: 'build',
    enforce: 'pre',
    resolveId(source, importer) {
      if (importer === undefined) return null;
      const rule = LEFT_OUT.find((r) => r.importer.test(importer) && r.source.test(source));
      return rule ? `${LEFT_OUT_PREFIX}${importer.replace(/^.*[\\/]node_modules[\\/]/, '')} ${source}` : null;
    },
    load(id) {
      if (!id.startsWith(LEFT_OUT_PREFIX)) return null;
      const what = JSON.stringify(id.slice(LEFT_OUT_PREFIX.length));
      return `export default function LeftOut() { throw new Error(${what} + ' is left out of this build (vite.config.ts)'); }`;
    },
  };
}

// The static `message` renders its notices in a root of its own, which the app's providers do not
// reach; its renderer comes from src/styleSink.tsx instead, which gives that root the same place for
// the library's run-time rules as the app's (see there).
const STYLE_SINK = fileURLToPath(new URL('./src/styleSink.tsx', import.meta.url));

function sinkStaticRoots(): Plugin {
  return {
    name: 'quenmar-sink-static-roots',
    enforce: 'pre',
    resolveId(source, importer) {
      return importer !== undefined &&
        /[\\/]antd[\\/]es[\\/]message[\\/]index\.js$/.test(importer) &&
        source === '@rc-component/util'
        ? STYLE_SINK
        : null;
    },
  };
}

const backend = backendOrigin(process.env.QUENMAR_BACKEND_ORIGIN);

const NODE_MODULES = /[\\/]node_modules[\\/]/;
const CHART_LIBRARIES = /[\\/]node_modules[\\/](echarts|zrender)[\\/]/;

type ModuleGraph = { getModuleInfo(id: string): { importedIds: string[]; dynamicImporters: string[] } | null };

// Whether a module reaches the chart library through static imports: such a module must stay
// with the pages that draw charts, or every page would load the chart library with it.
function reachesCharts(id: string, graph: ModuleGraph, seen = new Map<string, boolean>()): boolean {
  const known = seen.get(id);
  if (known !== undefined) return known;
  seen.set(id, false);
  const result =
    CHART_LIBRARIES.test(id) ||
    (!NODE_MODULES.test(id) &&
      (graph.getModuleInfo(id)?.importedIds ?? []).some((dep) => reachesCharts(dep, graph, seen)));
  seen.set(id, result);
  return result;
}

const chartReach = new Map<string, boolean>();

const SRC = fileURLToPath(new URL('./src', import.meta.url));
const ENTRY = fileURLToPath(new URL('./src/main.tsx', import.meta.url));
// What follows the session (src/shellStart.ts): the app's modules it reaches that the entry does not.
const SHELL_START = fileURLToPath(new URL('./src/shellStart.ts', import.meta.url));
const shellStartModules = () => new Set(startModules(SHELL_START, SRC));
let shellStartOwn: Set<string> | null = null;

// Chunk layout. What the entry needs at once stays in the entry chunk (the group named after it),
// and only that: it is all the login page loads. The library code of the shell and the pages
// comes in one chunk and the chart library in another; left to themselves they break into
// dozens of small shared chunks, which compress far worse apiece than together (and each is
// one more request). The same goes for the app's own modules that several pages share (helpers,
// components): one chunk, except those that draw charts. The pages' own code keeps a chunk per
// page. Any group at all stops the bundler from folding shared modules into the entry by itself,
// hence the entry's own group. What follows the session comes after the first page, with or
// without a session, so its modules keep a chunk of their own too: in the pages' shared chunk it
// would bring the library chunk to the login page.
const codeSplitting = {
  groups: [
    { name: 'index', tags: ['$initial' as const], priority: 3 },
    { name: 'session', test: (id: string) => (shellStartOwn ??= shellStartModules()).has(id), priority: 2.5 },
    { name: 'echarts', test: CHART_LIBRARIES, priority: 2 },
    { name: 'vendor', test: (id: string) => NODE_MODULES.test(id) && !CHART_LIBRARIES.test(id), priority: 1 },
    {
      debugName: 'shared',
      minShareCount: 2,
      name: (id: string, graph: ModuleGraph) =>
        !NODE_MODULES.test(id) &&
        (graph.getModuleInfo(id)?.dynamicImporters.length ?? 0) === 0 &&
        !reachesCharts(id, graph, chartReach)
          ? 'shared'
          : null,
    },
  ],
};

const defines = {
  __BACKEND_ORIGIN__: JSON.stringify(backend),
  __MAP_SCRIPT_ORIGIN__: JSON.stringify(mapScriptOrigin(process.env.QUENMAR_MAP_SCRIPT_ORIGIN, backend)),
  __MAP_SCRIPT_HOSTS__: JSON.stringify(mapHosts(process.env.QUENMAR_MAP_HOSTS)),
  __APP_ORIGIN__: JSON.stringify(originSetting('QUENMAR_APP_ORIGIN', DEFAULT_APP_ORIGIN)),
  __MAP_FRAME_ORIGIN__: JSON.stringify(originSetting('QUENMAR_MAP_FRAME_ORIGIN', DEFAULT_MAP_FRAME_ORIGIN)),
};

// The coverage map's frame: its own page, built on its own after the workbench into
// dist/map-frame/, from its entry alone, so that no chunk of the workbench loads there.
function mapFrameConfig(): UserConfig {
  return {
    publicDir: false,
    plugins: [contentSecurityPolicy('QUENMAR_MAP_FRAME_CSP', FRAME_CSP_PLACEHOLDER, 'map-frame/index.html')],
    resolve: { alias: [{ find: '@', replacement: SRC }] },
    define: defines,
    build: {
      target: 'chrome102',
      outDir: 'dist',
      emptyOutDir: false,
      assetsDir: 'map-frame/assets',
      modulePreload: { polyfill: false },
      assetsInlineLimit: 0,
      reportCompressedSize: false,
      rolldownOptions: { input: fileURLToPath(new URL('./map-frame/index.html', import.meta.url)) },
    },
  };
}

export default defineConfig(({ command, mode }) =>
  mode === MAP_FRAME_MODE
    ? mapFrameConfig()
    : {
        // Everything the page loads is bundled; nothing is copied verbatim.
        publicDir: false,
        plugins: [
          contentSecurityPolicy('QUENMAR_CSP', CSP_PLACEHOLDER, 'index.html'),
          leaveOut(),
          sinkStaticRoots(),
          componentStyles(SRC, ENTRY),
          dropStyleFunctions(),
        ],
        resolve: {
          alias: [
            { find: '@', replacement: SRC },
            // The router's package resolves to its development build, warnings and all; a build
            // takes the production one.
            ...(command === 'build'
              ? [
                  {
                    find: /^react-router$/,
                    replacement: fileURLToPath(
                      new URL('./node_modules/react-router/dist/production/index.mjs', import.meta.url),
                    ),
                  },
                ]
              : []),
          ],
        },
        define: defines,
        build: {
          // Qt WebEngine 6.4 is Chromium 102.
          target: 'chrome102',
          cssTarget: 'chrome102',
          outDir: 'dist',
          emptyOutDir: true,
          // The page must stay free of inline scripts; Chromium 102 has modulepreload natively.
          modulePreload: { polyfill: false },
          // Assets are embedded in the host; keep every file a real file.
          assetsInlineLimit: 0,
          chunkSizeWarningLimit: 4096,
          reportCompressedSize: false,
          rolldownOptions: {
            output: { codeSplitting },
            onLog(level, log, defaultHandler) {
              // The component libraries mark modules "use client"; a client bundle has no use for it.
              if (log.code === 'MODULE_LEVEL_DIRECTIVE') return;
              defaultHandler(level, log);
            },
          },
        },
        test: {
          environment: 'jsdom',
          include: ['src/**/*.test.{ts,tsx}'],
          setupFiles: ['src/test/setup.ts'],
          // One machine zone for every run, neither UTC nor the display zone and without summer time
          // (a machine zone changing its offset is a case of its own), so that a time shown in
          // the machine's zone or read as local shows in the expected dates. A test may switch zones
          // with vi.stubEnv('TZ', ...).
          env: { TZ: 'Pacific/Honolulu' },
          // React's development build reads `window.event` in work it queued on setImmediate. When a
          // test file's environment is torn down before that work runs (a loaded machine), it throws
          // "window is not defined" from the scheduler after every test has finished. That one error,
          // thrown from that place, says nothing about the tests; everything else still fails the run.
          onUnhandledError(error) {
            const stack = 'stack' in error && typeof error.stack === 'string' ? error.stack : '';
            const teardownRace =
              error.name === 'ReferenceError' &&
              error.message === 'window is not defined' &&
              stack.includes('performWorkUntilDeadline') &&
              stack.includes('react-dom-client.development.js');
            return teardownRace ? false : undefined;
          },
          // Generous: a loaded CI machine renders the component library slowly.
          testTimeout: 20_000,
          hookTimeout: 20_000,
        },
      },
);
