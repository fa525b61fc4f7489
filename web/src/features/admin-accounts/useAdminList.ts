// The list of an account page: loaded whenever `load` changes (a new filter or page) and on
// `reload`; only the reply to the latest request is shown, and a failure keeps the rows.
import { useCallback, useEffect, useState } from 'react';
import { message } from 'antd';
import type { PagedRows } from '@/features/admin-accounts/api';
import { useLatestRequest } from '@/shared/useLoad';
import { failureText } from '@/shared/failure';

export interface AdminList<T> {
  rows: T[];
  total: number;
  loading: boolean;
  reload: () => void;
}

/** `load` must keep its identity while its query stands (useCallback over the query). */
export function useAdminList<T>(load: () => Promise<PagedRows<T>>, failurePrefix: string): AdminList<T> {
  const [rows, setRows] = useState<T[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  // Bumped by reload: a load even when the query did not change.
  const [reloads, setReloads] = useState(0);
  const begin = useLatestRequest();

  useEffect(() => {
    const isLatest = begin();
    setLoading(true);
    load()
      .then(
        (reply) => {
          if (!isLatest()) return;
          setRows(reply.items);
          setTotal(reply.total);
        },
        (error: unknown) => {
          if (isLatest()) void message.error(failureText(failurePrefix, error));
        },
      )
      .finally(() => {
        if (isLatest()) setLoading(false);
      });
  }, [begin, load, failurePrefix, reloads]);

  const reload = useCallback(() => setReloads((n) => n + 1), []);
  return { rows, total, loading, reload };
}
