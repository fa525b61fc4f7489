// The rule forms' fields, the feature-flag rows and the audit log's detail text.
import { isRecord } from '@/shared/records';

export interface RuleField {
  /** Path in the record: one key, or the nested object's key then the field's. */
  name: readonly string[];
  label: string;
  min?: number;
  max?: number;
  step?: number;
  addon?: string;
  /** Whole numbers only. */
  integer?: boolean;
}

export interface RuleSection {
  divider?: string;
  fields: readonly RuleField[];
}

const RATE = { min: 0, max: 100, step: 0.01, addon: '%' } as const;
const DAYS = { min: 0, max: 365, addon: '天' } as const;
const ANNUAL_FEE: RuleField = {
  name: ['per500mAnnualFee'],
  label: '年费单价（每500米）',
  min: 0,
  step: 100,
  addon: '元/年/500m',
};

export const FINANCE_SECTIONS: readonly RuleSection[] = [
  {
    divider: '费率设置（%）',
    fields: [
      { name: ['settlementConfig', 'goodsPlatformServiceFeeRate'], label: '商品服务费率', ...RATE },
      { name: ['settlementConfig', 'servicePlatformServiceFeeRate'], label: '家政服务费率', ...RATE },
      { name: ['settlementConfig', 'idlePlatformServiceFeeRate'], label: '闲物服务费率', ...RATE },
      { name: ['settlementConfig', 'paymentChannelFeeRate'], label: '支付通道费率', ...RATE },
      { name: ['stationConfig', 'stationManagementFeeRate'], label: '站长管理费率', ...RATE },
    ],
  },
  {
    divider: '结算规则',
    fields: [
      { name: ['settlementTiming', 'tPlusDays'], label: 'T+N 天结算', ...DAYS },
      { name: ['settlementTiming', 'qualityAfterSaleExtraDays'], label: '质保售后额外天数', ...DAYS },
      { name: ['settlementTiming', 'singleLimit'], label: '单笔限额（元）', min: 0, step: 100, addon: '元' },
      { name: ['settlementTiming', 'dailyLimit'], label: '日限额（元）', min: 0, step: 100, addon: '元' },
    ],
  },
  { divider: '区域年费', fields: [ANNUAL_FEE] },
];

export const PLATFORM_SECTIONS: readonly RuleSection[] = [
  {
    divider: '配额限制',
    fields: [
      { name: ['maxPublications'], label: '最大发布数 MaxPublications', min: 0, integer: true },
      { name: ['maxOrders'], label: '最大订单数 MaxOrders', min: 0, integer: true },
      { name: ['maxActiveEntrust'], label: '最大活跃委托 MaxActiveEntrust', min: 0, integer: true },
    ],
  },
  {
    divider: '风控',
    fields: [
      { name: ['riskThreshold'], label: '风控阈值', min: 0, step: 0.01 },
      { name: ['freezeDays'], label: '冻结天数', ...DAYS },
    ],
  },
];

export const GLOBAL_SECTIONS: readonly RuleSection[] = [
  {
    fields: [
      ANNUAL_FEE,
      { name: ['idleVisibilityRadiusKm'], label: '闲物半径（公里）', min: 0, step: 0.5, addon: 'km' },
      { name: ['nearbySyncRadiusKm'], label: '同步半径（公里）', min: 0, step: 0.5, addon: 'km' },
      { name: ['defaultMinStationSpacingMeters'], label: '站点间距（米）', min: 0, step: 100, addon: 'm' },
      { name: ['stationExpiryMonths'], label: '过期月数', min: 1, max: 120, addon: '月' },
      { name: ['idlePlatformServiceFeeRate'], label: '闲物系统服务费率', ...RATE },
    ],
  },
];

type Values = Record<string, unknown>;

/** The value at a field's path, or undefined when the path is not there. */
export function fieldValue(values: unknown, name: readonly string[]): unknown {
  return name.reduce<unknown>((at, key) => (isRecord(at) ? at[key] : undefined), values);
}

/** Only the form's own fields, nested as the form holds them; any other key of the values is left out. */
export function pickFormFields(sections: readonly RuleSection[], values: Values): Values {
  const out: Values = {};
  for (const { fields } of sections) {
    for (const { name } of fields) {
      let to = out;
      for (const key of name.slice(0, -1)) {
        if (!isRecord(to[key])) to[key] = {};
        to = to[key] as Values;
      }
      to[name[name.length - 1]] = fieldValue(values, name);
    }
  }
  return out;
}

export const FEATURE_FLAG_ROWS = [
  { key: 'commerceTrade', label: '商业交易', description: '商业交易功能开关' },
  { key: 'runner', label: '跑腿服务', description: '跑腿服务功能开关' },
  { key: 'refundSimulation', label: '退款模拟', description: '退款模拟功能开关' },
  { key: 'offlinePay', label: '线下支付', description: '线下支付功能开关' },
  { key: 'merchantDirectCollection', label: '商户直收', description: '商户直接收款功能开关' },
] as const;

export const DETAIL_PREVIEW_LENGTH = 200;

/** The audit log's detail cell: the first 200 characters, or "-" when there are none. */
export function detailPreview(detailJson: string | null | undefined): string {
  if (typeof detailJson !== 'string' || detailJson === '') return '-';
  return detailJson.slice(0, DETAIL_PREVIEW_LENGTH);
}
