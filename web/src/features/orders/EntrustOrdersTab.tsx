// Entrust (proxy-purchase) orders that residents have paid: counters, a status filter,
// and a paged list whose entries open the entrust detail.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Button, Select, Tag, Typography } from 'antd';
import { CheckOutlined, SendOutlined, ShoppingCartOutlined } from '@ant-design/icons';
import PageSkeleton from '@/components/PageSkeleton';
import { formatDateTime, formatMoney } from '@/shared/format';
import { fetchEntrustCount, fetchEntrustOrders } from './api';
import HubRow from './HubRow';
import PagedList from './PagedList';
import { ENTRUST_STATUS_KEYS, entrustStatus } from './hubLabels';
import StatCards from './StatCards';
import type { EntrustOrderRow } from './types';
import { usePagedOrders, type PagedOrdersSource } from './usePagedOrders';
import { themeColor } from '@/shared/themeColors';

const FILTER_OPTIONS = [
  { value: '', label: '全部状态' },
  ...ENTRUST_STATUS_KEYS.map((key) => ({ value: key, label: entrustStatus(key).label })),
];

const detailPath = (row: EntrustOrderRow) => `/entrust/${encodeURIComponent(String(row.orderId ?? row.id))}`;

const SOURCE: PagedOrdersSource<EntrustOrderRow, { paid: number; purchased: number }> = {
  fetchPage: (stationId, page, filter) => fetchEntrustOrders(stationId, page, filter),
  fetchCounts: async (stationId) => {
    const [paid, purchased] = await Promise.all([
      fetchEntrustCount(stationId, 'paid'),
      fetchEntrustCount(stationId, 'purchased'),
    ]);
    return { paid, purchased };
  },
  initialCounts: { paid: 0, purchased: 0 },
  failure: '加载委托单失败',
};

export default function EntrustOrdersTab() {
  const navigate = useNavigate();
  const { station, rows, total, loading, page, filter, counts, chooseFilter, choosePage } = usePagedOrders(SOURCE);

  if (station === null) return <PageSkeleton type="list" rows={3} />;

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <StatCards
        cards={[
          { title: '待采购', value: counts.paid, color: '#fa8c16' },
          { title: '待取货', value: counts.purchased, color: '#722ed1' },
          { title: '委托单总数', value: total, color: themeColor.primary },
        ]}
      />
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 12 }}>
        <Typography.Text type="secondary" style={{ fontSize: 12 }}>
          住户付款后显示，绝不让你垫资跑单
        </Typography.Text>
        <Select
          aria-label="委托单状态"
          style={{ width: 120 }}
          placeholder="全部状态"
          value={filter}
          options={FILTER_OPTIONS}
          onChange={chooseFilter}
        />
      </div>
      <PagedList loading={loading} empty="暂无委托单" page={page} total={total} onPage={choosePage}>
        {rows.map((row) => (
          <EntrustEntry key={String(row.orderId ?? row.id)} row={row} open={() => navigate(detailPath(row))} />
        ))}
      </PagedList>
    </div>
  );
}

function EntrustEntry({ row, open }: { row: EntrustOrderRow; open: () => void }) {
  const status = entrustStatus(row.status);
  let action: ReactNode;
  if (row.status === 'paid' || row.status === 'purchasing') {
    action = (
      <Button autoInsertSpace={false} size="small" type="primary" icon={<ShoppingCartOutlined />} onClick={open}>
        去采购
      </Button>
    );
  } else if (row.status === 'purchased') {
    action = (
      <Button autoInsertSpace={false} size="small" type="primary" icon={<CheckOutlined />} onClick={open}>
        去核销
      </Button>
    );
  }
  const details = [
    row.buyerName ? <span>{row.buyerName}</span> : null,
    <span>{`商品预估 ${formatMoney(row.totalEstimatedProduct ?? 0)}`}</span>,
    <span>{`服务费 ${formatMoney(row.totalEstimatedService ?? 0)}`}</span>,
    <span style={{ color: themeColor.error, fontWeight: 600 }}>{`实付 ${formatMoney(row.totalPaid ?? 0)}`}</span>,
    <span style={{ fontSize: 12 }}>{formatDateTime(row.createdAt)}</span>,
    <span style={{ fontSize: 11 }}>{row.orderNo}</span>,
  ].filter((detail) => detail !== null);
  return (
    <HubRow
      icon={<SendOutlined />}
      title={
        <>
          <Typography.Text strong>{row.title || row.orderNo}</Typography.Text>
          <Tag color={status.color}>{status.label}</Tag>
        </>
      }
      details={details}
      action={action}
      onOpen={open}
    />
  );
}
