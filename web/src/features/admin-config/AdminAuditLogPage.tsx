import { useCallback, useEffect, useState } from 'react';
import { Button, Card, Table, message, type TableColumnsType } from 'antd';
import { ReloadOutlined } from '@ant-design/icons';
import { fetchAuditLogs, type AuditLogEntry } from './api';
import { detailPreview } from './rules';
import { failureText } from '@/shared/failure';

const COLUMNS: TableColumnsType<AuditLogEntry> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '操作人', dataIndex: 'operatorName', width: 120 },
  { title: '操作', dataIndex: 'action', width: 180 },
  { title: '目标', dataIndex: 'target', width: 200, ellipsis: true },
  { title: '详情', dataIndex: 'detailJson', ellipsis: true, render: (value: AuditLogEntry['detailJson']) => detailPreview(value) },
  { title: 'IP地址', dataIndex: 'ipAddress', width: 130 },
  { title: '时间', dataIndex: 'createdAt', width: 170 },
];

export default function AdminAuditLogPage() {
  const [entries, setEntries] = useState<AuditLogEntry[]>([]);
  const [loading, setLoading] = useState(true);

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      setEntries(await fetchAuditLogs());
    } catch (error) {
      void message.error(failureText('加载操作日志失败: ', error));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  return (
    <Card
      title="操作日志"
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void reload()}>
          刷新
        </Button>
      }
    >
      <Table<AuditLogEntry>
        size="small"
        rowKey="id"
        loading={loading}
        columns={COLUMNS}
        dataSource={entries}
        scroll={{ x: 1000 }}
        pagination={{ defaultPageSize: 10, showSizeChanger: true, showTotal: (total) => `共 ${total} 条` }}
      />
    </Card>
  );
}
