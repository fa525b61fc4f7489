import type { TableColumnsType } from 'antd';
import ReloadableTableCard from '@/components/ReloadableTableCard';
import { fetchEntryConfig, type EntryConfigItem } from './api';

const COLUMNS: TableColumnsType<EntryConfigItem> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '入口标识', dataIndex: 'entryKey' },
  { title: '显示名称', dataIndex: 'displayName', width: 200, ellipsis: true },
  { title: '业务范围', dataIndex: 'scope', width: 80 },
  { title: '区域编号', dataIndex: 'regionId', width: 80 },
  { title: '排序', dataIndex: 'sort', width: 60 },
  { title: '图片', dataIndex: 'imageUrl', width: 200, ellipsis: true },
  { title: '顶部文字', dataIndex: 'topText', width: 160, ellipsis: true },
];

export default function AdminEntryConfigPage() {
  return (
    <ReloadableTableCard<EntryConfigItem>
      title="入口配置"
      load={fetchEntryConfig}
      failurePrefix="加载入口配置失败: "
      rowKey="id"
      columns={COLUMNS}
      pagination={false}
      locale={{ emptyText: '暂无入口配置' }}
    />
  );
}
