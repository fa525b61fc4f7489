// The communities the signed-in user's station covers: how each is covered, its
// cooperation status, residents of the bound ones, pending applications, and the
// drawer that changes a bound community's fee rate and manager.
import { useMemo, useState } from 'react';
import {
  Button,
  Card,
  Col,
  Empty,
  Popconfirm,
  Row,
  Skeleton,
  Space,
  Spin,
  Statistic,
  Tabs,
  Tag,
  Typography,
  message,
} from 'antd';
import DataTable from '@/components/DataTable';
import type { TableColumnsType } from 'antd';
import { CheckOutlined, CloseOutlined, DisconnectOutlined, EditOutlined, EnvironmentOutlined } from '@ant-design/icons';
import { bindCommunity, respondCommunityApplication, unbindCommunity } from '@/features/region/api';
import CommunityResidentsChart from '@/features/region/CommunityResidentsChart';
import CommunityEditDrawer, { type DrawerValues, type Editing } from '@/features/region/CommunityEditDrawer';
import ExactButtons from '@/components/ExactButtons';
import { errorText } from '@/shared/failure';
import { formatDateTimeZh } from '@/shared/format';
import { useAction, useCurrent } from '@/shared/useAction';
import {
  bindingStatusTag,
  coverageTypeColor,
  editRatePercent,
  percentOfRate,
  rateOfPercent,
  residentChartData,
  residentTotal,
  uniqueKeys,
} from '@/features/region/rules';
import type { CommunityApplication, CoveredCommunityRow } from '@/features/region/types';
import { useCoveredCommunities } from '@/features/region/useCoveredCommunities';
import { themeColor } from '@/shared/themeColors';

const EM_DASH = '\u2014';

type KeyedCommunity = CoveredCommunityRow & { rowKey: string };
type KeyedApplication = CommunityApplication & { rowKey: string };

function withKeys<T>(rows: readonly T[], keyOf: (row: T) => string): (T & { rowKey: string })[] {
  const keys = uniqueKeys(rows.map(keyOf));
  return rows.map((row, i) => ({ ...row, rowKey: keys[i] }));
}

export default function CoveredCommunitiesPage() {
  const {
    stationId,
    reply,
    error,
    reloadCovered,
    stats,
    statsLoading,
    reloadStats,
    applications,
    applicationsLoading,
    reloadApplications,
  } = useCoveredCommunities();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const drawer = useCurrent({ open: drawerOpen, editing });

  // Each action holds its community until the lists it changes are in again, so the same
  // buttons cannot send it twice.
  const unbinding = useAction(
    async (communityId: number) => {
      await unbindCommunity(stationId, communityId);
      void message.success('已解绑');
      await Promise.all([reloadCovered(), reloadStats()]);
    },
    { onFailed: (failure) => void message.error(errorText(failure, '解绑失败')) },
  );

  const responding = useAction(
    async (communityId: number, accept: boolean) => {
      await respondCommunityApplication(stationId, communityId, accept, null);
      void message.success(accept ? '已同意' : '已拒绝');
      // The stats too: a community just bound has its rate there, and "编辑" starts from it.
      await Promise.all([reloadApplications(), reloadCovered(), reloadStats()]);
    },
    { onFailed: (failure) => void message.error(errorText(failure, '操作失败')) },
  );

  const saving = useAction(
    (communityId: number, rate: number, managerId: number | null, _opening: Editing) =>
      bindCommunity(stationId, communityId, rate, managerId),
    {
      onDone: (_answer, _communityId, _rate, _managerId, opening) => {
        void message.success('已更新');
        // A drawer opened since, for this community or another, is not this save's to close.
        const now = drawer();
        if (now.open && now.editing === opening) setDrawerOpen(false);
        void reloadCovered();
        void reloadStats();
      },
      onFailed: (failure) => void message.error(errorText(failure, '更新失败')),
    },
  );

  const openEdit = (row: CoveredCommunityRow) => {
    setEditing({ row, percent: editRatePercent(stats, row.communityId) });
    setDrawerOpen(true);
  };

  const save = (opening: Editing, values: DrawerValues) => {
    void saving.run(opening.row.communityId, rateOfPercent(values.percent), values.managerId, opening);
  };

  const communities = useMemo(() => withKeys(reply?.communities ?? [], (row) => String(row.communityId)), [reply]);
  const keyedApplications = useMemo(
    () => withKeys(applications, (a) => `${a.communityId}-${a.appliedAt ?? ''}`),
    [applications],
  );
  const chartData = useMemo(() => residentChartData(stats), [stats]);
  const totalCovered = reply?.totalCovered ?? 0;
  const boundCount = stats.length;

  const respondButtons = (communityId: number) => (
    <Space size={0}>
      <Button
        type="link"
        size="small"
        icon={<CheckOutlined />}
        disabled={responding.isBusy(communityId)}
        onClick={() => void responding.run(communityId, true)}
      >
        同意
      </Button>
      <Button
        type="link"
        size="small"
        danger
        icon={<CloseOutlined />}
        disabled={responding.isBusy(communityId)}
        onClick={() => void responding.run(communityId, false)}
      >
        拒绝
      </Button>
    </Space>
  );

  const communityColumns: TableColumnsType<KeyedCommunity> = [
    { title: '小区', dataIndex: 'name', width: 180, ellipsis: true },
    {
      title: '覆盖人数',
      dataIndex: 'memberCount',
      width: 100,
      render: (value?: number | null) => (typeof value === 'number' ? `${value} 人` : EM_DASH),
    },
    {
      title: '覆盖方式',
      dataIndex: 'coverageType',
      width: 140,
      render: (value?: string | null) => <Tag color={coverageTypeColor(value)}>{value}</Tag>,
    },
    {
      title: '距离',
      dataIndex: 'distanceKm',
      width: 80,
      render: (value?: number | null) => (typeof value === 'number' ? `${value} km` : EM_DASH),
    },
    {
      title: '合作状态',
      dataIndex: 'bindingStatus',
      width: 110,
      render: (value?: string | null) => {
        const tag = bindingStatusTag(value);
        return <Tag color={tag.color}>{tag.label}</Tag>;
      },
    },
    {
      title: '操作',
      key: 'actions',
      width: 160,
      render: (_: unknown, row) => {
        if (row.bindingStatus === 'active') {
          return (
            <Space size={0}>
              {/* The drawer starts from the stats: not before they are in. */}
              <Button
                type="link"
                size="small"
                icon={<EditOutlined />}
                disabled={statsLoading}
                onClick={() => openEdit(row)}
              >
                编辑
              </Button>
              <Popconfirm
                title="确认解绑该小区？"
                okText="确定"
                cancelText="取消"
                onConfirm={() => unbinding.run(row.communityId)}
              >
                <Button
                  type="link"
                  size="small"
                  danger
                  icon={<DisconnectOutlined />}
                  disabled={unbinding.isBusy(row.communityId)}
                >
                  解绑
                </Button>
              </Popconfirm>
            </Space>
          );
        }
        if (row.bindingStatus === 'pending_by_me') return respondButtons(row.communityId);
        return null;
      },
    },
  ];

  const applicationColumns: TableColumnsType<KeyedApplication> = [
    { title: '小区', dataIndex: 'communityName', width: 180, ellipsis: true },
    { title: '申请人', dataIndex: 'applicantName', width: 100 },
    { title: '联系方式', dataIndex: 'contactInfo', width: 140 },
    {
      title: '申请时间',
      dataIndex: 'appliedAt',
      width: 160,
      render: (value?: string | null) => formatDateTimeZh(value, EM_DASH),
    },
    {
      title: '费率',
      dataIndex: 'adManagementFeeRate',
      width: 80,
      render: (value?: number | null) => `${percentOfRate(value ?? 0)}%`,
    },
    { title: '操作', key: 'actions', width: 140, render: (_: unknown, row) => respondButtons(row.communityId) },
  ];

  if (reply === null && error === undefined) {
    return (
      <div style={{ padding: 24, textAlign: 'center' }}>
        <Spin />
      </div>
    );
  }

  let applicationsPane;
  if (applicationsLoading) applicationsPane = <Skeleton active />;
  else if (applications.length === 0) applicationsPane = <Empty description="暂无待处理申请" />;
  else {
    applicationsPane = (
      <DataTable<KeyedApplication>
        size="small"
        rowKey="rowKey"
        columns={applicationColumns}
        dataSource={keyedApplications}
        pagination={false}
      />
    );
  }

  let boundBody;
  if (statsLoading) boundBody = <Skeleton active title={false} paragraph={{ rows: 2 }} />;
  else if (chartData.length === 0)
    boundBody = <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无已绑定小区" />;
  else {
    boundBody = (
      <>
        <CommunityResidentsChart data={chartData} height={120} />
        <Typography.Text type="secondary" style={{ fontSize: 12 }}>
          {`占比 = 已绑定 ${boundCount} 个小区居民数（覆盖共 ${totalCovered} 个）`}
        </Typography.Text>
      </>
    );
  }

  return (
    <ExactButtons>
      <div>
        <Typography.Title level={4}>
          <EnvironmentOutlined /> 覆盖小区
        </Typography.Title>
        {error !== undefined && (
          <Typography.Paragraph type="danger" data-testid="covered-error">
            {errorText(error, '加载覆盖小区失败')}
          </Typography.Paragraph>
        )}
        {reply !== null && (
          <>
            <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
              <Col xs={24} md={8}>
                <Card>
                  <Statistic title="覆盖小区数" value={totalCovered} suffix="个" />
                </Card>
              </Col>
              <Col xs={24} md={8}>
                <Card>
                  <Statistic
                    title="覆盖总人数"
                    value={residentTotal(communities)}
                    suffix="人"
                    styles={{ content: { color: themeColor.primary } }}
                  />
                </Card>
              </Col>
              <Col xs={24} md={8}>
                <Card
                  size="small"
                  title={
                    <Space size={6}>
                      已合作绑定
                      <Tag>仅已绑定小区居民数</Tag>
                    </Space>
                  }
                  extra={
                    <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                      {`${boundCount}/${totalCovered} 个`}
                    </Typography.Text>
                  }
                >
                  {boundBody}
                </Card>
              </Col>
            </Row>
            <Card>
              <Tabs
                defaultActiveKey="covered"
                items={[
                  {
                    key: 'covered',
                    label: `覆盖小区明细（${totalCovered}）`,
                    children: (
                      <DataTable<KeyedCommunity>
                        size="small"
                        rowKey="rowKey"
                        columns={communityColumns}
                        dataSource={communities}
                        pagination={{
                          pageSize: 15,
                          showSizeChanger: false,
                          showTotal: (total) => `共 ${total} 个小区`,
                        }}
                      />
                    ),
                  },
                  {
                    key: 'applications',
                    label: (
                      <span>
                        待处理申请
                        {applications.length > 0 && (
                          <Tag color="orange" style={{ marginLeft: 6 }}>
                            {applications.length}
                          </Tag>
                        )}
                      </span>
                    ),
                    children: applicationsPane,
                  },
                ]}
              />
            </Card>
            <Typography.Paragraph type="secondary" style={{ marginTop: 16 }}>
              覆盖方式说明：经营区域格子＝运营站长辖区（全域）；间距半径＝站点服务半径内；合作绑定＝已正式合作；默认关联＝归属小区但超出服务半径。
            </Typography.Paragraph>
          </>
        )}
        <CommunityEditDrawer
          stationId={stationId}
          open={drawerOpen}
          editing={editing}
          saving={editing !== null && saving.isBusy(editing.row.communityId)}
          onSave={save}
          onClose={() => setDrawerOpen(false)}
        />
      </div>
    </ExactButtons>
  );
}
