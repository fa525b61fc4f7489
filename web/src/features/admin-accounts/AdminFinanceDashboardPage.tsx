import { useCallback, useState } from 'react';
import { Button, Card, DatePicker, Select, Space, Tabs, Tag, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { DownloadOutlined, ReloadOutlined } from '@ant-design/icons';
import { annualFeeStatusLabel, relationTypeLabel } from '@/shared/labels';
import {
  exportFinanceCsv,
  fetchAnnualFeeOrders,
  fetchPendingProfitSharingStations,
  type AnnualFeeOrderRow,
  type DateRangeQuery,
  type FinanceExportType,
  type PendingProfitSharingStation,
} from '@/features/admin-accounts/api';
import { offerDownload } from '@/features/admin-accounts/download';
import {
  exportFileName,
  formatFen,
  pendingDaysColor,
  rangeQuery,
  type DateRange,
} from '@/features/admin-accounts/rules';
import { useLoad } from '@/shared/useLoad';
import { useAction } from '@/shared/useAction';
import { failureText } from '@/shared/failure';

const CSV_TYPE = 'text/csv;charset=utf-8;';

const EXPORT_TYPES: { label: string; value: FinanceExportType }[] = [
  { label: '订单数据', value: 'orders' },
  { label: '结算数据', value: 'settlements' },
  { label: '年费数据', value: 'annual' },
];

const annualColumns: ColumnsType<AnnualFeeOrderRow> = [
  { title: '订单号', dataIndex: 'orderNo', width: 200 },
  { title: '区域', dataIndex: 'regionNameSnapshot', width: 160, ellipsis: true },
  { title: '站点 ID', dataIndex: 'stationId', width: 80 },
  { title: '年费金额', dataIndex: 'annualFeeAmount', width: 110, render: (fen?: number) => formatFen(fen) },
  {
    title: '状态',
    dataIndex: 'status',
    width: 100,
    render: (status?: string) => <Tag>{annualFeeStatusLabel(status)}</Tag>,
  },
  { title: '购买时间', dataIndex: 'purchasedAt', width: 170 },
  { title: '到期时间', dataIndex: 'expiresAt', width: 170 },
];

const pendingColumns: ColumnsType<PendingProfitSharingStation> = [
  { title: '站点编号', dataIndex: 'id', width: 80 },
  { title: '站点名称', dataIndex: 'stationName', width: 200, ellipsis: true },
  { title: '联系人', dataIndex: 'contactName', width: 100 },
  { title: '微信子商户号', dataIndex: 'wechatSubMchId', width: 160 },
  {
    title: '关系类型',
    dataIndex: 'relationType',
    width: 100,
    render: (type?: string) => <Tag>{relationTypeLabel(type)}</Tag>,
  },
  {
    title: '待分账天数',
    dataIndex: 'pendingDays',
    width: 100,
    render: (days?: number) => (days === undefined ? '-' : <Tag color={pendingDaysColor(days)}>{`${days} 天`}</Tag>),
  },
  { title: '激活时间', dataIndex: 'onboardingActivatedAt', width: 170 },
];

export default function AdminFinanceDashboardPage() {
  const [range, setRange] = useState<DateRange>(null);
  const [exportType, setExportType] = useState<FinanceExportType>('orders');

  // Both lists load on mount; the annual orders again on every change of the range, and the
  // waiting stations with them.
  const fetchAnnual = useCallback(() => fetchAnnualFeeOrders(rangeQuery(range)), [range]);
  const fetchPending = useCallback(() => {
    void range; // not sent, but a new range reads the stations again
    return fetchPendingProfitSharingStations();
  }, [range]);
  const annual = useLoad<AnnualFeeOrderRow[]>(fetchAnnual, {
    initial: [],
    onError: (error) => void message.error(failureText('加载年费订单失败: ', error)),
  });
  const pending = useLoad<PendingProfitSharingStation[]>(fetchPending, {
    initial: [],
    onError: (error) => void message.error(failureText('加载待分账站点失败: ', error)),
  });

  // One export at a time: a second click while the file is on its way saves nothing.
  const exporter = useAction(
    async (_key: 'export', type: FinanceExportType, query: DateRangeQuery) => {
      offerDownload(await exportFinanceCsv(type, query), exportFileName(new Date()), CSV_TYPE);
    },
    {
      onDone: () => void message.success('导出成功'),
      onFailed: (error) => void message.error(failureText('导出失败: ', error)),
    },
  );

  const rangePicker = (
    <DatePicker.RangePicker
      value={range}
      onChange={(value) => setRange(value && value[0] && value[1] ? [value[0], value[1]] : null)}
    />
  );

  const tabs = [
    {
      key: 'annual',
      label: '年费订单',
      children: (
        <>
          <Space style={{ marginBottom: 16 }}>
            {rangePicker}
            <Button icon={<ReloadOutlined />} onClick={() => void annual.reload()}>
              刷新
            </Button>
          </Space>
          <DataTable<AnnualFeeOrderRow>
            rowKey="id"
            columns={annualColumns}
            dataSource={annual.data}
            loading={annual.loading}
            pagination={false}
            locale={{ emptyText: '暂无年费订单' }}
          />
        </>
      ),
    },
    {
      key: 'pending',
      label: '待分账站点',
      children: (
        <>
          <Button icon={<ReloadOutlined />} style={{ marginBottom: 16 }} onClick={() => void pending.reload()}>
            刷新
          </Button>
          <DataTable<PendingProfitSharingStation>
            rowKey="id"
            columns={pendingColumns}
            dataSource={pending.data}
            loading={pending.loading}
            pagination={false}
            locale={{ emptyText: '暂无待分账站点' }}
          />
        </>
      ),
    },
    {
      key: 'export',
      label: '财务导出',
      children: (
        <Space>
          <Select<FinanceExportType>
            style={{ width: 200 }}
            options={EXPORT_TYPES}
            value={exportType}
            onChange={setExportType}
          />
          {rangePicker}
          <Button
            type="primary"
            icon={<DownloadOutlined />}
            onClick={() => void exporter.run('export', exportType, rangeQuery(range))}
          >
            导出 CSV
          </Button>
        </Space>
      ),
    },
  ];

  return (
    <Card title="财务看板">
      <Tabs defaultActiveKey="annual" items={tabs} />
    </Card>
  );
}
