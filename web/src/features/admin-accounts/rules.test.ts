import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import {
  accessStatusColor,
  exportFileName,
  formatFen,
  formatUnsettled,
  pendingDaysColor,
  rangeQuery,
  settlementStatusColor,
  splitStatusColor,
  userStatusColor,
} from '@/features/admin-accounts/rules';

describe('fen as yuan', () => {
  it.each([
    [123456, '¥1234.56'],
    [5, '¥0.05'],
    [10, '¥0.10'],
    [99, '¥0.99'],
    [100, '¥1.00'],
    [0, '¥0.00'],
    [100_000_000, '¥1000000.00'],
    [-250, '¥-2.50'],
    [null, '¥--'],
    [undefined, '¥--'],
    [Number.NaN, '¥--'],
  ])('%s fen shows %s', (fen, text) => {
    expect(formatFen(fen)).toBe(text);
  });

  it.each([
    [1, '¥0.01'],
    [0, '-'],
    [-5, '-'],
    [undefined, '-'],
  ])('an unsettled amount of %s shows %s', (fen, text) => {
    expect(formatUnsettled(fen)).toBe(text);
  });
});

describe('dates', () => {
  it('a range sends both ends as days; no range sends neither', () => {
    expect(rangeQuery([dayjs('2026-03-01T23:30:00'), dayjs('2026-09-30T00:10:00')])).toEqual({
      startDate: '2026-03-01',
      endDate: '2026-09-30',
    });
    expect(rangeQuery(null)).toEqual({});
  });

  // The tests' machine zone is Honolulu: there these are late on 5 January and early on 31
  // December, while in UTC and in Shanghai the first is already 6 January.
  it('the export is named after the local day', () => {
    expect(exportFileName(new Date('2026-01-05T23:59:59-10:00'))).toBe('finance_export_20260105.csv');
    expect(exportFileName(new Date('2026-12-31T00:00:01-10:00'))).toBe('finance_export_20261231.csv');
  });
});

describe('tag colours', () => {
  it.each([
    [userStatusColor, '正常', 'green'],
    [userStatusColor, '冻结', 'red'],
    [userStatusColor, '待激活', 'orange'],
    [userStatusColor, '', 'orange'],
    [accessStatusColor, 'active', 'green'],
    [accessStatusColor, 'inactive', 'red'],
    [accessStatusColor, 'pending', 'orange'],
    [splitStatusColor, 'completed', 'green'],
    [splitStatusColor, 'pending', 'orange'],
    [splitStatusColor, 'failed', 'red'],
    [splitStatusColor, 'toString', undefined],
    [settlementStatusColor, 'approved', 'green'],
    [settlementStatusColor, 'rejected', 'red'],
    [settlementStatusColor, 'paid', 'orange'],
  ] as const)('%o of %s is %s', (color, value, expected) => {
    expect(color(value)).toBe(expected);
  });

  it.each([
    [0, 'orange'],
    [7, 'orange'],
    [8, 'red'],
  ])('%s days waiting is %s', (days, colour) => {
    expect(pendingDaysColor(days)).toBe(colour);
  });
});
