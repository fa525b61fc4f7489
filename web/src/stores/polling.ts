// Back-off polling shared by the counter stores.

/** Delay before the next poll, indexed by consecutive failures (capped at the last entry). */
export const POLL_DELAYS_MS = [30_000, 60_000, 120_000, 300_000, 300_000, 300_000] as const;

export interface Pollable {
  pollingTimer: ReturnType<typeof setTimeout> | null;
  pollingFailCount: number;
}

/** Chained one-shot timer: the next delay follows the outcome of the last poll, and polls never overlap. */
export function startBackoffPolling<S extends Pollable>(
  get: () => S,
  set: (partial: Partial<Pollable>) => void,
  poll: () => Promise<void>,
): void {
  if (get().pollingTimer !== null) return;
  const schedule = () => {
    const delay = POLL_DELAYS_MS[Math.min(get().pollingFailCount, POLL_DELAYS_MS.length - 1)];
    const timer = setTimeout(async () => {
      try {
        await poll();
      } catch (error) {
        console.warn('[polling] poll failed:', error);
      }
      schedule();
    }, delay);
    set({ pollingTimer: timer });
  };
  schedule();
}
