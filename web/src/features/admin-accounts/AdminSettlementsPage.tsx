import { useState } from 'react';
import { Button, Card, Input, Modal, Radio, Select, Tag, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { ReloadOutlined } from '@ant-design/icons';
import { settlementAuditStatusLabel } from '@/shared/labels';
import {
  PAGE_SIZE,
  decideSettlementSlip,
  fetchSettlementAudits,
  type SettlementAuditRow,
  type SettlementAuditsQuery,
  type SettlementDecision,
} from '@/features/admin-accounts/api';
import { formatFen, settlementStatusColor } from '@/features/admin-accounts/rules';
import { useAdminList } from '@/features/admin-accounts/useAdminList';
import { failureText } from '@/shared/failure';
import { useAction, useCurrent } from '@/shared/useAction';

const STATUS_OPTIONS = [
  { label: '待审核', value: 'pending' },
  { label: '已批准', value: 'approved' },
  { label: '已驳回', value: 'rejected' },
];

const FIRST: SettlementAuditsQuery = { status: undefined, page: 1 };

export default function AdminSettlementsPage() {
  const { rows, total, loading, query, ask, reload } = useAdminList(FIRST, fetchSettlementAudits, '加载失败: ');
  const [deciding, setDeciding] = useState<SettlementAuditRow | null>(null);
  const [decision, setDecision] = useState<SettlementDecision>('approved');
  const [note, setNote] = useState('');
  const currentDialog = useCurrent(deciding?.id);

  // One decision in flight per slip. Its answer closes the dialog, or reports a refusal in it,
  // only while the dialog is still open for that slip.
  const decide = useAction(
    (id: number, choice: SettlementDecision, text: string) => decideSettlementSlip(id, choice, text),
    {
      onDone: (_reply, id) => {
        void message.success('审核完成');
        if (currentDialog() === id) setDeciding(null);
        reload();
      },
      onFailed: (error, id) => {
        // The dialog stays open with the choice and the note as they were.
        if (currentDialog() === id) void message.error(failureText('操作失败: ', error));
      },
    },
  );

  function openDecision(row: SettlementAuditRow) {
    setDecision('approved');
    setNote('');
    setDeciding(row);
  }

  const amount = (fen: number | undefined) => formatFen(fen);
  const columns: ColumnsType<SettlementAuditRow> = [
    { title: '结算单号', dataIndex: 'settlementNo', width: 200 },
    { title: '供应商', dataIndex: 'supplierName', width: 200, ellipsis: true },
    { title: '金额', dataIndex: 'amount', width: 100, render: amount },
    { title: '结算金额', dataIndex: 'settlementAmount', width: 110, render: amount },
    { title: '实际金额', dataIndex: 'actualAmount', width: 110, render: amount },
    {
      title: '状态',
      dataIndex: 'status',
      width: 100,
      render: (value?: string) => <Tag color={settlementStatusColor(value)}>{settlementAuditStatusLabel(value)}</Tag>,
    },
    { title: '产品', dataIndex: 'productName', width: 160, ellipsis: true },
    { title: '创建时间', dataIndex: 'createdAt', width: 170 },
    {
      title: '操作',
      key: 'actions',
      width: 100,
      render: (_: unknown, row) => (
        <Button type="link" size="small" disabled={row.status !== 'pending'} onClick={() => openDecision(row)}>
          审核
        </Button>
      ),
    },
  ];

  return (
    <Card
      title="结算审核"
      extra={
        <>
          <Select
            allowClear
            placeholder="状态"
            style={{ width: 130, marginRight: 8 }}
            options={STATUS_OPTIONS}
            value={query.status}
            onChange={(value?: string) => ask({ ...query, status: value, page: 1 })}
          />
          <Button icon={<ReloadOutlined />} onClick={reload}>
            刷新
          </Button>
        </>
      }
    >
      <DataTable<SettlementAuditRow>
        rowKey="id"
        columns={columns}
        dataSource={rows}
        loading={loading}
        locale={{ emptyText: '暂无结算数据' }}
        pagination={{
          current: query.page,
          pageSize: PAGE_SIZE,
          total,
          showSizeChanger: false,
          onChange: (page) => ask({ ...query, page }),
        }}
      />
      <Modal
        title="审核决策"
        open={deciding !== null}
        confirmLoading={deciding !== null && decide.isBusy(deciding.id)}
        onOk={() => deciding !== null && void decide.run(deciding.id, decision, note)}
        onCancel={() => setDeciding(null)}
      >
        <Radio.Group value={decision} onChange={(event) => setDecision(event.target.value as SettlementDecision)}>
          <Radio value="approved">批准</Radio>
          <Radio value="rejected">驳回</Radio>
        </Radio.Group>
        <Input.TextArea
          rows={3}
          placeholder="审核备注（可选）"
          style={{ marginTop: 16 }}
          value={note}
          onChange={(event) => setNote(event.target.value)}
        />
      </Modal>
    </Card>
  );
}
