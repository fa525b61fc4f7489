// The body of an order tab of the hub: its skeleton while loading, its empty state, or
// the entries with the pagination centred below them.
import type { ReactNode } from 'react';
import { Card, Empty, Pagination } from 'antd';
import PageSkeleton from '@/components/PageSkeleton';
import { HUB_PAGE_SIZE } from './api';

export interface PagedListProps {
  loading: boolean;
  empty: string;
  page: number;
  total: number;
  onPage: (page: number) => void;
  /** The entries; none shows the empty state. */
  children: ReactNode[];
}

export default function PagedList({ loading, empty, page, total, onPage, children }: PagedListProps) {
  if (loading) return <PageSkeleton type="list" rows={3} />;
  if (children.length === 0) {
    return (
      <Card>
        <Empty description={empty} />
      </Card>
    );
  }
  return (
    <>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>{children}</div>
      <div style={{ textAlign: 'center' }}>
        <Pagination
          size="small"
          current={page}
          pageSize={HUB_PAGE_SIZE}
          total={total}
          showSizeChanger={false}
          showTotal={(count) => `共 ${count} 条`}
          onChange={onPage}
        />
      </div>
    </>
  );
}
