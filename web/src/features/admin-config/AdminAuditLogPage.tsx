import type { TableColumnsType } from 'antd';
import ReloadableTableCard from '@/components/ReloadableTableCard';
import { fetchAuditLogs, type AuditLogEntry } from './api';
import { detailPreview } from './rules';

const COLUMNS: TableColumnsType<AuditLogEntry> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '操作人', dataIndex: 'operatorName', width: 120 },
  { title: '操作', dataIndex: 'action', width: 180 },
  { title: '目标', dataIndex: 'target', width: 200, ellipsis: true },
  {
    title: '详情',
    dataIndex: 'detailJson',
    width: 280,
    ellipsis: true,
    render: (value: AuditLogEntry['detailJson']) => detailPreview(value),
  },
  { title: 'IP地址', dataIndex: 'ipAddress', width: 130 },
  { title: '时间', dataIndex: 'createdAt', width: 170 },
];

export default function AdminAuditLogPage() {
  return (
    <ReloadableTableCard<AuditLogEntry>
      title="操作日志"
      load={fetchAuditLogs}
      failurePrefix="加载操作日志失败: "
      size="small"
      rowKey="id"
      columns={COLUMNS}
      pagination={{ defaultPageSize: 10, showSizeChanger: true, showTotal: (total) => `共 ${total} 条` }}
    />
  );
}
