// The station endpoints the shell uses: the overview and the dispute count the pending-work
// counters and the dashboard poll, and the station the session's account runs.
import { apiGet } from '@/api/client';
import { readNumber, readRecord, type Fields } from '@/shared/read';

/** The station answer: its `station` record, missing when the answer holds none. */
export interface MyStationAnswer {
  station?: Fields;
}

/** The overview's fields, missing when the answer is no record; each reader takes its counts. */
export const readStationOverview = (answer: unknown): Fields | undefined => readRecord(answer);

export const readMyStationAnswer = (answer: unknown): MyStationAnswer => ({
  station: readRecord(readRecord(answer)?.station),
});

/** The open disputes: `total` when it is a number, else the length of `items`, else none. */
export function readDisputeCount(answer: unknown): number {
  const r = readRecord(answer);
  const total = readNumber(r?.total);
  if (total !== undefined) return total;
  return Array.isArray(r?.items) ? r.items.length : 0;
}

export async function fetchStationOverview(): Promise<Fields | undefined> {
  return readStationOverview(await apiGet('/api/v3/station/overview'));
}

export async function fetchMyStation(): Promise<MyStationAnswer> {
  return readMyStationAnswer(await apiGet('/api/v3/station/my'));
}

export async function fetchStationDisputeCount(): Promise<number> {
  return readDisputeCount(await apiGet('/api/v3/station/disputes'));
}
