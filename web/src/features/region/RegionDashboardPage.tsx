// The region operator's region: its name, fee income, income by station and settled orders.
import { useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { Button, Card, Col, Flex, Input, Row, Space, Spin, Statistic, Typography, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { TableColumnsType } from 'antd';
import { EditOutlined, EnvironmentOutlined } from '@ant-design/icons';
import { fetchMyRegionId, fetchRegionIncome, renameRegion } from '@/features/region/api';
import { asWritten, formatAmount, formatMinute, formatMoney } from '@/shared/format';
import { errorText } from '@/shared/failure';
import { executionStatusLabel } from '@/shared/labels';
import StationIncomeChart from '@/features/region/StationIncomeChart';
import ExactButtons from '@/components/ExactButtons';
import { useLoad } from '@/shared/useLoad';
import { useAction } from '@/shared/useAction';
import { detailRowKey, uniqueKeys } from '@/features/region/rules';
import type { Id, RegionIncome, RegionIncomeDetail } from '@/features/region/types';
import { themeColor } from '@/shared/themeColors';

const EM_DASH = '\u2014';

type DetailRow = RegionIncomeDetail & { rowKey: string };

const columns: TableColumnsType<DetailRow> = [
  { title: '站点', dataIndex: 'stationName', width: 200, ellipsis: true },
  { title: '系统单号', dataIndex: 'sysOrderNo', render: (value?: string | null) => value || EM_DASH },
  {
    title: '金额(元)',
    dataIndex: 'totalAmount',
    align: 'right',
    render: (value?: number | null) => formatMoney(value),
  },
  {
    title: '运营收益(元)',
    dataIndex: 'toolUsageFeeAmount',
    align: 'right',
    render: (value?: number | null) => formatMoney(value),
  },
  {
    title: '费率%',
    dataIndex: 'toolUsageFeeRate',
    render: (value?: number | null) => (value === undefined || value === null ? EM_DASH : `${value}%`),
  },
  { title: '状态', dataIndex: 'executionStatus', render: (value?: string | null) => executionStatusLabel(value) },
  { title: '时间', dataIndex: 'createdAt', render: (value?: string | null) => formatMinute(value, EM_DASH) },
];

interface Loaded {
  regionId: Id;
  income: RegionIncome;
}

const NO_REGION = '未找到您管理的区域';

async function loadRegion(): Promise<Loaded> {
  // A purchase without an id names no region to ask about.
  const regionId = await fetchMyRegionId();
  if (regionId === undefined) throw new Error(NO_REGION);
  return { regionId, income: await fetchRegionIncome(regionId) };
}

export default function RegionDashboardPage() {
  const navigate = useNavigate();
  const [newName, setNewName] = useState('');
  const { data, error, loading, reload } = useLoad<Loaded | null>(loadRegion, {
    initial: null,
    onData: (loaded) => setNewName(loaded?.income.gridName ?? ''),
  });
  const regionId = data?.regionId ?? null;
  const income = data?.income ?? null;
  const renaming = useAction((id: Id, name: string) => renameRegion(id, name), {
    onDone: () => {
      void message.success('区域名称已更新');
      void reload();
    },
    onFailed: (failure) => void message.error(errorText(failure, '改名失败')),
  });

  const rename = () => {
    const name = newName.trim();
    if (regionId === null || name === '') return;
    void renaming.run(regionId, name);
  };

  const rows = useMemo<DetailRow[]>(() => {
    const details = income?.details ?? [];
    const keys = uniqueKeys(details.map(detailRowKey));
    return details.map((detail, i) => ({ ...detail, rowKey: keys[i] }));
  }, [income]);

  if (loading && income === null) {
    return (
      <div style={{ padding: 24, textAlign: 'center' }}>
        <Spin />
      </div>
    );
  }

  return (
    <ExactButtons>
      <div>
        <Typography.Title level={4}>区域仪表盘</Typography.Title>
        {error !== undefined && (
          <Typography.Paragraph type="danger" data-testid="region-error">
            {errorText(error, '加载区域数据失败')}
          </Typography.Paragraph>
        )}
        {income !== null && (
          <Flex vertical gap={16}>
            <Card>
              <Flex justify="space-between" align="center" wrap gap={12}>
                <Statistic title="区域名称" value={income.gridName ?? ''} formatter={asWritten} />
                <Space wrap>
                  <Input
                    style={{ width: 200 }}
                    placeholder="新区域名称"
                    aria-label="新区域名称"
                    value={newName}
                    onChange={(event) => setNewName(event.target.value)}
                  />
                  <Button
                    type="primary"
                    icon={<EditOutlined />}
                    loading={regionId !== null && renaming.isBusy(regionId)}
                    onClick={rename}
                  >
                    改名
                  </Button>
                  <Button icon={<EnvironmentOutlined />} onClick={() => void navigate('/covered-communities')}>
                    查看覆盖小区
                  </Button>
                </Space>
              </Flex>
            </Card>
            <Row gutter={[16, 16]}>
              <Col xs={24} md={8}>
                <Card>
                  <Statistic
                    title="本月区域收益(元)"
                    value={income.monthlyRegionFee ?? undefined}
                    formatter={formatAmount}
                    styles={{ content: { color: themeColor.primary } }}
                  />
                </Card>
              </Col>
              <Col xs={24} md={8}>
                <Card>
                  <Statistic
                    title="累计区域收益(元)"
                    value={income.cumulativeRegionFee ?? undefined}
                    formatter={formatAmount}
                    styles={{ content: { color: themeColor.success } }}
                  />
                </Card>
              </Col>
              <Col xs={24} md={8}>
                <Card>
                  <Statistic
                    title="处理中(元)"
                    value={income.pendingAmount ?? undefined}
                    formatter={formatAmount}
                    suffix={`/${income.pendingCount ?? 0}笔`}
                    styles={{ content: { color: '#fa8c16' } }}
                  />
                </Card>
              </Col>
            </Row>
            <Card title="收入按站点构成">
              <StationIncomeChart details={rows} />
            </Card>
            <Card title="已结算明细">
              <DataTable<DetailRow>
                size="small"
                rowKey="rowKey"
                columns={columns}
                dataSource={rows}
                pagination={{ pageSize: 10 }}
              />
            </Card>
          </Flex>
        )}
      </div>
    </ExactButtons>
  );
}
