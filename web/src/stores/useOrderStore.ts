// Pending-work counters of the station, refreshed by back-off polling.
import { create } from 'zustand';
import { fetchStationDisputeCount, fetchStationOverview } from '@/api/station';
import { restartBackoffPolling, startBackoffPolling } from '@/stores/polling';

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export interface OrderState {
  pendingCount: number;
  purchasePendingCount: number;
  reviewPendingCount: number;
  disputeCount: number;
  pollingTimer: ReturnType<typeof setTimeout> | null;
  pollingFailCount: number;
  fetchPendingCount: () => Promise<void>;
  startPolling: () => void;
  /** Forgets the counters of the account that ended; answers still under way for it are dropped. */
  reset: () => void;
  /** Polls at once, with the back-off forgotten. */
  pollNow: () => void;
}

const initialCounters = { pendingCount: 0, purchasePendingCount: 0, reviewPendingCount: 0, disputeCount: 0 };

// Bumped by reset, so an answer for the previous account is not stored for the next one.
let generation = 0;
// Counts the loads, polls and those after an action alike: only the latest one started stores
// its counters, so a poll that began before an order was accepted cannot bring it back.
let latestLoad = 0;

export const useOrderStore = create<OrderState>()((set, get) => ({
  ...initialCounters,
  pollingTimer: null,
  pollingFailCount: 0,
  async fetchPendingCount() {
    const mine = generation;
    const load = ++latestLoad;
    let overview: Record<string, unknown>;
    try {
      overview = (await fetchStationOverview()) ?? {};
    } catch (error) {
      console.warn('[orderStore] fetchPendingCount failed:', error);
      if (mine === generation) set((state) => ({ pollingFailCount: state.pollingFailCount + 1 }));
      return;
    }
    let disputeCount: number;
    try {
      disputeCount = await fetchStationDisputeCount();
    } catch {
      disputeCount = 0;
    }
    if (mine !== generation) return;
    // An overtaken answer is dropped; the load itself went well all the same.
    if (load !== latestLoad) {
      set({ pollingFailCount: 0 });
      return;
    }
    set({
      pendingCount: count(overview.pendingCount),
      purchasePendingCount:
        count(overview.entrustPaidCount) +
        count(overview.entrustPurchasingCount) +
        count(overview.entrustPurchasedCount),
      reviewPendingCount: count(overview.pendingReviewCount),
      disputeCount,
      pollingFailCount: 0,
    });
  },
  startPolling() {
    startBackoffPolling(get, set, () => get().fetchPendingCount());
  },
  reset() {
    generation++;
    set(initialCounters);
  },
  pollNow() {
    restartBackoffPolling(get, set, () => get().fetchPendingCount());
  },
}));
