import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  asWritten,
  formatAmount,
  formatDateTime,
  formatDateTimeZh,
  formatDay,
  formatMinute,
  formatMoney,
} from '@/shared/format';

describe('formatMoney', () => {
  it.each([
    [null, '¥--'],
    [undefined, '¥--'],
    [0, '¥0.00'],
    [1234.5, '¥1,234.50'],
    [1234567.891, '¥1,234,567.89'],
    [0.1 + 0.2, '¥0.30'],
    // Rounded to the cent, never cut; a half cent goes away from zero as written in decimal.
    [59.99999999999999, '¥60.00'],
    [2.675, '¥2.68'],
    [-2.675, '¥-2.68'],
    // A loss below half a cent is no loss: not "-0.00".
    [-0.004, '¥0.00'],
    [1e-7, '¥0.00'],
    [999999.995, '¥1,000,000.00'],
    // A text amount is the back end's own rendering.
    ['1234.5', '¥1234.5'],
    ['12.30元', '¥12.30元'],
  ])('%j gives %s', (amount, text) => {
    expect(formatMoney(amount)).toBe(text);
  });
});

// A statistic's formatters: antd's own cuts the decimals past its precision and groups any
// all-digit text as a number.
describe('statistic values', () => {
  it.each([
    [1286.4, '1,286.40'],
    [59.99999999999999, '60.00'],
    [0.125, '0.13'],
    [0, '0.00'],
    [undefined, '0.00'],
    [null, '0.00'],
    ['342.6', '342.60'],
    ['not a number', 'not a number'],
  ])('the amount %j reads %s', (value, text) => {
    expect(formatAmount(value)).toBe(text);
  });

  it.each([
    ['2024', '2024'],
    ['1234567.5', '1234567.5'],
    ['东湖片区', '东湖片区'],
    [2024, '2024'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('the name %j reads %s', (value, text) => {
    expect(asWritten(value)).toBe(text);
  });
});

// The machine's own zone must not leak into what is shown.
describe.each(['UTC', 'America/New_York', 'America/Los_Angeles', 'Asia/Tokyo'])('times on a machine in %s', (zone) => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  const utcHalfPastFour = Date.UTC(2024, 0, 1, 16, 30, 0);
  it.each([
    ['a text without offset counts as UTC', '2024-01-01 16:30:00', '2024-01-02 00:30:00', '2024-01-02'],
    ['an ISO text in UTC', '2024-01-01T16:30:00Z', '2024-01-02 00:30:00', '2024-01-02'],
    ['a text with its own offset', '2024-01-01T16:30:00+08:00', '2024-01-01 16:30:00', '2024-01-01'],
    ['epoch milliseconds', utcHalfPastFour, '2024-01-02 00:30:00', '2024-01-02'],
    ['a Date', new Date(utcHalfPastFour), '2024-01-02 00:30:00', '2024-01-02'],
    ['a summer time', '2024-07-01 23:59:59', '2024-07-02 07:59:59', '2024-07-02'],
    // The shown wall clock lies after the machine's spring change, the instant before it.
    ["a time the machine's summer time begins between", '2024-03-10T01:05:00Z', '2024-03-10 09:05:00', '2024-03-10'],
    ["a time the machine's summer time ends between", '2024-11-03T01:05:00Z', '2024-11-03 09:05:00', '2024-11-03'],
    ['null', null, '-', '-'],
    ['undefined', undefined, '-', '-'],
    ['the empty text', '', '-', '-'],
    ['zero', 0, '-', '-'],
    ['a text that does not parse', 'not a date', '-', '-'],
  ])('%s', (_name, value, dateTime, day) => {
    vi.stubEnv('TZ', zone);
    expect(formatDateTime(value)).toBe(dateTime);
    expect(formatDay(value)).toBe(day);
  });
});

// The host's engine cannot parse the text newer ICU gives for toLocaleString ("1/2/2024, 12:30:00 AM"
// with a narrow no-break space), so the display zone must not be found through that text.
describe('times when toLocaleString text does not parse back', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    ['formatDateTime', () => formatDateTime('2024-01-01 16:30:00'), '2024-01-02 00:30:00'],
    ['formatDay', () => formatDay('2024-01-01T16:30:00Z'), '2024-01-02'],
    ['a time of 1 January 1970', () => formatDateTime('1970-01-01T00:00:01Z'), '1970-01-01 08:00:01'],
  ])('%s', (_name, run, shown) => {
    vi.spyOn(Date.prototype, 'toLocaleString').mockReturnValue('1/2/2024, 12:30:00\u202fAM?');
    expect(run()).toBe(shown);
  });
});

// Every page that shows a back-end time, by the formatter it calls: the same time reads the same
// day everywhere, on a machine in UTC as in Beijing. The times lie around midnight in Beijing.
const EM_DASH = '\u2014';
const PAGE_TIMES: [string, (value: string | null) => string, string[]][] = [
  [
    "formatDay: 小区信息 and 社区设置 createdAt; 最近入驻成员, 成员管理 and the station's community dialog joinedAt",
    formatDay,
    ['2024-03-05', '2024-03-04', '2024-03-05', '2024-03-04', '2024-03-05', '-'],
  ],
  [
    'formatDateTime: 成员详情 joinedAt, 内容审核 createdAt',
    formatDateTime,
    [
      '2024-03-05 02:30:00',
      '2024-03-04 23:59:59',
      '2024-03-05 00:00:00',
      '2024-03-04 07:30:00',
      '2024-03-05 00:30:00',
      '-',
    ],
  ],
  [
    'formatMinute: 已结算明细 and 建站审核 createdAt',
    (value) => formatMinute(value, EM_DASH),
    ['2024-03-05 02:30', '2024-03-04 23:59', '2024-03-05 00:00', '2024-03-04 07:30', '2024-03-05 00:30', EM_DASH],
  ],
  [
    'formatDateTimeZh: 待处理申请 appliedAt',
    (value) => formatDateTimeZh(value, EM_DASH),
    ['2024/3/5 02:30:00', '2024/3/4 23:59:59', '2024/3/5 00:00:00', '2024/3/4 07:30:00', '2024/3/5 00:30:00', EM_DASH],
  ],
];
const PAGE_TIME_VALUES = [
  '2024-03-04T18:30:00Z',
  '2024-03-04T15:59:59Z',
  // The back end's text without an offset is UTC.
  '2024-03-04 16:00:00',
  '2024-03-03T23:30:00Z',
  '2024-03-05T00:30:00+08:00',
  'not a time',
];

describe.each([
  ['UTC', 0],
  ['Asia/Shanghai', -480],
])('page times on a machine in %s', (zone, offset) => {
  beforeEach(() => {
    vi.stubEnv('TZ', zone);
    // The zone must really have changed, or both runs would test the same machine.
    expect(new Date('2024-03-04T18:30:00Z').getTimezoneOffset()).toBe(offset);
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it.each(PAGE_TIMES)('%s', (_pages, format, shown) => {
    expect(PAGE_TIME_VALUES.map(format)).toEqual(shown);
  });

  it.each([null, ''])('%j reads as missing', (value) => {
    expect(PAGE_TIMES.map(([, format]) => format(value))).toEqual(['-', '-', EM_DASH, EM_DASH]);
  });
});
