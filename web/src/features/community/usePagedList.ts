// One page of a console list: rows and total of the current page and page size, loaded again
// whenever they or the page's filter change. Only the reply to the latest request is shown; a
// failed load keeps the rows held before and says so.
import { useCallback, useState } from 'react';
import { message } from 'antd';
import { errorText } from '@/shared/failure';
import { useLoad } from '@/shared/useLoad';
import type { PageOf } from '@/features/community/types';

/** Asks for one page; a new function (another filter) loads again. */
export type PageFetcher<Row> = (page: number, pageSize: number) => Promise<PageOf<Row>>;

export function usePagedList<Row>(fetchPage: PageFetcher<Row>, failureText: string) {
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(20);
  const fetchCurrent = useCallback(() => fetchPage(page, pageSize), [fetchPage, page, pageSize]);
  const { data, loading, reload } = useLoad<PageOf<Row> | null>(fetchCurrent, {
    initial: null,
    onError: (failure) => void message.error(errorText(failure, failureText)),
  });
  const rows = Array.isArray(data?.list) ? data.list : [];

  const pagination = {
    current: page,
    pageSize,
    total: data?.total ?? 0,
    showSizeChanger: true,
    onChange: (nextPage: number, nextSize: number) => {
      setPage(nextPage);
      setPageSize(nextSize);
    },
  };

  /** `load` resolves once its answer is in (or has failed or been overtaken). */
  return { loading, rows, setPage, load: reload, pagination };
}
