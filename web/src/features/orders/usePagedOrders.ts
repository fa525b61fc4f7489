// The paged, filtered list of an order tab of the hub, with its counters. The list and,
// while no filter is chosen, the counters are asked for as one batch: any failure fails
// the load and keeps what was shown, and the pager and the filter then show what the rows
// on screen were asked with.
import { useCallback, useState } from 'react';
import { message } from 'antd';
import { useLoad } from '@/shared/useLoad';
import type { ListPage } from './hubRows';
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

interface Batch<Row, Counts> extends ListPage<Row> {
  counts: Counts | null;
  /** The filter the rows were asked with. */
  filter: string;
}

/** `source` is read as fixed for the tab's life: keep it a module constant. */
export function usePagedOrders<Row, Counts>(source: PagedOrdersSource<Row, Counts>): PagedOrders<Row, Counts> {
  const station = useHubStation();
  const stationId = station?.id;
  // Each choice is a new query, also the same page chosen again after a failure.
  const [query, setQuery] = useState({ page: 1, filter: '' });
  const [counts, setCounts] = useState<Counts>(source.initialCounts);
  // Loading from mount: the first request waits for the station, and the list shows its skeleton meanwhile.
  const [answered, setAnswered] = useState(false);

  const fetchBatch = useCallback(async (): Promise<Batch<Row, Counts>> => {
    if (stationId === undefined) throw new Error('no station');
    const [reply, nextCounts] = await Promise.all([
      source.fetchPage(stationId, query.page, query.filter),
      query.filter === '' ? source.fetchCounts(stationId) : null,
    ]);
    return { ...reply, counts: nextCounts, filter: query.filter };
  }, [stationId, query, source]);

  const list = useLoad(fetchBatch, {
    initial: { rows: [], total: 0, page: 1, counts: null, filter: '' },
    enabled: stationId !== undefined,
    onData: (batch) => {
      setAnswered(true);
      if (batch.counts !== null) setCounts(batch.counts);
    },
    onError: () => {
      setAnswered(true);
      void message.error(source.failure);
    },
  });

  const shown = list.data;
  const chooseFilter = (filter: string) => setQuery({ page: 1, filter });
  // Another page of the rows on screen, also after a filter that failed.
  const choosePage = (page: number) => setQuery({ page, filter: shown.filter });

  return {
    station,
    rows: shown.rows,
    total: shown.total,
    loading: list.loading || !answered,
    page: shown.page,
    // While a load runs the filter chosen; after it, the one of the rows on screen.
    filter: list.loading ? query.filter : shown.filter,
    counts,
    chooseFilter,
    choosePage,
  };
}
