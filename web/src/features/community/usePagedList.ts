// One page of a console list: rows and total of the current page and page size, loaded again
// whenever they or the page's filter change. Only the reply to the latest request is shown; a
// failed load keeps the rows held before and says so.
import { useCallback, useEffect, useState } from 'react';
import { message } from 'antd';
import { useLatestRequest } from '@/shared/useLoad';
import { errorText } from '@/features/community/rules';
import type { PageOf } from '@/features/community/types';

/** Asks for one page; a new function (another filter) loads again. */
export type PageFetcher<Row> = (page: number, pageSize: number) => Promise<PageOf<Row>>;

export function usePagedList<Row>(fetchPage: PageFetcher<Row>, failureText: string) {
  const [loading, setLoading] = useState(false);
  const [rows, setRows] = useState<Row[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(20);
  const begin = useLatestRequest();

  const load = useCallback(async () => {
    const isLatest = begin();
    setLoading(true);
    try {
      const reply = await fetchPage(page, pageSize);
      if (!isLatest()) return;
      setRows(Array.isArray(reply.list) ? reply.list : []);
      setTotal(reply.total ?? 0);
    } catch (failure) {
      if (isLatest()) void message.error(errorText(failure, failureText));
    } finally {
      if (isLatest()) setLoading(false);
    }
  }, [begin, fetchPage, failureText, page, pageSize]);

  useEffect(() => {
    void load();
  }, [load]);

  const pagination = {
    current: page,
    pageSize,
    total,
    showSizeChanger: true,
    onChange: (nextPage: number, nextSize: number) => {
      setPage(nextPage);
      setPageSize(nextSize);
    },
  };

  return { loading, rows, setPage, load, pagination };
}
