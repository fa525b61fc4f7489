// Replies may arrive out of order: a list shows the reply to its latest request only.
import { useCallback, useEffect, useRef } from 'react';

/**
 * `begin()` marks a new request and returns a check that stays true only while no later
 * request has begun and the component is still mounted.
 */
export function useLatestRequest(): () => () => boolean {
  const latest = useRef(0);
  const mounted = useRef(true);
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
