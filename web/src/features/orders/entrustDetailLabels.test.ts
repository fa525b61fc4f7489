import { describe, expect, it } from 'vitest';
import { ingredientCount, riskFigures } from './entrustDetailLabels';
import { readIngredientAudits } from './entrustDetailRows';

describe('audits', () => {
  it.each([
    [1, [2, 1, 1], []],
    [2, [0, 0, 0], []],
    [2, [0, 1, 2], ['中风险 1 项', '过敏原 2 项']],
    [3, [1, 0, 0], ['高风险 1 项']],
  ])('status %i with high, medium, allergen %j shows %j', (status, [high, medium, allergen], figures) => {
    expect(riskFigures(status, high, medium, allergen)).toEqual(figures);
  });

  it.each([
    ['the summary total', { summary: { total: 7 }, ingredients: [{ name: 'a' }] }, 7],
    ['the listed ingredients', { summary: { text: 'x' }, ingredients: [{ name: 'a' }, { name: 'b' }] }, 2],
    ['nothing', null, 0],
  ])('ingredient count from %s', (_name, card, count) => {
    expect(ingredientCount(card)).toBe(count);
  });
});

describe('the ingredient count of a card of the wrong shape', () => {
  it.each<[string, unknown, number]>([
    ['a text total: the list counts', { ingredients: [{ name: 'a' }], summary: { total: 'abc' } }, 1],
    ['ingredients an object: none', { ingredients: { name: 'a' }, summary: null }, 0],
    ['the card a list', [], 0],
  ])('%s', (_name, card, count) => {
    expect(ingredientCount(readIngredientAudits({ items: [{ offerId: 1, card }] })[0].card)).toBe(count);
  });
});
