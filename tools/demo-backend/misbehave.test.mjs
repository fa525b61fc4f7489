// Run: node --test tools/demo-backend/
// The misbehaving mode: which changes fit which field, the seed's choice, and the three modes over HTTP.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { BIG_ID, LONG_TEXT_LENGTH, bendAnswer, choicesOf, fieldsOf, mutate, pick } from './misbehave.mjs';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

const DATA = { id: 7, name: '东湖', total: 3.5, open: true, note: null, tags: ['a', 'b'], trend: [{ day: '05-01', amount: 1 }], owner: { userId: 'u-1' } };

describe('the fields of an answer and the changes that fit them', () => {
  test('each field is named from "data" and gets the changes of its kind; a list is walked through its first item', () => {
    assert.deepEqual(fieldsOf(DATA), [
      { field: 'data', mutations: ['list', 'null', 'missing'] },
      { field: 'data.id', mutations: ['text', 'null', 'missing', 'bigid'] },
      { field: 'data.name', mutations: ['number', 'null', 'missing', 'long', 'markup', 'surrogate'] },
      { field: 'data.total', mutations: ['text', 'null', 'missing'] },
      { field: 'data.open', mutations: ['text', 'null', 'missing'] },
      { field: 'data.note', mutations: ['text', 'missing'] },
      { field: 'data.tags', mutations: ['object', 'null', 'missing', 'empty'] },
      { field: 'data.tags[0]', mutations: ['number', 'null', 'long', 'markup', 'surrogate'] },
      { field: 'data.trend', mutations: ['object', 'null', 'missing', 'empty'] },
      { field: 'data.trend[0]', mutations: ['list', 'null'] },
      { field: 'data.trend[0].day', mutations: ['number', 'null', 'missing', 'long', 'markup', 'surrogate'] },
      { field: 'data.trend[0].amount', mutations: ['text', 'null', 'missing'] },
      { field: 'data.owner', mutations: ['list', 'null', 'missing'] },
      { field: 'data.owner.userId', mutations: ['number', 'null', 'missing', 'long', 'markup', 'surrogate', 'bigid'] },
    ]);
  });

  const read = (value, field) => field.slice(4).split(/\.|\[(\d+)\]/).filter(Boolean).reduce((v, k) => v?.[k], value);

  for (const [field, mutation, check] of [
    ['data.total', 'text', (v) => v === 'abc'],
    ['data.name', 'number', (v) => v === 42],
    ['data.trend', 'object', (v) => typeof v === 'object' && v !== null && !Array.isArray(v)],
    ['data.owner', 'list', (v) => Array.isArray(v) && v.length === 0],
    ['data.trend[0]', 'null', (v) => v === null],
    ['data.tags', 'empty', (v) => Array.isArray(v) && v.length === 0],
    ['data.name', 'long', (v) => typeof v === 'string' && v.length === LONG_TEXT_LENGTH],
    ['data.trend[0].day', 'markup', (v) => /<img [^>]*onerror=/.test(v) && /<b>/.test(v)],
    ['data.tags[0]', 'surrogate', (v) => LONE_SURROGATE.test(v)],
  ]) {
    test(`${field} as ${mutation}`, () => {
      const before = structuredClone(DATA);
      const out = mutate(DATA, { field, mutation });
      assert.ok(check(read(out, field)), JSON.stringify(read(out, field))?.slice(0, 80));
      assert.deepEqual(DATA, before, 'the seeded answer is left as it was');
      // Every other field is as it was.
      const rest = (d) => JSON.stringify(mutate(d, { field, mutation: 'null' }));
      assert.equal(rest(out), rest(DATA));
    });
  }

  test('missing leaves the field out, and for "data" the envelope keeps no data', () => {
    assert.equal('owner' in mutate(DATA, { field: 'data.owner', mutation: 'missing' }), false);
    assert.deepEqual(bendAnswer({ status: 200, json: { code: 0, msg: 'ok', data: DATA } }, { field: 'data', mutation: 'missing' }).json, { code: 0, msg: 'ok' });
  });

  test('value puts a copy of its own value in the field, at the root too, and leaves the rest alone', () => {
    const records = [{ role: 'a' }, { role: 'b' }];
    const out = mutate(DATA, { field: 'data.tags', mutation: 'value', value: records });
    assert.deepEqual(out, { ...DATA, tags: records });
    assert.notEqual(out.tags, records, 'a copy: a later answer does not share it');
    assert.deepEqual(mutate(['a'], { field: 'data', mutation: 'value', value: { roles: ['a'] } }), { roles: ['a'] });
    assert.equal(choicesOf(DATA).some((c) => c.mutation === 'value'), false, 'the seed never picks it');
  });

  test('a big id is written as digits that no double holds; a lone surrogate survives the JSON text', () => {
    const big = bendAnswer({ status: 200, json: { code: 0, msg: 'ok', data: DATA } }, { field: 'data.id', mutation: 'bigid' });
    assert.match(big.bytes, new RegExp(`"id":${BIG_ID},`));
    assert.equal(JSON.parse(big.bytes).data.id, 2 ** 53, 'the reader gets a neighbour of the id, not the id');
    assert.match(big.headers['Content-Type'], /^application\/json/);
    const lone = bendAnswer({ status: 200, json: { code: 0, msg: 'ok', data: DATA } }, { field: 'data.name', mutation: 'surrogate' });
    assert.ok(LONE_SURROGATE.test(JSON.parse(JSON.stringify(lone.json)).data.name));
  });

  test('choices come in rounds, and seeds seed..seed+n-1 go through every choice of an endpoint once', () => {
    const choices = choicesOf(DATA);
    assert.deepEqual(choices.slice(0, 3).map((c) => c.field), ['data', 'data.id', 'data.name'], 'consecutive seeds change different fields');
    assert.equal(choices.length, fieldsOf(DATA).reduce((n, f) => n + f.mutations.length, 0));
    for (const endpoint of ['GET /api/v3/station/overview', 'GET /api/v3/orders']) {
      const seen = new Set();
      for (let seed = 5; seed < 5 + choices.length; seed++) seen.add(JSON.stringify(pick(choices, seed, endpoint)));
      assert.equal(seen.size, choices.length, endpoint);
      assert.deepEqual(pick(choices, 9, endpoint), pick(choices, 9, endpoint), 'the same seed, the same choice');
    }
    assert.equal(pick([], 1, 'GET /x'), null);
  });
});

describe('the misbehaving mode over HTTP', { timeout: 30_000 }, () => {
  let proc;
  let origin;
  before(async () => {
    proc = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    origin = await new Promise((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error('no listening line')), 5000);
      proc.stdout.setEncoding('utf8').on('data', (d) => {
        out += d;
        const m = /demo-backend listening on (http:\/\/\S+)\n/.exec(out);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
    });
  });
  after(() => proc?.kill());

  const call = async (method, path, json) => {
    const res = await fetch(origin + path, {
      method,
      headers: json === undefined ? {} : { 'Content-Type': 'application/json' },
      body: json === undefined ? undefined : JSON.stringify(json),
    });
    const text = await res.text();
    let body;
    try {
      body = JSON.parse(text);
    } catch {
      body = undefined;
    }
    return { status: res.status, type: res.headers.get('content-type'), text, body };
  };
  const misbehave = (setting) => call('POST', '/__test/misbehave', setting);
  const HEALTH = '/api/v3/health';

  test('shape: the chosen field and change are applied, said in the journal and in the control, and repeat with the seed', async () => {
    await call('POST', '/__test/reset');
    assert.equal((await misbehave({ mode: 'shape', paths: [HEALTH], field: 'data.status', mutation: 'markup' })).status, 200);
    const bent = await call('GET', HEALTH);
    assert.match(bent.body.data.status, /<img /);
    const [entry] = (await call('GET', '/__test/journal')).body.data;
    assert.deepEqual(entry.misbehaved, { method: 'GET', path: HEALTH, mode: 'shape', seed: 0, field: 'data.status', mutation: 'markup', of: 1 });
    assert.equal((await call('GET', '/__test/misbehave')).body.data.applied.length, 1);

    // A named value replaces the field; a field the answer lacks is left alone and not noted.
    await misbehave({ mode: 'shape', paths: [HEALTH], field: 'data.status', mutation: 'value', value: [{ status: 'ok' }] });
    assert.deepEqual((await call('GET', HEALTH)).body.data, { status: [{ status: 'ok' }] });
    await misbehave({ mode: 'shape', paths: [HEALTH], field: 'data.nothing', mutation: 'value', value: 1 });
    assert.deepEqual((await call('GET', HEALTH)).body.data, { status: 'ok' });
    assert.deepEqual((await call('GET', '/__test/misbehave')).body.data.applied, []);

    // By the seed alone: the same seed gives the same answer; the seeds in a row give every change once.
    const answers = [];
    for (let seed = 0; seed < 18; seed++) {
      await misbehave({ mode: 'shape', seed });
      answers.push((await call('GET', HEALTH)).text);
      await misbehave({ mode: 'shape', seed });
      assert.equal((await call('GET', HEALTH)).text, answers[seed], `seed ${seed}`);
    }
    assert.equal(new Set(answers.slice(0, 9)).size, 9, 'the health answer has 9 changes, all seen in 9 seeds');
    assert.deepEqual(answers.slice(9), answers.slice(0, 9), 'then they come round again');
  });

  test('only the listed paths misbehave ("*" ends a prefix); a failure answer is left alone; off ends it', async () => {
    await call('POST', '/__test/reset');
    await misbehave({ mode: 'shape', paths: ['/api/v3/heal*'], field: 'data', mutation: 'null' });
    assert.deepEqual((await call('GET', HEALTH)).body, { code: 0, msg: 'ok', data: null });
    assert.equal((await call('GET', '/api/v3/orders')).status, 401, 'a refusal keeps its shape');
    await misbehave({ mode: 'shape', paths: ['/api/v3/orders'], field: 'data', mutation: 'null' });
    assert.deepEqual((await call('GET', HEALTH)).body.data, { status: 'ok' });
    await misbehave({ mode: 'off' });
    await misbehave({ mode: 'gone', gone: 'drop' });
    assert.equal((await call('GET', '/__test/misbehave')).status, 200, 'the controls never misbehave');
    await call('DELETE', '/__test/faults');
    assert.deepEqual((await call('GET', HEALTH)).body.data, { status: 'ok' }, 'clearing the faults switches the mode off');
  });

  test('slow holds every answer for the chosen time', async () => {
    await call('POST', '/__test/reset');
    await misbehave({ mode: 'slow', delayMs: 400 });
    const started = Date.now();
    assert.equal((await call('GET', HEALTH)).status, 200);
    assert.ok(Date.now() - started >= 390, 'held');
    const [entry] = (await call('GET', '/__test/journal')).body.data;
    assert.deepEqual(entry.misbehaved, { method: 'GET', path: HEALTH, mode: 'slow', delayMs: 400 });
    await call('POST', '/__test/reset');
  });

  for (const [gone, check] of [
    ['drop', async () => assert.rejects(call('GET', HEALTH), /fetch failed/)],
    ['html502', async () => {
      const r = await call('GET', HEALTH);
      assert.deepEqual([r.status, r.type, r.body], [502, 'text/html; charset=utf-8', undefined]);
      assert.match(r.text, /^<!doctype html>/);
    }],
    ['text200', async () => {
      const r = await call('GET', HEALTH);
      assert.deepEqual([r.status, r.body], [200, undefined]);
    }],
  ]) {
    test(`gone as ${gone}`, async () => {
      await call('POST', '/__test/reset');
      await misbehave({ mode: 'gone', gone });
      await check();
      const [entry] = (await call('GET', '/__test/journal')).body.data;
      assert.equal(entry.misbehaved.gone, gone);
      await call('POST', '/__test/reset');
      assert.equal((await call('GET', HEALTH)).status, 200, 'a reset ends it');
    });
  }

  test('a setting that does not fit is refused and changes nothing', async () => {
    await call('POST', '/__test/reset');
    for (const bad of [
      { mode: 'loud' },
      { mode: 'shape', paths: 'x' },
      { mode: 'shape', paths: ['api'] },
      { mode: 'shape', seed: -1 },
      { mode: 'shape', seed: 1.5 },
      { mode: 'shape', mutation: 'upside-down' },
      { mode: 'shape', mutation: 'value', value: 1 },
      { mode: 'shape', field: 'data', mutation: 'value' },
      { mode: 'shape', field: 'data', mutation: 'null', value: 1 },
      { mode: 'slow', delayMs: 60_001 },
      { mode: 'gone', gone: 'away' },
    ]) {
      assert.equal((await misbehave(bad)).status, 400, JSON.stringify(bad));
    }
    assert.equal((await call('POST', '/__test/misbehave', undefined)).status, 400);
    assert.deepEqual((await call('GET', '/__test/misbehave')).body.data.setting, { mode: 'off' });
  });
});
