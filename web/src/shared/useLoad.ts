// Loading what a page shows. Answers may arrive out of order: only the latest request's answer
// or failure is applied; an overtaken one is dropped, and so is everything that arrives after
// the component is gone. A failure keeps the data held before.
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';

export interface LoadOptions<T> {
  /** Held until the first answer, and kept through failures. */
  initial: T;
  /** False loads nothing (and drops a request in flight) until it turns true. */
  enabled?: boolean;
  /** The latest request's answer, once it is applied. */
  onData?: (data: T) => void;
  /** The latest request's failure; an overtaken failure is not reported. */
  onError?: (error: unknown) => void;
}

export interface Load<T> {
  data: T;
  /** The latest request's failure, until an answer replaces it. */
  error: unknown;
  /** A request is in flight that was not asked for silently. */
  loading: boolean;
  /**
   * Asks again. `silent` leaves `loading` as it is (a timer's refresh). Resolves true when this
   * request's answer was applied, false when it failed or was overtaken.
   */
  reload: (options?: { silent?: boolean }) => Promise<boolean>;
  /** Changes the data held, e.g. after an action whose answer carries the new row. */
  setData: Dispatch<SetStateAction<T>>;
}

interface State<T> {
  data: T;
  error: unknown;
  loading: boolean;
}

/**
 * Loads on mount and whenever `fetcher` changes: keep its identity while its query stands
 * (useCallback over the query's values).
 */
export function useLoad<T>(fetcher: () => Promise<T>, options: LoadOptions<T>): Load<T> {
  const { initial, enabled = true } = options;
  const [state, setState] = useState<State<T>>(() => ({ data: initial, error: undefined, loading: enabled }));
  const latest = useRef(0);
  const mounted = useRef(false);
  const handlers = useRef(options);
  useEffect(() => {
    handlers.current = options;
  });
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(
    async (silent: boolean): Promise<boolean> => {
      const id = ++latest.current;
      const current = () => mounted.current && latest.current === id;
      if (!silent) setState((s) => (s.loading ? s : { ...s, loading: true }));
      let data: T;
      try {
        data = await fetcher();
      } catch (error) {
        if (!current()) return false;
        setState((s) => ({ ...s, error, loading: false }));
        handlers.current.onError?.(error);
        return false;
      }
      if (!current()) return false;
      setState({ data, error: undefined, loading: false });
      handlers.current.onData?.(data);
      return true;
    },
    [fetcher],
  );

  useEffect(() => {
    if (enabled) {
      void run(false);
      return;
    }
    latest.current++;
    setState((s) => (s.loading ? { ...s, loading: false } : s));
  }, [run, enabled]);

  const reload = useCallback((opts?: { silent?: boolean }) => run(opts?.silent === true), [run]);
  const setData = useCallback<Dispatch<SetStateAction<T>>>(
    (update) =>
      setState((s) => ({ ...s, data: typeof update === 'function' ? (update as (prev: T) => T)(s.data) : update })),
    [],
  );

  return { data: state.data, error: state.error, loading: state.loading, reload, setData };
}

/**
 * For loads a hook cannot hold (several lists in one effect, a chain of requests):
 * `begin()` marks a new request and returns a check that stays true only while no later
 * request has begun and the component is still mounted.
 */
export function useLatestRequest(): () => () => boolean {
  const latest = useRef(0);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => {
    const id = ++latest.current;
    return () => mounted.current && latest.current === id;
  }, []);
}
