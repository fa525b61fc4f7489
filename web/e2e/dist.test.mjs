// @ts-check
// The host embeds dist/ as it is and serves index.html under a policy that
// admits no inline script, so the shape of the build output is checked here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { DIST, requireDist } from './paths.mjs';

// Each page of the route table is an on-demand chunk of its own, so the login page loads the entry
// bundle only.
const PAGES = (await readFile(new URL('../src/features/registry.ts', import.meta.url), 'utf8'))
  .split('\n')
  .map((line) => /^export const (\w+) = lazy\(/.exec(line)?.[1])
  .filter(Boolean);

test('dist holds the page, one entry bundle and sheet, and on-demand chunks only', { timeout: 10_000 }, async () => {
  requireDist();
  assert.deepEqual((await readdir(DIST)).sort(), ['assets', 'index.html']);
  const assets = (await readdir(`${DIST}/assets`)).sort();
  const bundle = assets.filter((f) => /^index-[\w-]+\.js$/.test(f));
  const sheets = assets.filter((f) => /^index-[\w-]+\.css$/.test(f));
  assert.equal(bundle.length, 1, `bundles: ${bundle}`);
  assert.equal(sheets.length, 1, `sheets: ${sheets}`);
  const others = assets.filter((f) => !bundle.includes(f) && !sheets.includes(f));
  for (const file of others) assert.match(file, /\.(js|css)$/, `unexpected asset ${file}`);

  // On-demand chunks are reachable only through dynamic imports, never from the page itself.
  const html = await readFile(`${DIST}/index.html`, 'utf8');
  for (const file of others) assert.ok(!html.includes(file), `the page must not reference ${file}`);
  const code = await readFile(`${DIST}/assets/${bundle[0]}`, 'utf8');
  assert.ok(PAGES.length > 30, `pages found in the registry: ${PAGES.length}`);
  for (const page of PAGES) {
    const chunk = others.find((f) => f.startsWith(`${page}-`) && f.endsWith('.js'));
    assert.ok(chunk, `no chunk of its own for ${page}`);
    assert.ok(code.includes(chunk), `the bundle must import ${chunk} on demand`);
  }
});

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
  assert.doesNotMatch(html, /rel="(icon|modulepreload)"/);
});
