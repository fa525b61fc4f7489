// Back-off polling shared by the counter stores.

/** Delay before the next poll, indexed by consecutive failures (capped at the last entry). */
export const POLL_DELAYS_MS = [30_000, 60_000, 120_000, 300_000, 300_000, 300_000] as const;

export interface Pollable {
  pollingTimer: ReturnType<typeof setTimeout> | null;
  pollingFailCount: number;
}

// The running chain of each store, by the store's getter: a restart starts a new
// chain, and a poll of the old one that is still under way does not go on.
const chains = new WeakMap<() => unknown, number>();

function chain<S extends Pollable>(
  get: () => S,
  set: (partial: Partial<Pollable>) => void,
  poll: () => Promise<void>,
  firstDelay: number | null,
): void {
  const mine = (chains.get(get) ?? 0) + 1;
  chains.set(get, mine);
  const schedule = (delay: number) => {
    const timer = setTimeout(async () => {
      try {
        await poll();
      } catch (error) {
        console.warn('[polling] poll failed:', error);
      }
      if (chains.get(get) !== mine) return;
      schedule(POLL_DELAYS_MS[Math.min(get().pollingFailCount, POLL_DELAYS_MS.length - 1)]);
    }, delay);
    set({ pollingTimer: timer });
  };
  schedule(firstDelay ?? POLL_DELAYS_MS[Math.min(get().pollingFailCount, POLL_DELAYS_MS.length - 1)]);
}

/** Chained one-shot timer: the next delay follows the outcome of the last poll, and polls never overlap. */
export function startBackoffPolling<S extends Pollable>(
  get: () => S,
  set: (partial: Partial<Pollable>) => void,
  poll: () => Promise<void>,
): void {
  if (get().pollingTimer !== null) return;
  chain(get, set, poll, null);
}

/**
 * Polls at once and then on the healthy cadence again, forgetting the failures
 * so far (a new account should not wait out the previous one's back-off).
 * Does nothing while polling was never started.
 */
export function restartBackoffPolling<S extends Pollable>(
  get: () => S,
  set: (partial: Partial<Pollable>) => void,
  poll: () => Promise<void>,
): void {
  const timer = get().pollingTimer;
  if (timer === null) return;
  clearTimeout(timer);
  set({ pollingFailCount: 0 });
  chain(get, set, poll, 0);
}
