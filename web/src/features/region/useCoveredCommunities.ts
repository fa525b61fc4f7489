// What the covered-communities page loads: the station, its covered communities, the stats of
// the bound ones and the pending applications. Each list keeps the latest request's answer;
// the stats and the applications wait for the station and fail quietly to an empty list.
import { useCallback, useRef } from 'react';
import { fetchMyStation } from '@/api/station';
import { readId, readRecord } from '@/shared/read';
import { useLoad } from '@/shared/useLoad';
import { fetchCommunityApplications, fetchCommunityStats, fetchCoveredCommunities } from '@/features/region/api';
import type { CommunityApplication, CommunityStat, CoveredCommunities, Id } from '@/features/region/types';

const NO_STATION = '未找到站点信息，无法加载覆盖小区';

async function myStationId(): Promise<Id> {
  const id = readId(readRecord(readRecord(await fetchMyStation())?.station)?.id);
  if (id === undefined || id === 0) throw new Error(NO_STATION);
  return id;
}

export function useCoveredCommunities() {
  // The station id of the latest answer, for a reload that runs on after an await.
  const answeredStation = useRef<Id>(0);
  const station = useLoad<Id>(myStationId, {
    initial: 0,
    onData: (id) => {
      answeredStation.current = id;
    },
  });
  const stationId = station.data;
  const known = stationId !== 0;

  const fetchCovered = useCallback(() => fetchCoveredCommunities(stationId), [stationId]);
  const covered = useLoad<CoveredCommunities | null>(fetchCovered, { initial: null, enabled: known });

  const fetchStats = useCallback(() => fetchCommunityStats(stationId).catch((): CommunityStat[] => []), [stationId]);
  const stats = useLoad<CommunityStat[]>(fetchStats, { initial: [], enabled: known });

  const fetchApplications = useCallback(
    () => fetchCommunityApplications(stationId).catch((): CommunityApplication[] => []),
    [stationId],
  );
  const applications = useLoad<CommunityApplication[]>(fetchApplications, { initial: [], enabled: known });

  const { reload: reloadStation } = station;
  const { reload: reloadCoveredList } = covered;
  /** Asks for the station again, then for its covered communities. */
  const reloadCovered = useCallback(async () => {
    if (!(await reloadStation())) return;
    // Another station's list loads by itself, since its fetcher changes.
    if (answeredStation.current === stationId) await reloadCoveredList();
  }, [reloadStation, reloadCoveredList, stationId]);

  return {
    stationId,
    reply: covered.data,
    /** The station's failure, else the list's; undefined while neither failed. */
    error: station.error ?? covered.error,
    reloadCovered,
    stats: stats.data,
    statsLoading: stats.loading,
    reloadStats: stats.reload,
    applications: applications.data,
    applicationsLoading: applications.loading,
    reloadApplications: applications.reload,
  };
}
