// The signed-in user's station, looked up once by each tab of the hub that opens.
import { message } from 'antd';
import { fetchMyStation } from '@/api/station';
import { readId } from '@/shared/read';
import { useLoad } from '@/shared/useLoad';
import type { Id } from './types';

export interface HubStation {
  id: Id;
  /** Fee per idle-goods item that the station charges for the check, in yuan. */
  fee: number;
}

async function readHubStation(): Promise<HubStation | null> {
  const found = (await fetchMyStation()).station;
  const id = readId(found?.id);
  if (found === undefined || id === undefined) return null;
  const fee = found.verificationFeeAmount;
  return { id, fee: typeof fee === 'number' && Number.isFinite(fee) ? fee : 0 };
}

/** Null until the station is known; it stays null when the lookup fails or names no station. */
export function useHubStation(): HubStation | null {
  return useLoad(readHubStation, {
    initial: null,
    onError: () => void message.error('获取站点信息失败'),
  }).data;
}
