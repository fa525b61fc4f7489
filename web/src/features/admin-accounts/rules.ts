// What the administration account pages show for the back end's values.
import dayjs, { type Dayjs } from 'dayjs';
import type { DateRangeQuery } from '@/features/admin-accounts/api';

/** Integer fen as yuan: "¥" and exactly two decimals, no grouping (123456 -> ¥1234.56). */
export function formatFen(fen: number | null | undefined): string {
  if (typeof fen !== 'number' || !Number.isFinite(fen)) return '¥--';
  return `¥${(fen / 100).toFixed(2)}`;
}

/** An unsettled amount: only a positive one is shown. */
export function formatUnsettled(fen: number | null | undefined): string {
  return typeof fen === 'number' && fen > 0 ? formatFen(fen) : '-';
}

export type DateRange = [Dayjs, Dayjs] | null;

export function rangeQuery(range: DateRange): DateRangeQuery {
  if (range === null) return {};
  return { startDate: range[0].format('YYYY-MM-DD'), endDate: range[1].format('YYYY-MM-DD') };
}

/** The export's file name, from the local date of the machine. */
export function exportFileName(now: Date): string {
  return `finance_export_${dayjs(now).format('YYYYMMDD')}.csv`;
}

export type TagColor = 'green' | 'red' | 'orange' | undefined;

export function userStatusColor(text: string | undefined): TagColor {
  if (text === '正常') return 'green';
  return text === '冻结' ? 'red' : 'orange';
}

export function accessStatusColor(status: string | undefined): TagColor {
  if (status === 'active') return 'green';
  return status === 'inactive' ? 'red' : 'orange';
}

export function splitStatusColor(status: string | undefined): TagColor {
  switch (status) {
    case 'completed':
      return 'green';
    case 'pending':
      return 'orange';
    case 'failed':
      return 'red';
    default:
      return undefined;
  }
}

export function settlementStatusColor(status: string | undefined): TagColor {
  if (status === 'approved') return 'green';
  return status === 'rejected' ? 'red' : 'orange';
}

/** More than a week of waiting is overdue. */
export function pendingDaysColor(days: number): TagColor {
  return days > 7 ? 'red' : 'orange';
}
