import dayjs from 'dayjs';
import utc from 'dayjs/plugin/utc';
import timezone from 'dayjs/plugin/timezone';

dayjs.extend(utc);
dayjs.extend(timezone);

/** Every time the workbench shows is Beijing time, whatever the machine's zone. */
export const DISPLAY_TIME_ZONE = 'Asia/Shanghai';

// One formatter for all amounts; zh-CN groups by thousands with a comma.
const money = new Intl.NumberFormat('zh-CN', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  useGrouping: true,
});

/**
 * Two decimals, rounded (the formatter rounds the shortest decimal that reads back as the
 * number, so 2.675 gives 2.68 and 59.99999999999999 gives 60.00), grouped by thousands.
 */
function cents(amount: number): string {
  // Less than half a cent either way is zero, without a sign.
  return money.format(Math.abs(amount) < 0.005 ? 0 : amount);
}

/** An amount in yuan; a text amount is shown as the back end sent it. */
export function formatMoney(amount: number | string | null | undefined): string {
  if (amount === null || amount === undefined) return '¥--';
  if (typeof amount === 'string') return `¥${amount}`;
  return `¥${cents(amount)}`;
}

/**
 * An amount for a statistic's `formatter`: antd's own formatter cuts the decimals past its
 * precision (59.99999999999999 would read 59.99). A missing amount reads 0.00, as the
 * statistic's own default of 0 would; a text that is no number is shown as it came.
 */
export function formatAmount(amount: number | string | null | undefined): string {
  if (amount === null || amount === undefined) return cents(0);
  const value = typeof amount === 'number' ? amount : Number(amount);
  if (typeof amount === 'string' && (amount.trim() === '' || !Number.isFinite(value))) return amount;
  return cents(value);
}

/**
 * A name for a statistic's `formatter`, shown as written: antd's own formatter groups an
 * all-digit text as a number ("2024" would read "2,024").
 */
export function asWritten(value: number | string | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}

const zoneParts = new Intl.DateTimeFormat('en-US', {
  timeZone: DISPLAY_TIME_ZONE,
  hourCycle: 'h23',
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
});

/** Minutes east of UTC of the display zone at that instant. */
function displayZoneOffset(instant: Date): number {
  const part = (type: Intl.DateTimeFormatPartTypes) =>
    Number(zoneParts.formatToParts(instant).find((p) => p.type === type)?.value);
  const wall = Date.UTC(part('year'), part('month') - 1, part('day'), part('hour'), part('minute'), part('second'));
  return Math.round((wall - Math.floor(instant.getTime() / 1000) * 1000) / 60_000);
}

/**
 * The time as the display zone's wall clock, for formatting only: the UTC time that reads as that
 * wall clock. Day.js's own `tz()` re-parses the text of `toLocaleString`, which newer ICU writes
 * with a narrow no-break space that the host's engine cannot parse ("Invalid Date"), and its
 * `utcOffset()` goes through the machine's zone, an hour off when the machine's summer time
 * starts or ends between the instant and the wall clock; the zone's offset is read from its
 * parts and added here instead.
 */
export function inDisplayZone(time: dayjs.Dayjs): dayjs.Dayjs {
  return dayjs.utc(time.valueOf() + displayZoneOffset(time.toDate()) * 60_000);
}

/**
 * A back-end time as the display zone's wall clock, written with `pattern`: the one rule for
 * every time a page shows, so the same time reads the same day on every page whatever the
 * machine's zone. `missing` stands for an empty value or one that does not parse.
 */
function formatTime(value: dayjs.ConfigType, pattern: string, missing: string): string {
  if (!value) return missing;
  // A text without an offset is a UTC time from the back end.
  const parsed = dayjs.utc(value);
  if (!parsed.isValid()) return missing;
  return inDisplayZone(parsed).format(pattern);
}

export function formatDateTime(value: dayjs.ConfigType): string {
  return formatTime(value, 'YYYY-MM-DD HH:mm:ss', '-');
}

export function formatDay(value: dayjs.ConfigType): string {
  return formatTime(value, 'YYYY-MM-DD', '-');
}

/** To the minute: "2024-03-05 02:30". */
export function formatMinute(value: dayjs.ConfigType, missing = '-'): string {
  return formatTime(value, 'YYYY-MM-DD HH:mm', missing);
}

/**
 * The zh-CN locale's date and time form ("2024/3/5 02:30:00"), written from the pattern
 * rather than by `toLocaleString`, which would take the machine's zone.
 */
export function formatDateTimeZh(value: dayjs.ConfigType, missing = '-'): string {
  return formatTime(value, 'YYYY/M/D HH:mm:ss', missing);
}
