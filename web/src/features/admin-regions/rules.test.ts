import { describe, expect, it } from 'vitest';
import {
  formatPercent,
  fractionOf,
  initialInviteInputs,
  mergeCheck,
  mergeDoneText,
  newRegionBody,
  percentOf,
} from '@/features/admin-regions/rules';

describe('merge of regions', () => {
  it.each([
    [
      'ids with blanks, an empty piece, a word and 0',
      1,
      '2, 3,,x,0',
      '',
      { request: { targetRegionId: 1, sourceRegionIds: [2, 3] } },
    ],
    ['a new name is sent', 1, '2', '城区', { request: { targetRegionId: 1, sourceRegionIds: [2], newName: '城区' } }],
    ['a repeated id is sent once', 1, '2,3,2, 3', '', { request: { targetRegionId: 1, sourceRegionIds: [2, 3] } }],
    [
      'the target among the sources is left out',
      2,
      '2,3',
      '',
      { request: { targetRegionId: 2, sourceRegionIds: [3] } },
    ],
    [
      'negative, fractional and exponent pieces are no ids',
      1,
      '-2,2.5,1e1,0x10,+4,5',
      '',
      { request: { targetRegionId: 1, sourceRegionIds: [5] } },
    ],
    ['a full-width comma makes the piece invalid', 1, '2，3', '', { warning: '请输入待合并区域 ID' }],
    ['only the target itself', 4, '4', '', { warning: '请输入待合并区域 ID' }],
    ['an empty source text', 1, '', '', { warning: '请输入待合并区域 ID' }],
    ['no target', null, '2', '', { warning: '请输入目标区域 ID' }],
    ['target 0', 0, '2', '', { warning: '请输入目标区域 ID' }],
    ['a negative target', -1, '2', '', { warning: '请输入目标区域 ID' }],
    ['a fractional target', 1.5, '2', '', { warning: '请输入目标区域 ID' }],
  ])('%s', (_name, target, sources, newName, expected) => {
    expect(mergeCheck(target, sources, newName)).toEqual(expected);
  });

  it.each([
    [3, 2, '合并完成：3 个区域并入'],
    [undefined, 2, '合并完成：2 个区域并入'],
    [0, 4, '合并完成：4 个区域并入'],
  ])('a reply count of %s for %s ids sent reads %s', (count, sent, text) => {
    expect(mergeDoneText(count, sent)).toBe(text);
  });
});

describe('percentages of fractions', () => {
  it.each([
    [0.05, '5.0%'],
    [0.123, '12.3%'],
    [0, '0.0%'],
    [1, '100.0%'],
    [undefined, '—'],
  ])('%s shows %s', (fraction, text) => {
    expect(formatPercent(fraction)).toBe(text);
  });

  it.each([
    [0.07, 7],
    [0.05, 5],
    [0.143, 14.3],
    [0.333, 33.3],
  ])('%s is held and entered as %s %%', (fraction, percent) => {
    expect(percentOf(fraction)).toBe(percent);
    expect(fractionOf(percent)).toBe(fraction);
  });
});

describe('invite inputs at a load', () => {
  const config = (ratio: number, floor: number) => ({
    inviteRatioOfMgmtOverride: ratio,
    inviteFloorRateOverride: floor,
    platformInviteRatioOfMgmt: 0.05,
    platformInviteFloorRate: 0.02,
    effectiveInviteRatioOfMgmt: 0,
    effectiveInviteFloorRate: 0,
  });
  it.each([
    ['no overrides hold the platform values', config(0, 0), { ratio: 0.05, floor: 0.02 }],
    ['overrides hold themselves', config(0.08, 0.03), { ratio: 0.08, floor: 0.03 }],
    ['a negative override counts as none', config(-1, 0.01), { ratio: 0.05, floor: 0.01 }],
  ])('%s', (_name, loaded, inputs) => {
    expect(initialInviteInputs(loaded)).toEqual(inputs);
  });
});

describe('the create body', () => {
  it('leaves out what was never filled in or was cleared', () => {
    expect(
      newRegionBody({
        name: '城北',
        province: '广东省',
        city: '深圳市',
        district: '龙华区',
        operatorUserId: undefined,
        anchorLatitude: null,
        anchorLongitude: 113.9,
        coverageRadiusKm: 0,
        note: '',
      }),
    ).toEqual({
      name: '城北',
      province: '广东省',
      city: '深圳市',
      district: '龙华区',
      anchorLongitude: 113.9,
      coverageRadiusKm: 0,
    });
  });
});
