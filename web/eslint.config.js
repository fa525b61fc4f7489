// Lint for the web workbench: TypeScript, the hooks rules, and the import
// direction of the layers (see README.md), checked on every test run.
import { readdirSync } from 'node:fs';
import js from '@eslint/js';
import { defineConfig, globalIgnores } from 'eslint/config';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import { importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const root = import.meta.dirname;

// Bottom to top: a folder imports only from the levels below its own.
// Folders on one line share a level and may import each other (no-cycle still holds).
const levels = [
  // Plain helpers (formatting, labels, the load and action hooks) that import nothing of ours.
  ['src/shared'],
  ['src/host'],
  ['src/api'],
  ['src/services'],
  ['src/stores'],
  ['src/components'],
  ['src/layout'],
  ['src/pages', 'src/features'],
  // The app root: the entry, the workbench root, what starts with the session, the route table and the page registry.
  [
    'src/main.tsx',
    'src/mapFrame.ts',
    'src/App.tsx',
    'src/shellStart.ts',
    'src/routes.tsx',
    'src/globalHandlers.ts',
    'src/features/registry.ts',
    'src/theme.ts',
    'src/styleSink.tsx',
  ],
];

const levelZones = levels.slice(0, -1).map((target, index) => ({
  target,
  from: levels.slice(index + 1).flat(),
  message: `${target.join(', ')} may import only from the layers below it.`,
}));

// A page area imports from its own folder and the layers below, never from another area.
const areaFolders = ['src/features', 'src/pages'];
function areaZones(folder) {
  const areas = readdirSync(`${root}/${folder}`, { withFileTypes: true }).filter((entry) => entry.isDirectory());
  return areas.flatMap(({ name }) => {
    const target = `${folder}/${name}`;
    const message = `${target} may not import another page area; shared pieces belong in components/ or shared/.`;
    return [
      { target, from: folder, except: [`./${name}`], message },
      ...areaFolders.filter((other) => other !== folder).map((other) => ({ target, from: other, message })),
    ];
  });
}

const featureZones = areaFolders.flatMap(areaZones);

// Raw command names stay inside the host bridge: everything else calls the typed functions.
const bridgeZone = {
  target: levels.filter((level) => !level.includes('src/host')).flat(),
  from: 'src/host/ipc.ts',
  message: 'Call host commands through @/host/commands (or the other typed modules of @/host).',
};

// Test helpers serve tests only.
const testHelperZone = {
  target: levels.flat(),
  from: 'src/test',
  message: 'src/test holds helpers for tests only.',
};

// An area's own test helpers (testBackend.ts, testUtils.tsx) count as tests.
const testFiles = ['src/**/*.test.{ts,tsx}', 'src/**/test[A-Z]*.{ts,tsx}', 'src/test/**'];

export default defineConfig(
  globalIgnores(['dist/', 'coverage/']),
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // The compiler's convention: a leading underscore marks a name kept on purpose.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // Allowed with a reason: the harness pages are checked by the Node config, which cannot type '@/'.
      '@typescript-eslint/ban-ts-comment': ['error', { 'ts-nocheck': 'allow-with-description' }],
    },
  },
  {
    settings: {
      // The import rules read the imported modules too, with the TypeScript parser and the '@/' alias.
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: `${root}/tsconfig.json` })],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Cycles inside the packages are theirs; walking them only costs time.
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-self-import': 'error',
      'import-x/no-restricted-paths': [
        'error',
        { basePath: root, zones: [...levelZones, ...featureZones, bridgeZone, testHelperZone] },
      ],
    },
  },
  {
    // Every table reads the same way at the window's size (one line per cell, sideways scrolling
    // in its card): pages use the workbench's table, which sets that up.
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/components/DataTable.tsx'],
    rules: {
      'no-restricted-imports': [
        'error',
        { paths: [{ name: 'antd', importNames: ['Table'], message: 'Use DataTable from @/components/DataTable.' }] },
      ],
    },
  },
  {
    // Tests set up the real providers of any layer around the one they test,
    // so only the rule between page areas applies to them.
    files: testFiles,
    rules: {
      'import-x/no-restricted-paths': ['error', { basePath: root, zones: featureZones }],
    },
  },
  {
    files: ['vite.config.ts', 'componentStyles.ts', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    // The browser tests run in Node and hand functions to the page under test,
    // whose bodies see the page's globals; the harness pages run there too.
    files: ['e2e/**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
