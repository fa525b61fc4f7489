// Applications to open a station inside the operator's grids, to approve or reject.
import { Button, Card, Flex, Popconfirm, Space, Spin, Typography, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { TableColumnsType } from 'antd';
import { approveStation, fetchPendingStations, rejectStation, releaseGridReservations } from '@/features/region/api';
import ExactButtons from '@/components/ExactButtons';
import { errorText } from '@/shared/failure';
import { formatMinute } from '@/shared/format';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import type { PendingStation, PendingStations } from '@/features/region/types';

const EM_DASH = '\u2014';

type Decision = 'approve' | 'reject';

const sendDecision = (stationId: number, decision: Decision) =>
  decision === 'approve' ? approveStation(stationId) : rejectStation(stationId);

export default function StationApprovalPage() {
  const {
    data: reply,
    loading,
    reload,
  } = useLoad<PendingStations | null>(fetchPendingStations, {
    initial: null,
    onError: (failure) => void message.error(errorText(failure, '加载失败')),
  });

  // The station stays marked until the list without it is in: until then its buttons are the
  // same buttons, and a second decision would only be refused.
  const deciding = useAction(
    async (stationId: number, decision: Decision) => {
      await sendDecision(stationId, decision);
      void message.success(decision === 'approve' ? '已通过' : '已拒绝');
      await reload();
    },
    { onFailed: (failure) => void message.error(errorText(failure, '操作失败')) },
  );

  const releasing = useAction(() => releaseGridReservations(), {
    onDone: (answer) => {
      const count = (answer as { releasedCount?: number } | null)?.releasedCount ?? 0;
      void message.success(`占位已释放（${count} 个）`);
    },
    onFailed: (failure) => void message.error(errorText(failure, '释放失败')),
  });

  const columns: TableColumnsType<PendingStation> = [
    { title: '站点编号', dataIndex: 'stationId', render: (id: number) => `#${id}` },
    { title: '名称', dataIndex: 'stationName', width: 200, ellipsis: true },
    {
      title: '地址',
      dataIndex: 'address',
      width: 280,
      ellipsis: true,
      render: (value?: string | null) => value || EM_DASH,
    },
    { title: '申请时间', dataIndex: 'createdAt', render: (value?: string | null) => formatMinute(value, EM_DASH) },
    {
      title: '操作',
      key: 'actions',
      render: (_: unknown, station) => (
        <Space>
          <Button
            size="small"
            type="primary"
            loading={deciding.isBusy(station.stationId)}
            onClick={() => void deciding.run(station.stationId, 'approve')}
          >
            通过
          </Button>
          <Popconfirm
            title="确认拒绝该建站申请？"
            okText="确定"
            cancelText="取消"
            onConfirm={() => deciding.run(station.stationId, 'reject')}
          >
            <Button size="small" danger disabled={deciding.isBusy(station.stationId)}>
              拒绝
            </Button>
          </Popconfirm>
        </Space>
      ),
    },
  ];

  if (loading && reply === null) {
    return (
      <div style={{ padding: 24, textAlign: 'center' }}>
        <Spin />
      </div>
    );
  }

  const groups = reply?.grids ?? [];
  return (
    <ExactButtons>
      <div>
        <Flex justify="space-between" align="center" wrap gap={12}>
          <Typography.Title level={4}>建站审核（区域运营视角）</Typography.Title>
          <Button onClick={() => void releasing.run('release')}>释放我的占位</Button>
        </Flex>
        {reply !== null && groups.length === 0 && (
          <Typography.Text type="secondary">当前没有待审批的建站申请</Typography.Text>
        )}
        <Flex vertical gap={16}>
          {groups.map((group) => (
            <Card key={group.purchaseId} title={`${group.gridName ?? ''}（待审 ${group.pendingCount ?? 0} 个）`}>
              <DataTable<PendingStation>
                size="small"
                rowKey="stationId"
                columns={columns}
                dataSource={group.stations ?? []}
                pagination={false}
              />
            </Card>
          ))}
        </Flex>
      </div>
    </ExactButtons>
  );
}
