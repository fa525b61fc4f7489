// Acting on something the page shows (a row, an offer, a dialog, the page itself). One request
// is in flight per key: a second click while the first is on its way sends nothing. Busy state
// is kept per key, so one row's spinner is not another's. What a finished request does runs only
// while the component is mounted; whether it still applies (the dialog still open for that row,
// the text still the one sent) is the caller's to check, with `useCurrent`.
import { useCallback, useEffect, useRef, useState } from 'react';

export type ActionKey = string | number;

export type ActionOutcome<R> =
  | { status: 'done'; value: R }
  | { status: 'failed'; error: unknown }
  /** Not sent: a request for this key was already in flight, or the component is gone. */
  | { status: 'skipped' };

export interface ActionOptions<K, A extends unknown[], R> {
  onDone?: (value: R, key: K, ...args: A) => void;
  onFailed?: (error: unknown, key: K, ...args: A) => void;
}

export interface Action<K, A extends unknown[], R> {
  run: (key: K, ...args: A) => Promise<ActionOutcome<R>>;
  isBusy: (key: K) => boolean;
  /** Some key is in flight. */
  busy: boolean;
}

export function useAction<K extends ActionKey, A extends unknown[], R>(
  perform: (key: K, ...args: A) => Promise<R>,
  options: ActionOptions<K, A, R> = {},
): Action<K, A, R> {
  // The ref answers a second click in the same tick; the state redraws the spinners.
  const inFlight = useRef(new Set<K>());
  const [busyKeys, setBusyKeys] = useState<ReadonlySet<K>>(() => new Set());
  const mounted = useRef(false);
  const latest = useRef({ perform, options });
  useEffect(() => {
    latest.current = { perform, options };
  });
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async (key: K, ...args: A): Promise<ActionOutcome<R>> => {
    if (!mounted.current || inFlight.current.has(key)) return { status: 'skipped' };
    inFlight.current.add(key);
    setBusyKeys(new Set(inFlight.current));
    const { perform: send } = latest.current;
    let outcome: ActionOutcome<R>;
    try {
      outcome = { status: 'done', value: await send(key, ...args) };
    } catch (error) {
      outcome = { status: 'failed', error };
    }
    inFlight.current.delete(key);
    if (!mounted.current) return outcome;
    setBusyKeys(new Set(inFlight.current));
    const { options: handlers } = latest.current;
    if (outcome.status === 'done') handlers.onDone?.(outcome.value, key, ...args);
    else if (outcome.status === 'failed') handlers.onFailed?.(outcome.error, key, ...args);
    return outcome;
  }, []);

  const isBusy = useCallback((key: K) => busyKeys.has(key), [busyKeys]);
  return { run, isBusy, busy: busyKeys.size > 0 };
}

/** The value as of the latest render, for code that runs after an await. */
export function useCurrent<T>(value: T): () => T {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  });
  return useCallback(() => ref.current, []);
}
