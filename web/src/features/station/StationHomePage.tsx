// The station master's home: figures, the coverage map, communities, the day's to-dos,
// the revenue trend and the shortcuts.
import { useCallback, useEffect, useState, type ComponentProps, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Button, Card, Col, Empty, Row, Skeleton, Space, Statistic, Tag, Typography } from 'antd';
import { ArrowDownOutlined, ArrowUpOutlined, DollarOutlined } from '@ant-design/icons';
import { formatMoney } from '@/shared/format';
import { useAuthStore } from '@/stores/useAuthStore';
import { useDashboardStore } from '@/stores/useDashboardStore';
import { useNotificationStore } from '@/stores/useNotificationStore';
import CommunityCard from '@/features/station/CommunityCard';
import CommunityDialog, { type ShownCommunity } from '@/features/station/CommunityDialog';
import FullScreenMap from '@/features/station/FullScreenMap';
import {
  count,
  coverageSummary,
  dueTodos,
  present,
  todayIncome,
  type StationOverview,
} from '@/features/station/homeData';
import IncomeTrendChart from '@/features/station/IncomeTrendChart';
import { QuickActionTiles } from '@/features/station/quickActions';
import StationCoverageMap from '@/features/station/StationCoverageMap';
import { useStationHome } from '@/features/station/useStationHome';
import { themeColor } from '@/shared/themeColors';

const MAP_HEIGHT = 520;

interface FigureProps {
  title: ReactNode;
  value: ReactNode;
  color: string;
  prefix?: ReactNode;
  suffix?: string;
  onClick: () => void;
}

function FigureCard({ title, value, color, prefix, suffix, onClick }: FigureProps) {
  return (
    <Card hoverable size="small" onClick={onClick} style={{ height: '100%' }}>
      <Statistic
        title={title}
        value={value as string}
        prefix={prefix}
        suffix={suffix}
        styles={{ content: { color } }}
      />
    </Card>
  );
}

function ChangeTag({ change }: { change: number }) {
  const up = change >= 0;
  return (
    <Space size={4}>
      <Tag color={up ? 'red' : 'green'} style={{ marginInlineEnd: 0 }}>
        {up ? <ArrowUpOutlined /> : <ArrowDownOutlined />} {`${Math.abs(change).toFixed(1)}%`}
      </Tag>
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        较前 24h
      </Typography.Text>
    </Space>
  );
}

// Reads the inbox count itself: every order event raises it, and a subscription in the page
// would render the whole home (figures, map, chart) again before the pop-up card shows.
function FullScreenMapWithInbox(props: Omit<ComponentProps<typeof FullScreenMap>, 'inboxUnread'>) {
  const inboxUnread = useNotificationStore((s) => s.unreadCount);
  return <FullScreenMap {...props} inboxUnread={inboxUnread} />;
}

export default function StationHomePage() {
  const navigate = useNavigate();
  const stats = useDashboardStore((s) => s.stats) as StationOverview | null;
  const statsLoading = useDashboardStore((s) => s.statsLoading);
  const storeError = useDashboardStore((s) => s.error);
  const currentStation = useDashboardStore((s) => s.currentStation);
  const user = useAuthStore((s) => s.user);

  const stationId = present(currentStation?.id) ? currentStation.id : present(user?.stationId) ? user.stationId : null;

  const [started, setStarted] = useState(false);
  const [shown, setShown] = useState<ShownCommunity | null>(null);
  const [fullScreen, setFullScreen] = useState(false);
  const {
    center,
    cellKeys,
    nearbyStations,
    radiusKm,
    isOperator,
    regionCommunities,
    regional,
    located,
    mapCells,
    mapLoading,
    overview,
    overviewLoading,
    trend,
    trendLoading,
  } = useStationHome(stationId);

  useEffect(() => {
    const store = useDashboardStore.getState();
    void store.fetchStats();
    void store.fetchCurrentStation();
    setStarted(true);
  }, []);

  const summary = coverageSummary(cellKeys.length, nearbyStations.length, located.length);
  const { today, change } = todayIncome(trend);
  const todos = dueTodos(stats);

  const open = useCallback((path: string) => navigate(path), [navigate]);
  const exitFullScreen = useCallback(() => setFullScreen(false), []);
  const openFromFullScreen = useCallback(
    (path: string) => {
      setFullScreen(false);
      navigate(path);
    },
    [navigate],
  );

  const map = (height: number | string) => (
    <StationCoverageMap
      centerLat={center?.lat}
      centerLng={center?.lng}
      cellKeys={mapCells}
      nearbyStations={nearbyStations}
      coverageRadiusKm={radiusKm}
      showAllStationCircles={regional}
      isOperator={isOperator}
      communities={located}
      height={height}
    />
  );

  const pendingCount = count(stats?.pendingCount);
  const reviewCount = count(stats?.pendingReviewCount);
  const stationName = currentStation?.name || user?.stationName || 'Quenmar';

  return (
    <div style={{ maxWidth: 1200, margin: '0 auto' }} data-testid="station-home">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'baseline', marginBottom: 16 }}>
        <Typography.Title level={4} style={{ margin: 0 }}>
          工作台概览
        </Typography.Title>
        <Typography.Text type="secondary">
          {started ? '数据实时更新 · 新单弹窗提醒运行中' : '加载中...'}
        </Typography.Text>
      </div>

      <Row gutter={[16, 16]}>
        {statsLoading && stats === null
          ? [0, 1, 2, 3].map((index) => (
              <Col key={index} xs={24} sm={12} lg={6}>
                <Card size="small">
                  <Skeleton active paragraph={{ rows: 1 }} />
                </Card>
              </Col>
            ))
          : [
              <Col key="today" xs={24} sm={12} lg={6}>
                <FigureCard
                  title={
                    <Space size={8}>
                      <span>今日收入</span>
                      {change !== null && <ChangeTag change={change} />}
                    </Space>
                  }
                  value={formatMoney(today)}
                  color={themeColor.success}
                  prefix={<DollarOutlined style={{ color: change !== null && change >= 0 ? '#cf1322' : '#3f8600' }} />}
                  onClick={() => open('/finance')}
                />
              </Col>,
              <Col key="month" xs={24} sm={12} lg={6}>
                <FigureCard
                  title="本月收入"
                  value={formatMoney(count(stats?.monthlyIncome))}
                  color={themeColor.primary}
                  onClick={() => open('/finance')}
                />
              </Col>,
              <Col key="pending" xs={24} sm={12} lg={6}>
                <FigureCard
                  title="待处理"
                  value={pendingCount}
                  suffix="单"
                  color={pendingCount > 0 ? '#fa8c16' : '#8c8c8c'}
                  onClick={() => open('/orders')}
                />
              </Col>,
              <Col key="review" xs={24} sm={12} lg={6}>
                <FigureCard
                  title="待审核"
                  value={reviewCount}
                  suffix="项"
                  color={reviewCount > 0 ? themeColor.error : '#8c8c8c'}
                  onClick={() => open('/review')}
                />
              </Col>,
            ]}
      </Row>

      <Row gutter={[16, 16]} style={{ marginTop: 16 }}>
        <Col xs={24} lg={16}>
          <Card
            size="small"
            title={
              <Space size={8} wrap>
                <span>覆盖地图</span>
                <Tag color="green">经营区域格子</Tag>
                <Typography.Text type="secondary" style={{ fontSize: 12, fontWeight: 'normal' }}>
                  {summary}
                </Typography.Text>
              </Space>
            }
            extra={
              <Button type="text" size="small" autoInsertSpace={false} onClick={() => setFullScreen(true)}>
                全屏
              </Button>
            }
          >
            <div style={{ height: MAP_HEIGHT }}>
              {mapLoading ? <Skeleton active paragraph={{ rows: 6 }} /> : map(MAP_HEIGHT)}
            </div>
          </Card>
        </Col>
        <Col xs={24} lg={8}>
          <Space orientation="vertical" size={16} style={{ width: '100%' }}>
            <CommunityCard
              regional={regional}
              regionCommunities={regionCommunities}
              overview={overview}
              overviewLoading={overviewLoading}
              onOpen={setShown}
            />
            <Card size="small" title="今日待办">
              {statsLoading ? (
                <Skeleton active paragraph={{ rows: 2 }} />
              ) : todos.length === 0 ? (
                <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无待办，太棒了！" />
              ) : (
                <div style={{ display: 'flex', flexDirection: 'column' }}>
                  {todos.map(({ item, count: due }) => (
                    <div
                      key={item.key}
                      role="button"
                      tabIndex={0}
                      onClick={() => open(item.path)}
                      onKeyDown={(event) => {
                        if (event.key === 'Enter') open(item.path);
                      }}
                      style={{
                        display: 'flex',
                        alignItems: 'center',
                        justifyContent: 'space-between',
                        padding: '8px 4px',
                        cursor: 'pointer',
                        borderBottom: '1px solid #f5f5f5',
                      }}
                    >
                      <Space size={8}>
                        <span
                          style={{
                            display: 'inline-block',
                            width: 8,
                            height: 8,
                            borderRadius: 4,
                            background: item.color,
                          }}
                        />
                        <span>{item.label}</span>
                      </Space>
                      <Tag color={due > 3 ? 'red' : 'blue'} style={{ marginInlineEnd: 0 }}>
                        {`${due} 项`}
                      </Tag>
                    </div>
                  ))}
                </div>
              )}
            </Card>
          </Space>
        </Col>
      </Row>

      <Row gutter={[16, 16]} style={{ marginTop: 16 }}>
        <Col xs={24} lg={16}>
          <Card size="small" title="收入趋势" extra={<Typography.Text type="secondary">近 7 天</Typography.Text>}>
            {trendLoading ? (
              <Skeleton active paragraph={{ rows: 3 }} />
            ) : trend.length === 0 ? (
              <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无趋势数据" />
            ) : (
              <IncomeTrendChart data={trend} height={200} />
            )}
          </Card>
        </Col>
        <Col xs={24} lg={8}>
          <Card size="small" title="覆盖概况" style={{ height: '100%' }}>
            <Row gutter={[16, 16]}>
              <Col span={12}>
                <Statistic
                  title="已购区域格"
                  value={cellKeys.length}
                  suffix="格"
                  styles={{ content: { color: '#25B47C' } }}
                />
              </Col>
              <Col span={12}>
                <Statistic
                  title="附近站点"
                  value={nearbyStations.length}
                  suffix="站"
                  styles={{ content: { color: '#9e9e9e' } }}
                />
              </Col>
              <Col span={12}>
                <Statistic
                  title="覆盖小区"
                  value={located.length}
                  suffix="个"
                  styles={{ content: { color: '#fa8c16' } }}
                />
              </Col>
              <Col span={12}>
                <Statistic
                  title="服务半径"
                  value={radiusKm ?? 0}
                  suffix="km"
                  styles={{ content: { color: themeColor.primary } }}
                />
              </Col>
            </Row>
          </Card>
        </Col>
      </Row>

      <Card size="small" title="快捷操作" style={{ marginTop: 16 }}>
        <QuickActionTiles onOpen={open} />
      </Card>

      {storeError !== null && (
        <Card size="small" style={{ marginTop: 16 }}>
          <Typography.Text type="danger">{storeError}</Typography.Text>
        </Card>
      )}

      <CommunityDialog shown={shown} onClose={() => setShown(null)} />

      {fullScreen && (
        <FullScreenMapWithInbox
          stationName={stationName}
          summary={summary}
          onExit={exitFullScreen}
          onOpen={openFromFullScreen}
        >
          {mapLoading ? <Skeleton active paragraph={{ rows: 10 }} /> : map('100%')}
        </FullScreenMapWithInbox>
      )}
    </div>
  );
}
