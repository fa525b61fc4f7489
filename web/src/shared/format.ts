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

function formatTime(value: dayjs.ConfigType, pattern: string): string {
  if (!value) return '-';
  // A text without an offset is a UTC time from the back end.
  const parsed = dayjs.utc(value);
  if (!parsed.isValid()) return '-';
  return parsed.tz(DISPLAY_TIME_ZONE).format(pattern);
}

export function formatDateTime(value: dayjs.ConfigType): string {
  return formatTime(value, 'YYYY-MM-DD HH:mm:ss');
}

export function formatDay(value: dayjs.ConfigType): string {
  return formatTime(value, 'YYYY-MM-DD');
}
