// The list of an account page and the query it was asked with (filters and page). Every ask
// sends, the same query again too; only the reply to the latest request is shown, and a failure
// keeps the rows. The query the page shows (its pager, its filters) is that of the request in
// flight, and otherwise that of the rows on screen: a page that failed to load is not shown as
// the current one over the rows of another.
import { useCallback, useState } from 'react';
import { message } from 'antd';
import type { PagedRows } from '@/features/admin-accounts/api';
import { useLoad } from '@/shared/useLoad';
import { failureText } from '@/shared/failure';

export interface AdminList<Q, T> {
  rows: T[];
  total: number;
  loading: boolean;
  /** What the pager and the filters show. */
  query: Q;
  /** Loads the list for `query`. */
  ask: (query: Q) => void;
  /** Loads the shown query again. */
  reload: () => void;
}

interface Shown<Q, T> extends PagedRows<T> {
  query: Q;
}

/** `fetchList` must keep its identity (a module function, or useCallback). */
export function useAdminList<Q, T>(
  initialQuery: Q,
  fetchList: (query: Q) => Promise<PagedRows<T>>,
  failurePrefix: string,
): AdminList<Q, T> {
  // A new object for each ask, so asking for the shown query again loads it again.
  const [request, setRequest] = useState(() => ({ query: initialQuery }));
  const load = useCallback(
    () => fetchList(request.query).then((page): Shown<Q, T> => ({ ...page, query: request.query })),
    [fetchList, request],
  );
  const list = useLoad<Shown<Q, T>>(load, {
    initial: { items: [], total: 0, query: initialQuery },
    onError: (error) => void message.error(failureText(failurePrefix, error)),
  });
  const query = list.loading ? request.query : list.data.query;
  const ask = useCallback((next: Q) => setRequest({ query: next }), []);
  return {
    rows: list.data.items,
    total: list.data.total,
    loading: list.loading,
    query,
    ask,
    reload: () => ask(query),
  };
}
