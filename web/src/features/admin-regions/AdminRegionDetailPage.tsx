import { useCallback, useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { Button, Card, Descriptions, Form, Input, InputNumber, Space, Spin, Tabs, Typography, message } from 'antd';
import { ArrowLeftOutlined, SaveOutlined } from '@ant-design/icons';
import {
  fetchRegionConfig,
  fetchRegionRule,
  saveRegionConfig,
  saveRegionRule,
  type RegionConfig,
  type RegionConfigFields,
  type RegionFeeRule,
} from '@/features/admin-regions/api';
import RegionInviteShareCard from '@/features/admin-regions/RegionInviteShareCard';
import RegionAssignDialog from '@/features/admin-regions/RegionAssignDialog';
import RegionMergeDialog from '@/features/admin-regions/RegionMergeDialog';
import { useLoad } from '@/shared/useLoad';
import { useAction } from '@/shared/useAction';
import { failureText } from '@/shared/failure';

const RATE_FIELDS: [keyof RegionFeeRule, string][] = [
  ['systemServiceFeeRate', '系统服务费率'],
  ['personalGoodsAgentFeeRate', '个代商品费率'],
  ['personalServiceAgentFeeRate', '个代服务费率'],
];

const EDITABLE: (keyof RegionConfigFields)[] = [
  'name',
  'province',
  'city',
  'district',
  'anchorLatitude',
  'anchorLongitude',
  'coverageRadiusKm',
  'minStationSpacingMeters',
  'navTitleOverride',
  'note',
];

function editableFields(config: RegionConfig): RegionConfigFields {
  return Object.fromEntries(EDITABLE.map((key) => [key, config[key]])) as unknown as RegionConfigFields;
}

type HeldRule = Record<keyof RegionFeeRule, number | null>;

const savedRule = (held: HeldRule): RegionFeeRule => ({
  systemServiceFeeRate: held.systemServiceFeeRate ?? 0,
  personalGoodsAgentFeeRate: held.personalGoodsAgentFeeRate ?? 0,
  personalServiceAgentFeeRate: held.personalServiceAgentFeeRate ?? 0,
});

const shown = (value: unknown) => (value === undefined || value === null || value === '' ? '-' : String(value));

function Statistics({ config }: { config: RegionConfig | null }) {
  const cells = config?.cellCount;
  const auto = config?.isAutoCreated;
  return (
    <Descriptions
      size="small"
      column={3}
      items={[
        { key: 'communities', label: '小区数', children: shown(config?.communityCount) },
        { key: 'stations', label: '站点数', children: shown(config?.stationCount) },
        { key: 'members', label: '成员数', children: shown(config?.memberCount) },
        {
          key: 'cells',
          label: '覆盖格数',
          children:
            cells === undefined || cells === null ? (
              '-'
            ) : (
              <>
                {cells} <Typography.Text type="secondary">格</Typography.Text>
              </>
            ),
        },
        { key: 'auto', label: '自动创建', children: typeof auto === 'boolean' ? (auto ? '是' : '否') : '-' },
        { key: 'created', label: '创建时间', children: shown(config?.createdAt) },
        { key: 'updated', label: '更新时间', children: shown(config?.updatedAt) },
      ]}
    />
  );
}

export default function AdminRegionDetailPage() {
  const params = useParams();
  const id = Number(params.id);
  const navigate = useNavigate();
  const [form] = Form.useForm<RegionConfigFields>();
  const [assignOpen, setAssignOpen] = useState(false);
  const [mergeOpen, setMergeOpen] = useState(false);

  const fetchConfig = useCallback(() => fetchRegionConfig(id), [id]);
  const configLoad = useLoad<RegionConfig | null>(fetchConfig, {
    initial: null,
    onError: (error) => void message.error(failureText('加载区域详情失败: ', error)),
  });
  const { data: config, loading: configLoading } = configLoad;

  // Each loaded configuration fills the form, over any unsaved edit; the form exists
  // only once the spinner has made way for it.
  useEffect(() => {
    if (config !== null) form.setFieldsValue(editableFields(config));
  }, [config, form]);

  // The fee rule loads on its own, tagged with its region; without one for this region the
  // tab says there is none, and a failure says nothing.
  const fetchRule = useCallback(
    async () => ({ regionId: id, rule: { ...(await fetchRegionRule(id)) } as HeldRule }),
    [id],
  );
  const ruleLoad = useLoad<{ regionId: number; rule: HeldRule } | null>(fetchRule, { initial: null });
  const rule = ruleLoad.data?.regionId === id ? ruleLoad.data.rule : null;
  const setRate = (field: keyof RegionFeeRule, value: number | null) =>
    ruleLoad.setData((held) => (held === null ? held : { ...held, rule: { ...held.rule, [field]: value } }));

  const savingBasics = useAction((region: number, values: RegionConfigFields) => saveRegionConfig(region, values), {
    onDone: () => {
      void message.success('区域配置已保存');
      void configLoad.reload();
    },
    onFailed: (error) => void message.error(failureText('保存失败: ', error)),
  });
  const savingRule = useAction((region: number, held: HeldRule) => saveRegionRule(region, savedRule(held)), {
    onDone: () => void message.success('费率规则已保存'),
    onFailed: (error) => void message.error(failureText('保存费率失败: ', error)),
  });

  async function saveBasics() {
    let values: RegionConfigFields;
    try {
      values = await form.validateFields();
    } catch {
      return; // the form shows its messages
    }
    await savingBasics.run(id, values);
  }

  if (config === null && configLoading) {
    return (
      <div style={{ textAlign: 'center', padding: 48 }}>
        <Spin description="加载中..." />
      </div>
    );
  }

  const basics = (
    <>
      <Card
        title={`编辑区域: ${config?.name ?? ''}`}
        extra={
          <Button
            type="primary"
            icon={<SaveOutlined />}
            loading={savingBasics.isBusy(id)}
            onClick={() => void saveBasics()}
          >
            保存
          </Button>
        }
      >
        <Form form={form} layout="vertical">
          <Form.Item label="区域名称" name="name" rules={[{ required: true }]}>
            <Input />
          </Form.Item>
          <Form.Item label="省份" name="province">
            <Input />
          </Form.Item>
          <Form.Item label="城市" name="city">
            <Input />
          </Form.Item>
          <Form.Item label="区县" name="district">
            <Input />
          </Form.Item>
          <Form.Item label="锚点纬度" name="anchorLatitude">
            <InputNumber />
          </Form.Item>
          <Form.Item label="锚点经度" name="anchorLongitude">
            <InputNumber />
          </Form.Item>
          <Form.Item
            label="覆盖半径 (km)"
            name="coverageRadiusKm"
            extra="v2.10 格子化后覆盖口径为格集合（见统计概览覆盖格数），本字段仅兼容旧配置，格子模式固定为 0"
          >
            <InputNumber min={0} step={0.1} />
          </Form.Item>
          <Form.Item label="最小站间距 (m)" name="minStationSpacingMeters">
            <InputNumber min={0} />
          </Form.Item>
          <Form.Item label="导航标题覆盖" name="navTitleOverride">
            <Input />
          </Form.Item>
          <Form.Item label="备注" name="note">
            <Input.TextArea rows={2} />
          </Form.Item>
        </Form>
      </Card>
      <Card title="统计概览" style={{ marginTop: 16 }}>
        <Statistics config={config} />
      </Card>
      <Card title="管理操作" style={{ marginTop: 16 }}>
        <Space>
          <Button type="primary" onClick={() => setAssignOpen(true)}>
            分配运营负责人
          </Button>
          <Button onClick={() => setMergeOpen(true)}>合并区域</Button>
        </Space>
      </Card>
    </>
  );

  const rules = (
    <Card
      title="费率规则设置"
      extra={
        <Button
          type="primary"
          icon={<SaveOutlined />}
          loading={savingRule.isBusy(id)}
          onClick={() => rule !== null && void savingRule.run(id, rule)}
        >
          保存费率
        </Button>
      }
    >
      {rule === null ? (
        <Typography.Text type="secondary">暂无费率规则数据</Typography.Text>
      ) : (
        <Descriptions
          bordered
          column={1}
          items={RATE_FIELDS.map(([field, label]) => ({
            key: field,
            label,
            children: (
              <InputNumber
                aria-label={label}
                style={{ width: 200 }}
                step={0.001}
                min={0}
                max={1}
                value={rule[field]}
                onChange={(value) => setRate(field, typeof value === 'number' ? value : null)}
              />
            ),
          }))}
        />
      )}
    </Card>
  );

  return (
    <>
      <Button icon={<ArrowLeftOutlined />} style={{ marginBottom: 16 }} onClick={() => void navigate('/admin/regions')}>
        返回区域列表
      </Button>
      <Tabs
        defaultActiveKey="basics"
        items={[
          { key: 'basics', label: '基本信息', children: basics },
          { key: 'rules', label: '费率规则', children: rules },
          { key: 'invite', label: '拉新分成配置', children: <RegionInviteShareCard regionId={id} /> },
        ]}
      />
      <RegionAssignDialog
        regionId={id}
        open={assignOpen}
        onClose={() => setAssignOpen(false)}
        onAssigned={() => void configLoad.reload()}
      />
      <RegionMergeDialog open={mergeOpen} onClose={() => setMergeOpen(false)} />
    </>
  );
}
