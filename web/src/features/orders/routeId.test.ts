import { describe, expect, it } from 'vitest';
import { parseRouteId } from './routeId';

describe('route ids', () => {
  it.each([
    ['5', 5],
    ['1029', 1029],
    ['9007199254740991', 9007199254740991],
    ['0', null],
    ['-3', null],
    ['007', null],
    ['1.5', null],
    ['1e3', null],
    [' 5', null],
    ['5/accept', null],
    ['NaN', null],
    ['abc', null],
    ['', null],
    [undefined, null],
    ['9007199254740993', null],
  ])('%j reads as %j', (raw, id) => {
    expect(parseRouteId(raw)).toBe(id);
  });
});
