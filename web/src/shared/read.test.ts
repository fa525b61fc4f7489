import { describe, expect, it } from 'vitest';
import { BIG_ID, LONG_TEXT } from '@/test/answers';
import {
  readAmount,
  readFilled,
  readFlag,
  readId,
  readList,
  readNumber,
  readRecord,
  readText,
  readTexts,
} from '@/shared/read';

const readers = { readText, readFilled, readNumber, readAmount, readFlag, readId, readRecord };
type Reader = keyof typeof readers;

// What each reader makes of each kind of value the back end may send in a field's place:
// the value kept, or undefined (missing).
describe('a field of the wrong type reads as missing', () => {
  const cases: [string, unknown, Partial<Record<Reader, unknown>>][] = [
    ['a text', 'abc', { readText: 'abc', readFilled: 'abc', readAmount: 'abc', readId: 'abc' }],
    ['the empty text', '', { readText: '', readAmount: '' }],
    [
      'a long text, whole',
      LONG_TEXT,
      { readText: LONG_TEXT, readFilled: LONG_TEXT, readAmount: LONG_TEXT, readId: LONG_TEXT },
    ],
    [
      'a lone surrogate, as it came',
      'a\uD800b',
      { readText: 'a\uD800b', readFilled: 'a\uD800b', readAmount: 'a\uD800b', readId: 'a\uD800b' },
    ],
    ['a whole number', 42, { readNumber: 42, readAmount: 42, readId: 42 }],
    ['zero', 0, { readNumber: 0, readAmount: 0, readId: 0 }],
    ['a fraction', 0.125, { readNumber: 0.125, readAmount: 0.125 }],
    ['an id above 2^53', BIG_ID, { readNumber: BIG_ID, readAmount: BIG_ID }],
    ['a text of digits', '42', { readText: '42', readFilled: '42', readAmount: '42', readId: '42' }],
    ['not a number', Number.NaN, {}],
    ['infinity', Number.POSITIVE_INFINITY, {}],
    ['true', true, { readFlag: true }],
    ['false', false, { readFlag: false }],
    ['null', null, {}],
    ['missing', undefined, {}],
    ['an object', { a: 1 }, { readRecord: { a: 1 } }],
    ['a list', [1], {}],
  ];
  it.each(cases)('%s', (_name, value, kept) => {
    for (const [name, read] of Object.entries(readers)) {
      expect([name, read(value)]).toEqual([name, kept[name as Reader]]);
    }
  });
});

describe('a list that is not a list reads as empty', () => {
  const byName = (item: Record<string, unknown>) => {
    const name = readText(item.name);
    return name === undefined ? undefined : name;
  };
  it.each<[string, unknown, string[]]>([
    ['a list', [{ name: 'a' }, { name: 'b' }], ['a', 'b']],
    ['the empty list', [], []],
    ['an object', { name: 'a' }, []],
    ['a text', 'abc', []],
    ['a number', 42, []],
    ['null', null, []],
    ['missing', undefined, []],
    ['null items dropped', [null, { name: 'a' }, null], ['a']],
    ['items that are no record dropped', ['x', 3, [{ name: 'inner' }], { name: 'a' }], ['a']],
    ['items the reader turns away dropped', [{ name: 42 }, { name: 'a' }], ['a']],
  ])('%s', (_name, value, names) => {
    expect(readList(value, byName)).toEqual(names);
  });

  it.each<[string, unknown, string[]]>([
    ['texts', ['1_2', '1_3'], ['1_2', '1_3']],
    ['an object', { 0: '1_2' }, []],
    ['null and numbers among them', ['1_2', null, 3, '1_3'], ['1_2', '1_3']],
  ])('texts: %s', (_name, value, texts) => {
    expect(readTexts(value)).toEqual(texts);
  });
});
