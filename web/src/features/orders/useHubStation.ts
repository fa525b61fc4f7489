// The signed-in user's station, looked up once by each tab of the hub that opens.
import { useEffect, useState } from 'react';
import { message } from 'antd';
import { fetchMyStation } from '@/api/station';
import { readId } from '@/shared/read';
import type { Id } from './types';

export interface HubStation {
  id: Id;
  /** Fee per idle-goods item that the station charges for the check, in yuan. */
  fee: number;
}

/** Null until the station is known; it stays null when the lookup fails or names no station. */
export function useHubStation(): HubStation | null {
  const [station, setStation] = useState<HubStation | null>(null);
  useEffect(() => {
    let live = true;
    fetchMyStation().then(
      (answer) => {
        const found = answer.station;
        const id = readId(found?.id);
        if (!live || found === undefined || id === undefined) return;
        const fee = found.verificationFeeAmount;
        setStation({ id, fee: typeof fee === 'number' && Number.isFinite(fee) ? fee : 0 });
      },
      () => {
        if (live) void message.error('获取站点信息失败');
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return station;
}
