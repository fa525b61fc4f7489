// Opening the page an alert points at. A pop-up card or a toast for the page already shown must
// still show its news, but the router keeps a mounted page as it is when only the location's key
// changes. So the navigation carries a mark, and a page that stays mounted asks again when a
// marked navigation lands on it.
import { useCallback, useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';

interface AlertVisit {
  alertVisit: true;
}

const ALERT_VISIT: AlertVisit = { alertVisit: true };

function isAlertVisit(state: unknown): boolean {
  return typeof state === 'object' && state !== null && (state as Partial<AlertVisit>).alertVisit === true;
}

/**
 * Navigates to an alert's page. The page already shown is replaced, not entered a second time,
 * so going back leaves it.
 */
export function useOpenAlertTarget(): (path: string) => void {
  const navigate = useNavigate();
  const { pathname, search, hash } = useLocation();
  const here = pathname + search + hash;
  return useCallback(
    (path: string) => void navigate(path, { replace: path === here, state: ALERT_VISIT }),
    [navigate, here],
  );
}

/**
 * Calls `refresh` when an alert's navigation lands on the page while it stays mounted. The
 * navigation that mounts the page is left to the page's own first load.
 */
export function useAlertRevisit(refresh: () => void): void {
  const { key, state } = useLocation();
  const seen = useRef(key);
  const latest = useRef(refresh);
  useEffect(() => {
    latest.current = refresh;
  });
  useEffect(() => {
    if (key === seen.current) return;
    seen.current = key;
    if (isAlertVisit(state)) latest.current();
  }, [key, state]);
}
