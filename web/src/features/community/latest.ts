// Only the latest of overlapping requests may change what a page shows: a reply
// that arrives after a newer request started is dropped.
import { useCallback, useRef } from 'react';

/** Returns `begin`: each call starts a request and yields a check "is it still the latest?". */
export function useLatest(): () => () => boolean {
  const counter = useRef(0);
  return useCallback(() => {
    const mine = ++counter.current;
    return () => mine === counter.current;
  }, []);
}
