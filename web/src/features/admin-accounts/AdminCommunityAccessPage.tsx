import { Button, Card, Tag } from 'antd';
import DataTable from '@/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { ReloadOutlined } from '@ant-design/icons';
import { accessModeLabel, recordStatusLabel } from '@/shared/labels';
import { fetchCommunityAccess, type CommunityAccessRow } from '@/features/admin-accounts/api';
import { accessStatusColor } from '@/features/admin-accounts/rules';
import { useAdminList } from '@/features/admin-accounts/useAdminList';

const columns: ColumnsType<CommunityAccessRow> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '小区名称', dataIndex: 'name', width: 200, ellipsis: true },
  { title: '省份', dataIndex: 'province', width: 80 },
  { title: '城市', dataIndex: 'city', width: 100 },
  { title: '区县', dataIndex: 'district', width: 100 },
  {
    title: '接入模式',
    dataIndex: 'accessMode',
    width: 100,
    render: (mode?: string) => <Tag>{accessModeLabel(mode)}</Tag>,
  },
  {
    title: '接入状态',
    dataIndex: 'accessStatus',
    width: 100,
    render: (status?: string) => <Tag color={accessStatusColor(status)}>{recordStatusLabel(status)}</Tag>,
  },
  { title: '成员数', dataIndex: 'memberCount', width: 80 },
];

// The communities come whole, without paging.
const loadCommunities = () => fetchCommunityAccess().then((items) => ({ items, total: items.length }));

export default function AdminCommunityAccessPage() {
  const { rows, loading, reload } = useAdminList(null, loadCommunities, '加载失败: ');

  return (
    <Card
      title="小区接入管理"
      extra={
        <Button icon={<ReloadOutlined />} onClick={reload}>
          刷新
        </Button>
      }
    >
      <DataTable<CommunityAccessRow>
        rowKey="id"
        columns={columns}
        dataSource={rows}
        loading={loading}
        pagination={false}
        locale={{ emptyText: '暂无小区接入数据' }}
      />
    </Card>
  );
}
