import { useState } from 'react';
import { Button, Card, Input, Tag, Typography } from 'antd';
import DataTable from '@/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { roleLabel } from '@/shared/labels';
import { PAGE_SIZE, fetchAdminUsers, type AdminUserRow, type AdminUsersQuery } from '@/features/admin-accounts/api';
import { userStatusColor } from '@/features/admin-accounts/rules';
import { useAdminList } from '@/features/admin-accounts/useAdminList';

const columns: ColumnsType<AdminUserRow> = [
  { title: '编号', dataIndex: 'id', width: 60 },
  { title: '手机号', dataIndex: 'phone', width: 130 },
  { title: '昵称', dataIndex: 'nickname', width: 120 },
  {
    title: '角色',
    dataIndex: 'roleKeys',
    width: 180,
    render: (keys: AdminUserRow['roleKeys']) =>
      Array.isArray(keys)
        ? keys.map((key, i) => (
            <Tag key={`${i}:${key}`} color="blue">
              {roleLabel(key)}
            </Tag>
          ))
        : '-',
  },
  {
    title: '绑定小区',
    dataIndex: 'communityName',
    width: 150,
    render: (name: AdminUserRow['communityName']) => name || <Typography.Text type="secondary">未绑定</Typography.Text>,
  },
  {
    title: '状态',
    dataIndex: 'displayStatus',
    width: 80,
    render: (text?: string) => <Tag color={userStatusColor(text)}>{text || '-'}</Tag>,
  },
  { title: '注册时间', dataIndex: 'createdAt', width: 170 },
  {
    title: '最后登录',
    dataIndex: 'lastLoginAt',
    width: 170,
    render: (time: AdminUserRow['lastLoginAt']) => time || '-',
  },
];

const FIRST: AdminUsersQuery = { phone: '', page: 1 };

export default function AdminUsersPage() {
  const [search, setSearch] = useState('');
  const { rows, total, loading, query, ask } = useAdminList(FIRST, fetchAdminUsers, '加载用户列表失败: ');
  // The page shown, with the text in the box (also when the load for that text failed).
  const reload = () => ask({ phone: search, page: query.page });

  return (
    <Card
      title="用户管理"
      extra={
        <>
          <Input
            placeholder="搜索手机号"
            style={{ width: 180, marginRight: 8 }}
            suffix={<SearchOutlined />}
            value={search}
            // Each edit loads the page shown with the new text; Enter goes back to page 1.
            onChange={(event) => {
              setSearch(event.target.value);
              ask({ phone: event.target.value, page: query.page });
            }}
            onPressEnter={() => ask({ phone: search, page: 1 })}
          />
          <Button icon={<ReloadOutlined />} onClick={reload}>
            刷新
          </Button>
        </>
      }
    >
      <DataTable<AdminUserRow>
        rowKey="id"
        columns={columns}
        dataSource={rows}
        loading={loading}
        locale={{ emptyText: '暂无用户数据' }}
        pagination={{
          current: query.page,
          pageSize: PAGE_SIZE,
          total,
          showSizeChanger: false,
          onChange: (page) => ask({ phone: search, page }),
        }}
      />
    </Card>
  );
}
