// The station's service orders: counters from the station overview, a status filter,
// and a paged list whose entries open the order detail.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { Card, Empty, Pagination, Select, Tag, Typography, message } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { fetchStationOverview } from '@/api/station';
import PageSkeleton from '@/components/PageSkeleton';
import { formatDateTime, formatMoney } from '@/shared/format';
import { HUB_PAGE_SIZE, fetchServiceOrders } from './api';
import HubRow from './HubRow';
import { serviceCounts, servicePage, serviceStatusColor, type ServiceCounts } from './rules';
import StatCards from './StatCards';
import type { ServiceOrderRow } from './types';
import { useHubStation } from './useHubStation';

const FILTER_OPTIONS = [
  { value: '', label: '全部状态' },
  { value: 'pending', label: '待接单' },
  { value: 'active', label: '服务中' },
  { value: 'completed', label: '已完成' },
];

export default function ServiceOrdersTab() {
  const navigate = useNavigate();
  const station = useHubStation();
  const stationId = station?.id;
  const [rows, setRows] = useState<ServiceOrderRow[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [page, setPage] = useState(1);
  const [filter, setFilter] = useState('');
  const [counts, setCounts] = useState<ServiceCounts>({ pending: 0, active: 0, completed: 0 });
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
        const [list, overview] = await Promise.all([
          fetchServiceOrders(stationId, nextPage, nextFilter),
          nextFilter === '' ? fetchStationOverview<unknown>() : null,
        ]);
        if (mine !== latest.current) return;
        const reply = servicePage(list, nextPage);
        setRows(reply.rows);
        setTotal(reply.total);
        setPage(reply.page);
        if (overview !== null && overview !== undefined) setCounts(serviceCounts(overview));
      } catch {
        if (mine === latest.current) void message.error('加载服务订单失败');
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
          { title: '待接单', value: counts.pending, color: '#fa8c16' },
          { title: '服务中', value: counts.active, color: '#1677ff' },
          { title: '已完成', value: counts.completed, color: '#52c41a' },
        ]}
      />
      <div style={{ display: 'flex', justifyContent: 'flex-end', alignItems: 'center', gap: 8 }}>
        <Typography.Text type="secondary">状态：</Typography.Text>
        <Select
          aria-label="服务订单状态"
          style={{ width: 120 }}
          placeholder="全部"
          value={filter}
          options={FILTER_OPTIONS}
          onChange={chooseFilter}
        />
      </div>
      {loading ? (
        <PageSkeleton type="list" rows={3} />
      ) : rows.length === 0 ? (
        <Card>
          <Empty description="暂无家政服务订单" />
        </Card>
      ) : (
        <>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            {rows.map((row) => (
              <HubRow
                key={String(row.id)}
                icon={<ClockCircleOutlined />}
                title={
                  <>
                    <Typography.Text strong>{row.title || row.orderNo}</Typography.Text>
                    <Tag>{row.orderType}</Tag>
                    <Tag color={serviceStatusColor(row.displayStatus)}>{row.statusLabel}</Tag>
                  </>
                }
                details={[
                  <span>{row.sellerName}</span>,
                  <span>{row.buyerName}</span>,
                  <span style={{ color: '#ff4d4f', fontWeight: 600 }}>{formatMoney(row.amount)}</span>,
                  <span style={{ fontSize: 12 }}>{formatDateTime(row.createdAt)}</span>,
                  <span style={{ fontSize: 11 }}>{row.orderNo}</span>,
                ]}
                onOpen={() => navigate(`/orders/${encodeURIComponent(String(row.id))}`)}
              />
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
