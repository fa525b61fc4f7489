// The station's service orders: counters from the station overview, a status filter,
// and a paged list whose entries open the order detail.
import { useNavigate } from 'react-router';
import { Select, Tag, Typography } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { fetchStationOverview } from '@/api/station';
import PageSkeleton from '@/components/PageSkeleton';
import { formatDateTime, formatMoney } from '@/shared/format';
import { fetchServiceOrders } from './api';
import HubRow from './HubRow';
import PagedList from './PagedList';
import { serviceStatusColor } from './hubLabels';
import { serviceCounts, type ServiceCounts } from './hubRows';
import StatCards from './StatCards';
import type { ServiceOrderRow } from './types';
import { usePagedOrders, type PagedOrdersSource } from './usePagedOrders';
import { themeColor } from '@/shared/themeColors';

const FILTER_OPTIONS = [
  { value: '', label: '全部状态' },
  { value: 'pending', label: '待接单' },
  { value: 'active', label: '服务中' },
  { value: 'completed', label: '已完成' },
];

const SOURCE: PagedOrdersSource<ServiceOrderRow, ServiceCounts> = {
  fetchPage: (stationId, page, filter) => fetchServiceOrders(stationId, page, filter),
  fetchCounts: async () => {
    // An overview that is no record counts nothing.
    return serviceCounts((await fetchStationOverview()) ?? {});
  },
  initialCounts: { pending: 0, active: 0, completed: 0 },
  failure: '加载服务订单失败',
};

export default function ServiceOrdersTab() {
  const navigate = useNavigate();
  const { station, rows, total, loading, page, filter, counts, chooseFilter, choosePage } = usePagedOrders(SOURCE);

  if (station === null) return <PageSkeleton type="list" rows={3} />;

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <StatCards
        cards={[
          { title: '待接单', value: counts.pending, color: '#fa8c16' },
          { title: '服务中', value: counts.active, color: themeColor.primary },
          { title: '已完成', value: counts.completed, color: themeColor.success },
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
      <PagedList loading={loading} empty="暂无家政服务订单" page={page} total={total} onPage={choosePage}>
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
              <span style={{ color: themeColor.error, fontWeight: 600 }}>{formatMoney(row.amount)}</span>,
              <span style={{ fontSize: 12 }}>{formatDateTime(row.createdAt)}</span>,
              <span style={{ fontSize: 11 }}>{row.orderNo}</span>,
            ]}
            onOpen={() => navigate(`/orders/${encodeURIComponent(String(row.id))}`)}
          />
        ))}
      </PagedList>
    </div>
  );
}
