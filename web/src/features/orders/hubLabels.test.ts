import { describe, expect, it } from 'vitest';
import { entrustStatus, idleFeeText } from './hubLabels';

describe('status and type fallbacks', () => {
  it.each([
    ['paid', '待采购', 'orange'],
    ['offline-settled', '已结算', 'cyan'],
    ['cancelled', '已取消', undefined],
    ['refunded', '未知', undefined],
    ['', '未知', undefined],
    [undefined, '未知', undefined],
    ['toString', '未知', undefined],
  ])('entrust status %j: %s', (key, label, color) => {
    expect(entrustStatus(key)).toEqual(color === undefined ? { label } : { label, color });
  });
});

describe('idle goods', () => {
  it.each([
    [2.5, '¥2.5/件'],
    [3, '¥3/件'],
    [0, '免费'],
  ])('fee %s reads %s', (fee, text) => {
    expect(idleFeeText(fee)).toBe(text);
  });
});
