// Entrust (proxy-purchase) orders that residents have paid: counters, a status filter,
// and a paged list whose entries open the entrust detail.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Button, Card, Empty, Pagination, Select, Tag, Typography, message } from 'antd';
import { CheckOutlined, SendOutlined, ShoppingCartOutlined } from '@ant-design/icons';
import PageSkeleton from '@/components/PageSkeleton';
import { formatDateTime, formatMoney } from '@/shared/format';
import { HUB_PAGE_SIZE, fetchEntrustCount, fetchEntrustOrders } from './api';
import HubRow from './HubRow';
import { ENTRUST_STATUS_KEYS, entrustPage, entrustStatus } from './rules';
import StatCards from './StatCards';
import type { EntrustOrderRow } from './types';
import { useHubStation } from './useHubStation';

const FILTER_OPTIONS = [
  { value: '', label: '全部状态' },
  ...ENTRUST_STATUS_KEYS.map((key) => ({ value: key, label: entrustStatus(key).label })),
];

const detailPath = (row: EntrustOrderRow) => `/entrust/${encodeURIComponent(String(row.orderId ?? row.id))}`;

export default function EntrustOrdersTab() {
  const navigate = useNavigate();
  const station = useHubStation();
  const stationId = station?.id;
  const [rows, setRows] = useState<EntrustOrderRow[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [page, setPage] = useState(1);
  const [filter, setFilter] = useState('');
  const [counts, setCounts] = useState({ paid: 0, purchased: 0 });
  // Only the latest load may fill the list: an earlier answer is for another filter or page.
  const latest = useRef(0);

  const load = useCallback(
    async (nextPage: number, nextFilter: string) => {
      if (stationId === undefined) {
        setLoading(false);
        return;
      }
      const mine = ++latest.current;
      setLoading(true);
      try {
        const unfiltered = nextFilter === '';
        const [list, paid, purchased] = await Promise.all([
          fetchEntrustOrders(stationId, nextPage, nextFilter),
          unfiltered ? fetchEntrustCount(stationId, 'paid') : null,
          unfiltered ? fetchEntrustCount(stationId, 'purchased') : null,
        ]);
        if (mine !== latest.current) return;
        const reply = entrustPage(list, nextPage);
        setRows(reply.rows);
        setTotal(reply.total);
        setPage(reply.page);
        if (paid !== null && purchased !== null) setCounts({ paid, purchased });
      } catch {
        if (mine === latest.current) void message.error('加载委托单失败');
      } finally {
        if (mine === latest.current) setLoading(false);
      }
    },
    [stationId],
  );

  useEffect(() => {
    if (stationId !== undefined) void load(1, '');
  }, [stationId, load]);

  if (station === null) return <PageSkeleton type="list" rows={3} />;

  const chooseFilter = (value: string) => {
    setFilter(value);
    void load(1, value);
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <StatCards
        cards={[
          { title: '待采购', value: counts.paid, color: '#fa8c16' },
          { title: '待取货', value: counts.purchased, color: '#722ed1' },
          { title: '委托单总数', value: total, color: '#1677ff' },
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
      {loading ? (
        <PageSkeleton type="list" rows={3} />
      ) : rows.length === 0 ? (
        <Card>
          <Empty description="暂无委托单" />
        </Card>
      ) : (
        <>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            {rows.map((row) => (
              <EntrustEntry key={String(row.orderId ?? row.id)} row={row} open={() => navigate(detailPath(row))} />
            ))}
          </div>
          <div style={{ textAlign: 'center' }}>
            <Pagination
              size="small"
              current={page}
              pageSize={HUB_PAGE_SIZE}
              total={total}
              showSizeChanger={false}
              showTotal={(count) => `共 ${count} 条`}
              onChange={(next) => void load(next, filter)}
            />
          </div>
        </>
      )}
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
    <span style={{ color: '#ff4d4f', fontWeight: 600 }}>{`实付 ${formatMoney(row.totalPaid ?? 0)}`}</span>,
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
