import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDateTime, formatDay, formatMoney } from '@/shared/format';

describe('formatMoney', () => {
  it.each([
    [null, '¥--'],
    [undefined, '¥--'],
    [0, '¥0.00'],
    [1234.5, '¥1,234.50'],
    [1234567.891, '¥1,234,567.89'],
    [0.1 + 0.2, '¥0.30'],
    // A text amount is the back end's own rendering.
    ['1234.5', '¥1234.5'],
    ['12.30元', '¥12.30元'],
  ])('%j gives %s', (amount, text) => {
    expect(formatMoney(amount)).toBe(text);
  });
});

// The machine's own zone must not leak into what is shown.
describe.each(['UTC', 'America/New_York', 'Asia/Tokyo'])('times on a machine in %s', (zone) => {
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

it('times do not depend on reading back a locale text, which the host\'s web engine cannot parse', () => {
  // The host's ICU writes "5:55:03\u202fAM", which its date parser reads as Invalid Date;
  // Node's parser reads that, so the stand-in is a text no parser reads.
  const unreadable = vi.spyOn(Date.prototype, 'toLocaleString').mockReturnValue('unreadable');
  try {
    expect(formatDateTime('2026-12-15T21:55:03.638Z')).toBe('2026-12-16 05:55:03');
    expect(formatDay('2026-12-15T16:30:00Z')).toBe('2026-12-16');
  } finally {
    unreadable.mockRestore();
  }
});
