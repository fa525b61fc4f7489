// @ts-check
// The host embeds dist/ as it is and serves index.html under a policy that
// admits no inline script, so the shape of the build output is checked here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { DIST, requireDist } from './paths.mjs';

test('dist holds the page, one bundle, one sheet and one on-demand chunk', { timeout: 10_000 }, async () => {
  requireDist();
  assert.deepEqual((await readdir(DIST)).sort(), ['assets', 'index.html']);
  const assets = (await readdir(`${DIST}/assets`)).sort();
  const bundle = assets.filter((f) => /^index-[\w-]+\.js$/.test(f));
  const sheets = assets.filter((f) => f.endsWith('.css'));
  assert.equal(bundle.length, 1, `bundles: ${bundle}`);
  assert.match(sheets.join(), /^index-[\w-]+\.css$/);
  const others = assets.filter((f) => !bundle.includes(f) && !sheets.includes(f));
  assert.equal(others.length, 1, `other assets: ${others}`);
  assert.match(others[0], /\.js$/);

  // The on-demand chunk is only reachable through a dynamic import in the bundle.
  const html = await readFile(`${DIST}/index.html`, 'utf8');
  assert.ok(!html.includes(others[0]), 'the on-demand chunk must not be referenced by the page');
  const code = await readFile(`${DIST}/assets/${bundle[0]}`, 'utf8');
  assert.ok(code.includes(others[0]), 'the bundle must import the on-demand chunk');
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
