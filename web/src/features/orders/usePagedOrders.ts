// The paged, filtered list of an order tab of the hub, with its counters. The list and,
// while no filter is chosen, the counters are asked for as one batch: any failure fails
// the load and keeps what was shown.
import { useCallback, useEffect, useState } from 'react';
import { message } from 'antd';
import { useLatestRequest } from '@/shared/useLoad';
import type { ListPage } from './rules';
import type { Id } from './types';
import { useHubStation, type HubStation } from './useHubStation';

export interface PagedOrdersSource<Row, Counts> {
  fetchPage: (stationId: Id, page: number, filter: string) => Promise<ListPage<Row>>;
  /** Asked for only without a filter; null leaves the counters as they were. */
  fetchCounts: (stationId: Id) => Promise<Counts | null>;
  initialCounts: Counts;
  /** The toast of a failed load. */
  failure: string;
}

export interface PagedOrders<Row, Counts> {
  station: HubStation | null;
  rows: Row[];
  total: number;
  loading: boolean;
  page: number;
  filter: string;
  counts: Counts;
  chooseFilter: (filter: string) => void;
  choosePage: (page: number) => void;
}

/** `source` is read as fixed for the tab's life: keep it a module constant. */
export function usePagedOrders<Row, Counts>(source: PagedOrdersSource<Row, Counts>): PagedOrders<Row, Counts> {
  const station = useHubStation();
  const stationId = station?.id;
  const [rows, setRows] = useState<Row[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [page, setPage] = useState(1);
  const [filter, setFilter] = useState('');
  const [counts, setCounts] = useState<Counts>(source.initialCounts);
  // Only the latest load may fill the list: an earlier answer is for another filter or page.
  const begin = useLatestRequest();

  const load = useCallback(
    async (nextPage: number, nextFilter: string) => {
      if (stationId === undefined) {
        setLoading(false);
        return;
      }
      const isLatest = begin();
      setLoading(true);
      try {
        const [reply, nextCounts] = await Promise.all([
          source.fetchPage(stationId, nextPage, nextFilter),
          nextFilter === '' ? source.fetchCounts(stationId) : null,
        ]);
        if (!isLatest()) return;
        setRows(reply.rows);
        setTotal(reply.total);
        setPage(reply.page);
        if (nextCounts !== null) setCounts(nextCounts);
      } catch {
        if (isLatest()) void message.error(source.failure);
      } finally {
        if (isLatest()) setLoading(false);
      }
    },
    [stationId, source, begin],
  );

  useEffect(() => {
    if (stationId !== undefined) void load(1, '');
  }, [stationId, load]);

  const chooseFilter = (value: string) => {
    setFilter(value);
    void load(1, value);
  };
  const choosePage = (next: number) => void load(next, filter);

  return { station, rows, total, loading, page, filter, counts, chooseFilter, choosePage };
}
