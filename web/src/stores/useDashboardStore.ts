// Station overview figures and the current station.
import { create } from 'zustand';
import { ApiError } from '@/api/client';
import { fetchMyStation, fetchStationOverview } from '@/api/station';
import { readId, readRecord, readText } from '@/shared/read';
import { useAuthStore, type AuthState } from '@/stores/useAuthStore';

export interface CurrentStation {
  id: string | number;
  name?: string;
}

export interface DashboardState {
  stats: Record<string, unknown> | null;
  currentStation: CurrentStation | null;
  statsLoading: boolean;
  stationLoading: boolean;
  error: string | null;
  fetchStats: () => Promise<void>;
  fetchCurrentStation: () => Promise<void>;
  reset: () => void;
}

const initialDashboardState = {
  stats: null,
  currentStation: null,
  statsLoading: false,
  stationLoading: false,
  error: null,
} satisfies Partial<DashboardState>;

// Bumped by reset, so an answer for the previous account is not stored for the next one.
let generation = 0;
// Counts the overview loads: only the latest one started stores its answer or failure.
let latestStats = 0;

export const useDashboardStore = create<DashboardState>()((set, get) => ({
  ...initialDashboardState,

  async fetchStats() {
    const mine = generation;
    const load = ++latestStats;
    const current = () => mine === generation && load === latestStats;
    set({ statsLoading: true, error: null });
    try {
      // The figures are read one by one as counts; an answer that is no record has none.
      const stats = readRecord(await fetchStationOverview()) ?? null;
      if (current()) set({ stats });
    } catch (error) {
      if (current()) set({ error: error instanceof ApiError ? error.message : '加载站点统计失败' });
    } finally {
      if (current()) set({ statsLoading: false });
    }
  },

  async fetchCurrentStation() {
    if (get().currentStation !== null || get().stationLoading) return;
    const mine = generation;
    set({ stationLoading: true });
    try {
      // A station id or name of the wrong type is missing: no id, no current station.
      const station = readRecord(readRecord(await fetchMyStation())?.station);
      const id = readId(station?.id);
      if (mine === generation && id !== undefined) {
        set({ currentStation: { id, name: readText(station?.name) } });
      }
    } catch {
      // Silent: the titles simply show no station.
    } finally {
      if (mine === generation) set({ stationLoading: false });
    }
  },

  reset() {
    generation++;
    set(initialDashboardState);
  },
}));

/** The figures belong to the account that loaded them: the end of an account resets them. */
export function startDashboardReset(): () => void {
  return useAuthStore.subscribe(dashboardFollowsSession);
}

/** One change of the session, as the dashboard's figures follow it. */
export function dashboardFollowsSession(state: AuthState, previous: AuthState): void {
  if (state.token !== previous.token && previous.token !== null) useDashboardStore.getState().reset();
}
