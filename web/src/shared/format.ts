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

// The zone's wall-clock fields straight from Intl. Day.js's own zone conversion reads back a
// locale-formatted text, and the host's web engine cannot parse the narrow no-break space
// its ICU writes before "AM"/"PM": every time would read "Invalid Date" there.
const wallClock = new Intl.DateTimeFormat('en-US', {
  timeZone: DISPLAY_TIME_ZONE,
  hourCycle: 'h23',
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
});

function displayFields(value: dayjs.ConfigType): Record<string, string> | null {
  if (!value) return null;
  // A text without an offset is a UTC time from the back end.
  const parsed = dayjs.utc(value);
  if (!parsed.isValid()) return null;
  return Object.fromEntries(wallClock.formatToParts(parsed.toDate()).map((part) => [part.type, part.value]));
}

export function formatDateTime(value: dayjs.ConfigType): string {
  const f = displayFields(value);
  return f === null ? '-' : `${f.year}-${f.month}-${f.day} ${f.hour}:${f.minute}:${f.second}`;
}

export function formatDay(value: dayjs.ConfigType): string {
  const f = displayFields(value);
  return f === null ? '-' : `${f.year}-${f.month}-${f.day}`;
}
