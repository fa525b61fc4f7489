// The list of an account page: loaded whenever `load` changes (a new filter or page) and on
// `reload`; only the reply to the latest request is shown, and a failure keeps the rows.
import { message } from 'antd';
import type { PagedRows } from '@/features/admin-accounts/api';
import { useLoad } from '@/shared/useLoad';
import { failureText } from '@/shared/failure';

export interface AdminList<T> {
  rows: T[];
  total: number;
  loading: boolean;
  reload: () => void;
}

const NOTHING: PagedRows<never> = { items: [], total: 0 };

/** `load` must keep its identity while its query stands (useCallback over the query). */
export function useAdminList<T>(load: () => Promise<PagedRows<T>>, failurePrefix: string): AdminList<T> {
  const list = useLoad<PagedRows<T>>(load, {
    initial: NOTHING,
    onError: (error) => void message.error(failureText(failurePrefix, error)),
  });
  return {
    rows: list.data.items,
    total: list.data.total,
    loading: list.loading,
    reload: () => void list.reload(),
  };
}
