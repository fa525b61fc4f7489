import { Button, Card, Popconfirm, Select, Tag, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { RedoOutlined, ReloadOutlined } from '@ant-design/icons';
import { splitStatusLabel } from '@/shared/labels';
import {
  PAGE_SIZE,
  fetchAdminOrders,
  retryOrderSplit,
  type AdminOrderRow,
  type AdminOrdersQuery,
} from '@/features/admin-accounts/api';
import { formatFen, formatUnsettled, splitStatusColor } from '@/features/admin-accounts/rules';
import { useAdminList } from '@/features/admin-accounts/useAdminList';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';

const STATUS_OPTIONS = [
  { label: '已支付', value: 'paid' },
  { label: '已完成', value: 'completed' },
  { label: '已取消', value: 'cancelled' },
];
const SPLIT_OPTIONS = [
  { label: '待分账', value: 'pending' },
  { label: '已完成', value: 'completed' },
  { label: '失败', value: 'failed' },
];

const FIRST: AdminOrdersQuery = { status: undefined, splitStatus: undefined, page: 1 };

export default function AdminOrdersPage() {
  const { rows, total, loading, query, ask, reload } = useAdminList(FIRST, fetchAdminOrders, '加载订单失败: ');

  // One retry in flight per order; the confirmation waits for it and closes after it, whatever the outcome.
  const retry = useAction((id: AdminOrderRow['id']) => retryOrderSplit(id), {
    onDone: (reply) => {
      void message.success(reply?.message || '重试分账已提交');
      reload();
    },
    onFailed: (error) => void message.error(failureText('重试失败: ', error)),
  });

  const columns: ColumnsType<AdminOrderRow> = [
    { title: '订单号', dataIndex: 'orderNo', width: 200 },
    { title: '标题', dataIndex: 'title', width: 240, ellipsis: true },
    { title: '金额', dataIndex: 'amount', width: 100, render: (fen?: number) => formatFen(fen) },
    { title: '状态', dataIndex: 'displayStatus', width: 100, render: (text?: string) => <Tag>{text}</Tag> },
    {
      title: '分账状态',
      dataIndex: 'splitStatus',
      width: 100,
      render: (split?: string) => <Tag color={splitStatusColor(split)}>{splitStatusLabel(split)}</Tag>,
    },
    { title: '未结算金额', dataIndex: 'unsettledAmount', width: 110, render: (fen?: number) => formatUnsettled(fen) },
    { title: '创建时间', dataIndex: 'createdAt', width: 170 },
    {
      title: '操作',
      key: 'actions',
      width: 100,
      // Only a failed split can be retried: the other rows' buttons are disabled and need no
      // confirmation around them (a table page holds many rows; each confirmation is a popup
      // trigger of its own).
      render: (_: unknown, row) => {
        const failed = row.splitStatus === 'failed';
        const button = (
          <Button type="link" size="small" icon={<RedoOutlined />} disabled={!failed}>
            重试
          </Button>
        );
        return failed ? (
          <Popconfirm title="确认重试分账？" onConfirm={() => retry.run(row.id)}>
            {button}
          </Popconfirm>
        ) : (
          button
        );
      },
    },
  ];

  return (
    <Card
      title="订单管理"
      extra={
        <>
          <Select
            allowClear
            placeholder="订单状态"
            style={{ width: 130, marginRight: 8 }}
            options={STATUS_OPTIONS}
            value={query.status}
            onChange={(value?: string) => ask({ ...query, status: value, page: 1 })}
          />
          <Select
            allowClear
            placeholder="分账状态"
            style={{ width: 130, marginRight: 8 }}
            options={SPLIT_OPTIONS}
            value={query.splitStatus}
            onChange={(value?: string) => ask({ ...query, splitStatus: value, page: 1 })}
          />
          <Button icon={<ReloadOutlined />} onClick={reload}>
            刷新
          </Button>
        </>
      }
    >
      <DataTable<AdminOrderRow>
        rowKey="id"
        columns={columns}
        dataSource={rows}
        loading={loading}
        locale={{ emptyText: '暂无订单数据' }}
        pagination={{
          current: query.page,
          pageSize: PAGE_SIZE,
          total,
          showSizeChanger: false,
          onChange: (page) => ask({ ...query, page }),
        }}
      />
    </Card>
  );
}
