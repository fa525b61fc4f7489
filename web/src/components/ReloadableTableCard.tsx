// A card holding one table of rows read from the back end, with a "刷新" button; a failed read
// shows the page's failure text and keeps the rows it had. Only the latest read's answer counts,
// so a slow earlier read cannot put older rows back after a quick second "刷新".
import { Button, Card, message, type TableProps } from 'antd';
import DataTable from '@/components/DataTable';
import { ReloadOutlined } from '@ant-design/icons';
import { failureText } from '@/shared/failure';
import { useLoad } from '@/shared/useLoad';

interface Props<Row> extends Omit<TableProps<Row>, 'dataSource' | 'loading' | 'title'> {
  title: string;
  /** Keep its identity while the query stands: a new function reads again. */
  load: () => Promise<Row[]>;
  /** Put before the error's message, e.g. "加载操作日志失败: ". */
  failurePrefix: string;
}

export default function ReloadableTableCard<Row extends object>({ title, load, failurePrefix, ...table }: Props<Row>) {
  const rows = useLoad<Row[]>(load, {
    initial: [],
    onError: (error) => void message.error(failureText(failurePrefix, error)),
  });

  return (
    <Card
      title={title}
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void rows.reload()}>
          刷新
        </Button>
      }
    >
      <DataTable<Row> {...table} loading={rows.loading} dataSource={rows.data} />
    </Card>
  );
}
