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

/** An amount in yuan; a text amount is shown as the back end sent it. */
export function formatMoney(amount: number | string | null | undefined): string {
  if (amount === null || amount === undefined) return '¥--';
  if (typeof amount === 'string') return `¥${amount}`;
  return `¥${money.format(amount)}`;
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
 * The time as the display zone's wall clock. Day.js's own `tz()` re-parses the text of
 * `toLocaleString`, which newer ICU writes with a narrow no-break space that the host's
 * engine cannot parse ("Invalid Date"); the zone's offset is read from its parts instead.
 */
export function inDisplayZone(time: dayjs.Dayjs): dayjs.Dayjs {
  return time.utcOffset(displayZoneOffset(time.toDate()));
}

function formatTime(value: dayjs.ConfigType, pattern: string): string {
  if (!value) return '-';
  // A text without an offset is a UTC time from the back end.
  const parsed = dayjs.utc(value);
  if (!parsed.isValid()) return '-';
  return inDisplayZone(parsed).format(pattern);
}

export function formatDateTime(value: dayjs.ConfigType): string {
  return formatTime(value, 'YYYY-MM-DD HH:mm:ss');
}

export function formatDay(value: dayjs.ConfigType): string {
  return formatTime(value, 'YYYY-MM-DD');
}
