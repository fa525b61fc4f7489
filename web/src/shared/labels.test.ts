import { describe, expect, it } from 'vitest';
import {
  accessModeLabel,
  annualFeeStatusLabel,
  executionStatusLabel,
  orderStatusLabel,
  recordStatusLabel,
  relationTypeLabel,
  roleLabel,
  settlementAuditStatusLabel,
  splitStatusLabel,
  tagStatusLabel,
  type LabelKey,
} from '@/shared/labels';

type LabelFn = (key: LabelKey) => string;
const DASH = '—';
const KEY_ITSELF = Symbol('the key itself');

// name, map, a few known keys, label of an empty key, label of an unknown key.
const maps: [string, LabelFn, [string, string][], string, string | typeof KEY_ITSELF][] = [
  [
    'orderStatusLabel',
    orderStatusLabel,
    [
      ['pending', '待接单'],
      ['open', '进行中'],
      ['closed', '已关闭'],
    ],
    '未知',
    '未知',
  ],
  [
    'roleLabel',
    roleLabel,
    [
      ['station_master', '站长'],
      ['platform_admin', '系统管理员'],
      ['service_staff', '门店成员'],
      ['merchant', '服务方'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'accessModeLabel',
    accessModeLabel,
    [
      ['grid', '格子模式'],
      ['gated', '受限'],
    ],
    DASH,
    '未知',
  ],
  [
    'recordStatusLabel',
    recordStatusLabel,
    [
      ['archived', '已归档'],
      ['pending', '待审核'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'executionStatusLabel',
    executionStatusLabel,
    [
      ['success', '已结算'],
      ['failed_too_many_retries_requires_manual', '多次失败需人工'],
      ['split_deferred', '分账挂起'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'relationTypeLabel',
    relationTypeLabel,
    [
      ['Direct', '直连模式'],
      ['SubMch', '子商户模式'],
      ['SERVICE_PROVIDER', '服务商模式'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'annualFeeStatusLabel',
    annualFeeStatusLabel,
    [
      ['pending', '待生效'],
      ['paid', '已支付'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'splitStatusLabel',
    splitStatusLabel,
    [
      ['completed', '已完成'],
      ['failed', '分账失败'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'tagStatusLabel',
    tagStatusLabel,
    [
      ['active', '已上架'],
      ['inactive', '已下架'],
    ],
    DASH,
    KEY_ITSELF,
  ],
  [
    'settlementAuditStatusLabel',
    settlementAuditStatusLabel,
    [
      ['rejected', '已驳回'],
      ['processing', '打款中'],
    ],
    DASH,
    KEY_ITSELF,
  ],
];

// Names every object inherits, a key that differs from a known one only in case, and a plain stranger.
const unknownKeys = [
  'toString',
  '__proto__',
  'constructor',
  'hasOwnProperty',
  'valueOf',
  'PENDING',
  'Active',
  'direct',
  'no_such_key',
];

describe.each(maps)('%s', (_name, label, known, empty, other) => {
  it('labels its own keys', () => {
    for (const [key, text] of known) expect(label(key), key).toBe(text);
  });

  it.each([null, undefined, ''])('an empty key (%j) gives its empty label', (key) => {
    expect(label(key)).toBe(empty);
  });

  it('any other key, inherited names included, gives its fallback', () => {
    for (const key of unknownKeys) {
      expect(label(key), key).toBe(other === KEY_ITSELF ? key : other);
    }
  });
});

it('the empty label is the em dash U+2014', () => {
  expect(roleLabel(null)).toBe('\u2014');
});
