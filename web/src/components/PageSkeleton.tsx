import { Card, Skeleton } from 'antd';

export interface PageSkeletonProps {
  rows?: number;
  type?: 'card' | 'list';
}

/** Stands in for a page's content while its first load runs. */
export default function PageSkeleton({ rows = 3, type = 'card' }: PageSkeletonProps) {
  if (type === 'list') {
    return (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        {Array.from({ length: rows }, (_, index) => (
          <Card key={index}>
            <Skeleton active paragraph={{ rows: 2 }} />
          </Card>
        ))}
      </div>
    );
  }
  return (
    <Card>
      <Skeleton active paragraph={{ rows }} />
    </Card>
  );
}
