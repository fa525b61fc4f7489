// One page of a console list under the page's filter: rows and total of a page, page size and
// filter, loaded again whenever one of them is asked for (the same one again too). Only the
// reply to the latest request is shown; a failed load keeps the rows held before and says so.
// The pager and the filter show the query of the request in flight, and otherwise that of the
// rows on screen: a page that failed to load is not shown over the rows of another.
import { useCallback, useRef, useState } from 'react';
import { message } from 'antd';
import { errorText } from '@/shared/failure';
import { useCurrent } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import type { PageOf } from '@/features/community/types';

/** Asks for one page under a filter; it must keep its identity (a module function, or useCallback). */
export type PageFetcher<Filter, Row> = (page: number, pageSize: number, filter: Filter) => Promise<PageOf<Row>>;

interface PageQuery<Filter> {
  page: number;
  pageSize: number;
  filter: Filter;
}

interface Loaded<Filter, Row> {
  query: PageQuery<Filter>;
  reply: PageOf<Row> | null;
}

export function usePagedList<Filter, Row>(
  initialFilter: Filter,
  fetchPage: PageFetcher<Filter, Row>,
  failureText: string,
) {
  const [first] = useState<PageQuery<Filter>>(() => ({ page: 1, pageSize: 20, filter: initialFilter }));
  // What the next request asks for; the state redraws the pager while it is on its way.
  const asked = useRef(first);
  const [inFlight, setInFlight] = useState(first);
  const fetchAsked = useCallback(async (): Promise<Loaded<Filter, Row>> => {
    const query = asked.current;
    return { query, reply: await fetchPage(query.page, query.pageSize, query.filter) };
  }, [fetchPage]);
  const { data, loading, reload } = useLoad<Loaded<Filter, Row>>(fetchAsked, {
    initial: { query: first, reply: null },
    onError: (failure) => void message.error(errorText(failure, failureText)),
  });
  const shown = loading ? inFlight : data.query;
  const current = useCurrent(shown);

  /** Resolves once its answer is in (or has failed or been overtaken). */
  const ask = useCallback(
    (query: PageQuery<Filter>) => {
      asked.current = query;
      setInFlight(query);
      return reload();
    },
    [reload],
  );
  const rows = Array.isArray(data.reply?.list) ? data.reply.list : [];

  const pagination = {
    current: shown.page,
    pageSize: shown.pageSize,
    total: data.reply?.total ?? 0,
    showSizeChanger: true,
    onChange: (page: number, pageSize: number) => void ask({ ...current(), page, pageSize }),
  };

  return {
    loading,
    rows,
    /** The filter of the rows shown, or of the request on its way. */
    filter: shown.filter,
    /** Applies a filter from page 1. */
    setFilter: (filter: Filter) => void ask({ ...current(), page: 1, filter }),
    /** Loads the shown page again; resolves once its answer is in (or has failed or been overtaken). */
    load: () => ask(current()),
    pagination,
  };
}
