// The communities the signed-in user's station covers: how each is covered, its
// cooperation status, residents of the bound ones, pending applications, and the
// drawer that changes a bound community's fee rate and manager.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  Button,
  Card,
  Col,
  Drawer,
  Empty,
  Form,
  InputNumber,
  Popconfirm,
  Row,
  Select,
  Skeleton,
  Space,
  Spin,
  Statistic,
  Table,
  Tabs,
  Tag,
  Typography,
  message,
} from 'antd';
import type { TableColumnsType } from 'antd';
import { CheckOutlined, CloseOutlined, DisconnectOutlined, EditOutlined, EnvironmentOutlined } from '@ant-design/icons';
import {
  bindCommunity,
  fetchCommunityApplications,
  fetchCommunityStats,
  fetchCoveredCommunities,
  fetchMyStation,
  respondCommunityApplication,
  unbindCommunity,
} from '@/api/station';
import CommunityResidentsChart from '@/features/region/CommunityResidentsChart';
import ExactButtons from '@/components/ExactButtons';
import { useLatestRequest } from '@/shared/useLoad';
import {
  bindingStatusTag,
  coverageTypeColor,
  editRatePercent,
  errorText,
  localDateTimeZh,
  percentOfRate,
  rateOfPercent,
  residentChartData,
  residentTotal,
  uniqueKeys,
} from '@/features/region/rules';
import type {
  CommunityApplication,
  CommunityStat,
  CoveredCommunities,
  CoveredCommunityRow,
  Id,
} from '@/features/region/types';
import { useUserSearch } from '@/features/region/useUserSearch';

const EM_DASH = '\u2014';

type KeyedCommunity = CoveredCommunityRow & { rowKey: string };
type KeyedApplication = CommunityApplication & { rowKey: string };

interface EditForm {
  adManagementFeeRate: number | null;
}

function withKeys<T>(rows: readonly T[], keyOf: (row: T) => string): (T & { rowKey: string })[] {
  const keys = uniqueKeys(rows.map(keyOf));
  return rows.map((row, i) => ({ ...row, rowKey: keys[i] }));
}

const listOf = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export default function CoveredCommunitiesPage() {
  const [loading, setLoading] = useState(true);
  const [reply, setReply] = useState<CoveredCommunities | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [stationId, setStationId] = useState<Id>(0);
  const [stats, setStats] = useState<CommunityStat[]>([]);
  const [statsLoading, setStatsLoading] = useState(false);
  const [applications, setApplications] = useState<CommunityApplication[]>([]);
  const [applicationsLoading, setApplicationsLoading] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [editing, setEditing] = useState<CoveredCommunityRow | null>(null);
  const [form] = Form.useForm<EditForm>();
  const [saving, setSaving] = useState(false);
  const [managerId, setManagerId] = useState<number | null>(null);
  const users = useUserSearch(stationId, editing?.communityId ?? null);
  const beginCovered = useLatestRequest();
  const beginStats = useLatestRequest();
  const beginApplications = useLatestRequest();

  const loadCovered = useCallback(async () => {
    const isLatest = beginCovered();
    setLoading(true);
    setError(null);
    try {
      const id = (await fetchMyStation())?.station?.id;
      if (id === undefined || id === null || id === '' || id === 0) {
        if (isLatest()) setError('未找到站点信息，无法加载覆盖小区');
        return;
      }
      if (isLatest()) setStationId(id);
      const answer = await fetchCoveredCommunities<CoveredCommunities>(id);
      if (isLatest()) setReply(answer);
    } catch (failure) {
      if (isLatest()) setError(errorText(failure, '加载覆盖小区失败'));
    } finally {
      if (isLatest()) setLoading(false);
    }
  }, [beginCovered]);

  const loadStats = useCallback(
    async (id: Id) => {
      const isLatest = beginStats();
      setStatsLoading(true);
      try {
        const answer = await fetchCommunityStats(id);
        if (isLatest()) setStats(listOf<CommunityStat>(answer));
      } catch {
        if (isLatest()) setStats([]);
      } finally {
        if (isLatest()) setStatsLoading(false);
      }
    },
    [beginStats],
  );

  const loadApplications = useCallback(
    async (id: Id) => {
      const isLatest = beginApplications();
      setApplicationsLoading(true);
      try {
        const answer = await fetchCommunityApplications(id);
        if (isLatest()) setApplications(listOf<CommunityApplication>(answer));
      } catch {
        if (isLatest()) setApplications([]);
      } finally {
        if (isLatest()) setApplicationsLoading(false);
      }
    },
    [beginApplications],
  );

  useEffect(() => {
    void loadCovered();
  }, [loadCovered]);

  useEffect(() => {
    if (!stationId) return;
    void loadStats(stationId);
    void loadApplications(stationId);
  }, [stationId, loadStats, loadApplications]);

  const unbind = async (communityId: number) => {
    try {
      await unbindCommunity(stationId, communityId);
      void message.success('已解绑');
      void loadCovered();
      void loadStats(stationId);
    } catch (failure) {
      void message.error(errorText(failure, '解绑失败'));
    }
  };

  const respond = async (communityId: number, accept: boolean) => {
    try {
      await respondCommunityApplication(stationId, communityId, accept, null);
      void message.success(accept ? '已同意' : '已拒绝');
      void loadApplications(stationId);
      void loadCovered();
    } catch (failure) {
      void message.error(errorText(failure, '操作失败'));
    }
  };

  const openEdit = (row: CoveredCommunityRow) => {
    setEditing(row);
    setDrawerOpen(true);
    form.setFieldsValue({ adManagementFeeRate: editRatePercent(stats, row.communityId) });
    users.clear();
    setManagerId(null);
  };

  const closeDrawer = () => {
    setDrawerOpen(false);
    users.clear();
  };

  const save = async () => {
    let values: EditForm;
    try {
      values = await form.validateFields();
    } catch {
      return; // the field shows its message
    }
    if (editing === null || values.adManagementFeeRate === null) return;
    setSaving(true);
    try {
      await bindCommunity(stationId, editing.communityId, rateOfPercent(values.adManagementFeeRate), managerId);
      void message.success('已更新');
      setDrawerOpen(false);
      void loadCovered();
      void loadStats(stationId);
    } catch (failure) {
      void message.error(errorText(failure, '更新失败'));
    } finally {
      setSaving(false);
    }
  };

  const communities = useMemo(
    () => withKeys(listOf<CoveredCommunityRow>(reply?.communities), (row) => String(row.communityId)),
    [reply],
  );
  const keyedApplications = useMemo(
    () => withKeys(applications, (a) => `${a.communityId}-${a.appliedAt ?? ''}`),
    [applications],
  );
  const chartData = useMemo(() => residentChartData(stats), [stats]);
  const totalCovered = reply?.totalCovered ?? 0;
  const boundCount = stats.length;

  const respondButtons = (communityId: number) => (
    <Space size={0}>
      <Button type="link" size="small" icon={<CheckOutlined />} onClick={() => void respond(communityId, true)}>
        同意
      </Button>
      <Button type="link" size="small" danger icon={<CloseOutlined />} onClick={() => void respond(communityId, false)}>
        拒绝
      </Button>
    </Space>
  );

  const communityColumns: TableColumnsType<KeyedCommunity> = [
    { title: '小区', dataIndex: 'name', width: 180 },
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
              <Button type="link" size="small" icon={<EditOutlined />} onClick={() => openEdit(row)}>
                编辑
              </Button>
              <Popconfirm
                title="确认解绑该小区？"
                okText="确定"
                cancelText="取消"
                onConfirm={() => unbind(row.communityId)}
              >
                <Button type="link" size="small" danger icon={<DisconnectOutlined />}>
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
    { title: '小区', dataIndex: 'communityName', width: 150 },
    { title: '申请人', dataIndex: 'applicantName', width: 100 },
    { title: '联系方式', dataIndex: 'contactInfo', width: 140 },
    { title: '申请时间', dataIndex: 'appliedAt', width: 160, render: (value?: string | null) => localDateTimeZh(value) },
    {
      title: '费率',
      dataIndex: 'adManagementFeeRate',
      width: 80,
      render: (value?: number | null) => `${percentOfRate(value ?? 0)}%`,
    },
    { title: '操作', key: 'actions', width: 140, render: (_: unknown, row) => respondButtons(row.communityId) },
  ];

  if (loading && reply === null) {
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
      <Table<KeyedApplication>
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
  else if (chartData.length === 0) boundBody = <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无已绑定小区" />;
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
        {error !== null && (
          <Typography.Paragraph type="danger" data-testid="covered-error">
            {error}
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
                    styles={{ content: { color: '#1677ff' } }}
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
                      <Table<KeyedCommunity>
                        size="small"
                        rowKey="rowKey"
                        columns={communityColumns}
                        dataSource={communities}
                        pagination={{ pageSize: 15, showSizeChanger: false, showTotal: (total) => `共 ${total} 个小区` }}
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
        <Drawer
          open={drawerOpen}
          size={420}
          title={editing === null ? '编辑小区' : `编辑小区：${editing.name ?? ''}`}
          onClose={closeDrawer}
          forceRender
        >
          <Form<EditForm> form={form} layout="vertical">
            <Form.Item label="管理费率（%）" required>
              <Space.Compact>
                <Form.Item name="adManagementFeeRate" noStyle rules={[{ required: true, message: '请输入管理费率' }]}>
                  <InputNumber min={0} max={100} precision={0} aria-label="管理费率（%）" />
                </Form.Item>
                <Space.Addon>%</Space.Addon>
              </Space.Compact>
            </Form.Item>
            <Form.Item label="指定管理员（可选）">
              <Select<number>
                aria-label="指定管理员（可选）"
                placeholder="搜索小区认证居民"
                showSearch={{ filterOption: false, onSearch: (text) => void users.search(text) }}
                allowClear
                loading={users.searching}
                notFoundContent={users.searching ? '搜索中...' : '未找到用户'}
                value={managerId ?? undefined}
                onChange={(value) => setManagerId(value ?? null)}
                options={users.options.map((user) => ({
                  value: user.userId,
                  label: `${user.nickName ?? ''}（${user.phoneNumber ?? ''}）`,
                }))}
              />
            </Form.Item>
            <Space>
              <Button type="primary" loading={saving} onClick={() => void save()}>
                保存
              </Button>
              <Button onClick={closeDrawer}>取消</Button>
            </Space>
          </Form>
          <div
            style={{ marginTop: 24, padding: 12, background: '#f5f5f5', borderRadius: 6, color: 'rgba(0,0,0,0.45)' }}
          >
            提示：修改费率或更换管理员后，变更将立即生效。解绑操作请在列表中进行。
          </div>
        </Drawer>
      </div>
    </ExactButtons>
  );
}
