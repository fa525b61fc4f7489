// A card holding one table of rows read from the back end, with a "刷新" button; a failed read
// shows the page's failure text and keeps the rows it had. Only the latest read's answer counts,
// so a slow earlier read cannot put older rows back after a quick second "刷新".
import { useCallback, useEffect, useState } from 'react';
import { Button, Card, Table, message, type TableProps } from 'antd';
import { ReloadOutlined } from '@ant-design/icons';
import { failureText } from '@/shared/failure';
import { useLatestRequest } from '@/shared/useLoad';

interface Props<Row> extends Omit<TableProps<Row>, 'dataSource' | 'loading' | 'title'> {
  title: string;
  load: () => Promise<Row[]>;
  /** Put before the error's message, e.g. "加载操作日志失败: ". */
  failurePrefix: string;
}

export default function ReloadableTableCard<Row extends object>({ title, load, failurePrefix, ...table }: Props<Row>) {
  const [rows, setRows] = useState<Row[]>([]);
  const [loading, setLoading] = useState(true);
  const begin = useLatestRequest();

  const reload = useCallback(async () => {
    const isLatest = begin();
    setLoading(true);
    try {
      const next = await load();
      if (isLatest()) setRows(next);
    } catch (error) {
      if (isLatest()) void message.error(failureText(failurePrefix, error));
    } finally {
      if (isLatest()) setLoading(false);
    }
  }, [load, failurePrefix, begin]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return (
    <Card
      title={title}
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void reload()}>
          刷新
        </Button>
      }
    >
      <Table<Row> {...table} loading={loading} dataSource={rows} />
    </Card>
  );
}
