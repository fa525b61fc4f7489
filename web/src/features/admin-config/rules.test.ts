import { describe, expect, it } from 'vitest';
import { FINANCE_SECTIONS, GLOBAL_SECTIONS, PLATFORM_SECTIONS, detailPreview, pickFormFields } from './rules';

const financeReply = {
  settlementConfig: {
    goodsPlatformServiceFeeRate: 6,
    servicePlatformServiceFeeRate: 8,
    idlePlatformServiceFeeRate: 3,
    paymentChannelFeeRate: 0.6,
    currency: 'CNY',
  },
  stationConfig: { stationManagementFeeRate: 10, region: 9 },
  settlementTiming: { tPlusDays: 7, qualityAfterSaleExtraDays: 15, singleLimit: 50000, dailyLimit: 200000 },
  per500mAnnualFee: 1200,
  updatedAt: '2026-01-01T00:00:00Z',
};

describe('a rule form sends only its own fields, nested as it holds them', () => {
  const cases: [string, Parameters<typeof pickFormFields>[0], Record<string, unknown>, Record<string, unknown>][] = [
    [
      "finance rules drop the reply's other keys at both levels",
      FINANCE_SECTIONS,
      financeReply,
      {
        settlementConfig: {
          goodsPlatformServiceFeeRate: 6,
          servicePlatformServiceFeeRate: 8,
          idlePlatformServiceFeeRate: 3,
          paymentChannelFeeRate: 0.6,
        },
        stationConfig: { stationManagementFeeRate: 10 },
        settlementTiming: { tPlusDays: 7, qualityAfterSaleExtraDays: 15, singleLimit: 50000, dailyLimit: 200000 },
        per500mAnnualFee: 1200,
      },
    ],
    [
      'a missing nested object still gives its fields, empty',
      FINANCE_SECTIONS.slice(2),
      { per500mAnnualFee: 0 },
      { per500mAnnualFee: 0 },
    ],
    [
      'platform rules',
      PLATFORM_SECTIONS,
      { maxPublications: 50, maxOrders: 200, maxActiveEntrust: 20, riskThreshold: 0.85, freezeDays: 0, updatedAt: 'x' },
      { maxPublications: 50, maxOrders: 200, maxActiveEntrust: 20, riskThreshold: 0.85, freezeDays: 0 },
    ],
    [
      'global configuration',
      GLOBAL_SECTIONS,
      {
        per500mAnnualFee: 1200,
        idleVisibilityRadiusKm: 3,
        nearbySyncRadiusKm: 1.5,
        defaultMinStationSpacingMeters: 800,
        stationExpiryMonths: 12,
        idlePlatformServiceFeeRate: 3,
        mapKey: 'k',
      },
      {
        per500mAnnualFee: 1200,
        idleVisibilityRadiusKm: 3,
        nearbySyncRadiusKm: 1.5,
        defaultMinStationSpacingMeters: 800,
        stationExpiryMonths: 12,
        idlePlatformServiceFeeRate: 3,
      },
    ],
  ];
  it.each(cases)('%s', (_, sections, values, expected) => {
    expect(pickFormFields(sections, values)).toEqual(expected);
  });

  it('a nested group missing from the values comes out as an object of empty fields', () => {
    expect(pickFormFields(FINANCE_SECTIONS, { per500mAnnualFee: 1 }).stationConfig).toEqual({
      stationManagementFeeRate: undefined,
    });
  });
});

describe('the audit log shows the first 200 characters of a change, or "-"', () => {
  const long = 'x'.repeat(199) + 'yz';
  it.each([
    ['missing', undefined, '-'],
    ['null', null, '-'],
    ['empty', '', '-'],
    ['short', '{"a":1}', '{"a":1}'],
    ['exactly 200', 'x'.repeat(200), 'x'.repeat(200)],
    ['longer', long, 'x'.repeat(199) + 'y'],
  ])('%s', (_, value, expected) => {
    expect(detailPreview(value)).toBe(expected);
  });
});
