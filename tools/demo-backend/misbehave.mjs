// The back end misbehaving on purpose, for tests of what a client does with it. One standing
// setting for every answer (or for the listed paths) until it is switched off:
//   shape  the normal answer with one field changed: a value of another type, null, the field
//          left out, an empty list, a very long text, markup, a lone surrogate, an id above 2^53;
//          the field and the change are chosen by the seed, so a run can be repeated exactly;
//          or, named with the field, `value`: the field replaced by the setting's own value, for a
//          form no change above makes (records where texts were, an object around a list);
//   slow   the normal answer, held for delayMs;
//   gone   no answer: the connection dropped, a 502 with an HTML page, or a 200 that is not JSON.

export class MisbehaveError extends Error {}

export const MODES = ['off', 'shape', 'slow', 'gone'];
export const GONE_KINDS = ['drop', 'html502', 'text200'];
export const MUTATIONS = ['text', 'number', 'object', 'list', 'null', 'missing', 'empty', 'long', 'markup', 'surrogate', 'bigid', 'value'];

export const LONG_TEXT_LENGTH = 100_000;
// Above 2^53, and not a double: JSON.parse turns it into 9007199254740992.
export const BIG_ID = '9007199254740993';
const BIG_ID_MARK = '\u0000quenmar-big-id\u0000';

const VALUES = {
  text: () => 'abc',
  number: () => 42,
  object: () => ({}),
  list: () => [],
  null: () => null,
  empty: () => [],
  long: () => '长'.repeat(LONG_TEXT_LENGTH),
  markup: () => '<img src=x onerror="window.__quenmarMarkupRan=true"><b>粗体</b>',
  surrogate: () => 'a\uD800b',
  bigid: () => BIG_ID_MARK,
};

const isId = (key) => typeof key === 'string' && /(^id$|Id$|_id$)/.test(key);

/** The changes that fit a value, in a fixed order. */
function mutationsOf(value, key, isItem) {
  const missing = isItem ? [] : ['missing'];
  const id = isId(key) ? ['bigid'] : [];
  if (Array.isArray(value)) return ['object', 'null', ...missing, ...(value.length > 0 ? ['empty'] : [])];
  if (value === null) return ['text', ...missing];
  switch (typeof value) {
    case 'object':
      return ['list', 'null', ...missing];
    case 'number':
      return ['text', 'null', ...missing, ...id];
    case 'string':
      return ['number', 'null', ...missing, 'long', 'markup', 'surrogate', ...id];
    case 'boolean':
      return ['text', 'null', ...missing];
    default:
      return [];
  }
}

/**
 * Every field of `data` (named from "data": "data.list[0].name") with the changes that fit it.
 * A list is walked into through its first item, which stands for the others.
 */
export function fieldsOf(data) {
  const out = [];
  const visit = (value, field, key, isItem) => {
    out.push({ field, mutations: mutationsOf(value, key, isItem) });
    if (Array.isArray(value)) {
      if (value.length > 0) visit(value[0], `${field}[0]`, key, true);
    } else if (value !== null && typeof value === 'object') {
      for (const [k, v] of Object.entries(value)) visit(v, `${field}.${k}`, k, false);
    }
  };
  visit(data, 'data', null, false);
  return out;
}

/**
 * Every (field, mutation) pair of `data`, in rounds: each field's first change, then each field's
 * second change, and so on; so consecutive seeds change different fields.
 */
export function choicesOf(data) {
  const fields = fieldsOf(data);
  const out = [];
  for (let round = 0; fields.some((f) => f.mutations.length > round); round++) {
    for (const f of fields) if (round < f.mutations.length) out.push({ field: f.field, mutation: f.mutations[round] });
  }
  return out;
}

/** A stable 32-bit hash (FNV-1a) of a text. */
export function hashText(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

/** The choice for this endpoint and seed: seeds seed..seed+n-1 go through all n choices once. */
export function pick(choices, seed, endpoint) {
  if (choices.length === 0) return null;
  return choices[(hashText(endpoint) + seed) % choices.length];
}

const steps = (field) => [...field.matchAll(/\.([^.[\]]+)|\[(\d+)\]/g)].map((m) => (m[1] !== undefined ? m[1] : Number(m[2])));

/**
 * A copy of `data` with `mutation` applied to `field` (as fieldsOf names it); the mutation
 * `value` puts a copy of `value` there.
 */
export function mutate(data, { field, mutation, value }) {
  const path = steps(field.slice('data'.length));
  const next = () => (mutation === 'value' ? structuredClone(value) : VALUES[mutation]());
  if (path.length === 0) return mutation === 'missing' ? undefined : next();
  const copy = structuredClone(data);
  let parent = copy;
  for (const step of path.slice(0, -1)) parent = parent[step];
  const last = path[path.length - 1];
  if (mutation === 'missing') delete parent[last];
  else parent[last] = next();
  return copy;
}

/** The answer with its data changed; a big id is written into the JSON text as digits no double holds. */
export function bendAnswer(answer, choice) {
  const { data, ...envelope } = answer.json;
  const bent = mutate(data, choice);
  const json = bent === undefined ? envelope : { ...envelope, data: bent };
  if (choice.mutation !== 'bigid') return { ...answer, json };
  const text = JSON.stringify(json).replace(JSON.stringify(BIG_ID_MARK), BIG_ID);
  return {
    status: answer.status,
    headers: { ...answer.headers, 'Content-Type': 'application/json; charset=utf-8' },
    bytes: text,
  };
}

/** Whether an answer is one the shape mode changes: a successful JSON envelope with data. */
export const bendable = (answer) =>
  answer.status >= 200 && answer.status < 300 && answer.json !== null && typeof answer.json === 'object' &&
  answer.json.code === 0 && 'data' in answer.json;

const GONE_ANSWERS = {
  html502: {
    status: 502,
    html: '<!doctype html><html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1><hr><p>gateway</p></body></html>',
  },
  text200: { status: 200, headers: { 'Content-Type': 'text/plain; charset=utf-8' }, bytes: 'OK, but not JSON {' },
};

/** The answer of a gone back end of this kind; null for a dropped connection. */
export const goneAnswer = (kind) => GONE_ANSWERS[kind] ?? null;

function normalize(setting) {
  if (setting === null || typeof setting !== 'object' || Array.isArray(setting)) {
    throw new MisbehaveError('the setting is a JSON object');
  }
  const { mode, paths, method, seed = 0, field, mutation, value, delayMs = 2000, gone } = setting;
  if (!MODES.includes(mode)) throw new MisbehaveError(`mode must be one of ${MODES.join(', ')}, got: ${JSON.stringify(mode)}`);
  if (paths !== undefined && (!Array.isArray(paths) || !paths.every((p) => typeof p === 'string' && p.startsWith('/')))) {
    throw new MisbehaveError('paths must be a list of paths starting with "/" (a trailing "*" matches a prefix)');
  }
  if (method !== undefined && typeof method !== 'string') throw new MisbehaveError('method must be a text');
  if (!Number.isSafeInteger(seed) || seed < 0) throw new MisbehaveError(`seed must be a non-negative integer, got: ${JSON.stringify(seed)}`);
  if (field !== undefined && typeof field !== 'string') throw new MisbehaveError('field must be a text');
  if (mutation !== undefined && !MUTATIONS.includes(mutation)) {
    throw new MisbehaveError(`mutation must be one of ${MUTATIONS.join(', ')}, got: ${JSON.stringify(mutation)}`);
  }
  // The seed never picks `value`: it is named, with its field, or not at all.
  if ((mutation === 'value') !== (value !== undefined) || (mutation === 'value' && field === undefined)) {
    throw new MisbehaveError('the mutation value comes with a field and a value, and a value only with it');
  }
  if (!Number.isInteger(delayMs) || delayMs < 0 || delayMs > 60_000) {
    throw new MisbehaveError(`delayMs must be 0..60000, got: ${JSON.stringify(delayMs)}`);
  }
  if (gone !== undefined && !GONE_KINDS.includes(gone)) {
    throw new MisbehaveError(`gone must be one of ${GONE_KINDS.join(', ')}, got: ${JSON.stringify(gone)}`);
  }
  return { mode, paths, method: method?.toUpperCase(), seed, field, mutation, value, delayMs, gone };
}

const APPLIED_LIMIT = 1000;

export function createMisbehaviour() {
  let setting = { mode: 'off' };
  let applied = [];

  const covers = (method, path) =>
    setting.mode !== 'off' &&
    path.startsWith('/api/') &&
    (setting.method === undefined || setting.method === method) &&
    (setting.paths === undefined || setting.paths.some((p) => (p.endsWith('*') ? path.startsWith(p.slice(0, -1)) : p === path)));

  const note = (entry) => {
    applied.push(entry);
    if (applied.length > APPLIED_LIMIT) applied = applied.slice(applied.length - APPLIED_LIMIT);
    return entry;
  };

  return {
    /** Replaces the setting; { mode: 'off' } ends it. */
    set(next) {
      setting = normalize(next);
      applied = [];
      return setting;
    },
    setting: () => setting,
    /** What the mode did to each answer since it was set: { method, path, mode, ... }. */
    applied: () => applied.slice(),
    clear() {
      setting = { mode: 'off' };
      applied = [];
    },
    /** Before the handler: how long to hold the answer, or the gone answer in place of it (answer null: drop). */
    before(method, path) {
      if (!covers(method, path)) return null;
      const endpoint = `${method} ${path}`;
      if (setting.mode === 'slow') return { delayMs: setting.delayMs, note: note({ method, path, mode: 'slow', delayMs: setting.delayMs }) };
      if (setting.mode === 'gone') {
        const kind = setting.gone ?? GONE_KINDS[(hashText(endpoint) + setting.seed) % GONE_KINDS.length];
        return { gone: true, answer: goneAnswer(kind), note: note({ method, path, mode: 'gone', gone: kind }) };
      }
      return null;
    },
    /** After the handler: the answer, changed in shape mode, and what was changed (null: nothing). */
    after(method, path, answer) {
      if (setting.mode !== 'shape' || !covers(method, path) || !bendable(answer)) return { answer, note: null };
      const choices =
        setting.mutation === 'value'
          ? fieldsOf(answer.json.data).filter((f) => f.field === setting.field).map((f) => ({ field: f.field, mutation: 'value', value: setting.value }))
          : choicesOf(answer.json.data).filter(
              (c) => (setting.field === undefined || c.field === setting.field) && (setting.mutation === undefined || c.mutation === setting.mutation),
            );
      const choice = pick(choices, setting.seed, `${method} ${path}`);
      if (choice === null) return { answer, note: null };
      return {
        answer: bendAnswer(answer, choice),
        note: note({ method, path, mode: 'shape', seed: setting.seed, field: choice.field, mutation: choice.mutation, of: choices.length }),
      };
    },
  };
}
