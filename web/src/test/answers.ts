// Answers with one field changed, as a back end of the wrong shape sends them, for the tables
// of the reading functions.
import { describe, expect, it } from 'vitest';

/** Leaves the field out. */
export const MISSING = Symbol('missing');

/** A very long text: it must come through whole, the page cuts it where it cuts texts. */
export const LONG_TEXT = '长'.repeat(100_000);

/** An id above 2^53 as the JSON parser hands it over: its last digit already lost. */
export const BIG_ID: number = JSON.parse('9007199254740993');

type Step = string | number;
const steps = (field: string): Step[] =>
  [...field.matchAll(/([^.[\]]+)|\[(\d+)\]/g)].map((m) => (m[2] !== undefined ? Number(m[2]) : m[1]));

/** A copy of `answer` with `field` ("communities[0].name") set to `value`, or left out. */
export function changed<T>(answer: T, field: string, value: unknown): unknown {
  const copy = structuredClone(answer) as unknown;
  const path = steps(field);
  const last = path.pop();
  if (last === undefined) throw new Error('changed: name a field');
  let parent = copy as Record<Step, unknown>;
  for (const step of path) parent = parent[step] as Record<Step, unknown>;
  if (value === MISSING) delete parent[last];
  else parent[last] = value;
  return copy;
}

/** The value at `field` of `value` ("communities[0].name"); undefined where the path ends early. */
export function at(value: unknown, field: string): unknown {
  let here = value;
  for (const step of steps(field)) {
    if (here === null || typeof here !== 'object') return undefined;
    here = (here as Record<Step, unknown>)[step];
  }
  return here;
}

/** A value as a test's title shows it: a long text by its length. */
function shown(value: unknown): string {
  if (value === MISSING) return '(missing)';
  if (typeof value === 'string' && value.length > 40) return `a text of ${value.length} characters`;
  return JSON.stringify(value) ?? String(value);
}

/** A row: the field changed, the value put there, and what the reader gives at `look` (the field itself unless named; '' the whole). */
export type ReadingRow = [field: string, value: unknown, expected: unknown, look?: string];

/**
 * One test per row: `answer` with the row's field changed, read by `read`. The rule they hold a
 * reader to: a field of the wrong type reads as missing, a list that is not one as empty, and a
 * null item is dropped.
 */
export function readingTable(name: string, read: (answer: unknown) => unknown, answer: unknown, rows: ReadingRow[]) {
  describe(`reading ${name}`, () => {
    const cases: [string, ReadingRow][] = rows.map((row) => [`${row[0]} = ${shown(row[1])}`, row]);
    it.each(cases)('%s', (_title, [field, value, expected, look]) => {
      expect(at(read(changed(answer, field, value)), look ?? field)).toEqual(expected);
    });
  });
}
