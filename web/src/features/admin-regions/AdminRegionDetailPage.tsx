import { useCallback, useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import {
  Button,
  Card,
  Descriptions,
  Form,
  Input,
  InputNumber,
  Modal,
  Space,
  Spin,
  Tabs,
  Typography,
  message,
} from 'antd';
import { ArrowLeftOutlined, SaveOutlined } from '@ant-design/icons';
import {
  assignRegionOperator,
  fetchRegionConfig,
  fetchRegionRule,
  mergeRegionConfigs,
  saveRegionConfig,
  saveRegionRule,
  type RegionConfig,
  type RegionConfigFields,
  type RegionFeeRule,
} from '@/features/admin-regions/api';
import RegionInviteShareCard from '@/features/admin-regions/RegionInviteShareCard';
import { mergeCheck, mergeDoneText } from '@/features/admin-regions/rules';
import { useLatestRequest } from '@/shared/useLoad';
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
  const [config, setConfig] = useState<RegionConfig | null>(null);
  const [configLoading, setConfigLoading] = useState(true);
  // A cleared rate input holds null, saved as 0.
  const [rule, setRule] = useState<HeldRule | null>(null);
  const [saving, setSaving] = useState(false);
  const [savingRule, setSavingRule] = useState(false);
  const [assignOpen, setAssignOpen] = useState(false);
  const [assignUserId, setAssignUserId] = useState<number | null>(null);
  const [assigning, setAssigning] = useState(false);
  const [mergeOpen, setMergeOpen] = useState(false);
  const [mergeTarget, setMergeTarget] = useState<number | null>(null);
  const [mergeSources, setMergeSources] = useState('');
  const [mergeName, setMergeName] = useState('');
  const [merging, setMerging] = useState(false);
  const beginConfig = useLatestRequest();
  const beginRule = useLatestRequest();

  const loadConfig = useCallback(() => {
    const isLatest = beginConfig();
    setConfigLoading(true);
    fetchRegionConfig(id)
      .then(
        (loaded) => {
          if (isLatest()) setConfig(loaded);
        },
        (error: unknown) => {
          if (isLatest()) void message.error(failureText('加载区域详情失败: ', error));
        },
      )
      .finally(() => {
        if (isLatest()) setConfigLoading(false);
      });
  }, [beginConfig, id]);

  // Each loaded configuration fills the form, over any unsaved edit; the form exists
  // only once the spinner has made way for it.
  useEffect(() => {
    if (config !== null) form.setFieldsValue(editableFields(config));
  }, [config, form]);

  useEffect(() => {
    loadConfig();
    // The fee rule loads on its own; without one the tab says there is none.
    const isLatest = beginRule();
    setRule(null);
    fetchRegionRule(id).then(
      (loaded) => {
        if (isLatest()) setRule(loaded);
      },
      () => {},
    );
  }, [id, loadConfig, beginRule]);

  async function saveBasics() {
    let values: RegionConfigFields;
    try {
      values = await form.validateFields();
    } catch {
      return; // the form shows its messages
    }
    setSaving(true);
    try {
      await saveRegionConfig(id, values);
      void message.success('区域配置已保存');
      loadConfig();
    } catch (error) {
      void message.error(failureText('保存失败: ', error));
    } finally {
      setSaving(false);
    }
  }

  async function saveRule() {
    if (rule === null) return;
    setSavingRule(true);
    try {
      await saveRegionRule(id, savedRule(rule));
      void message.success('费率规则已保存');
    } catch (error) {
      void message.error(failureText('保存费率失败: ', error));
    } finally {
      setSavingRule(false);
    }
  }

  async function assign() {
    if (!assignUserId) {
      void message.warning('请输入用户 ID');
      return;
    }
    setAssigning(true);
    try {
      await assignRegionOperator(id, assignUserId);
      void message.success('运营负责人已分配');
      setAssignOpen(false);
      loadConfig();
    } catch (error) {
      void message.error(failureText('分配失败: ', error));
    } finally {
      setAssigning(false);
    }
  }

  async function merge() {
    const check = mergeCheck(mergeTarget, mergeSources, mergeName);
    if ('warning' in check) {
      void message.warning(check.warning);
      return;
    }
    setMerging(true);
    try {
      const reply = await mergeRegionConfigs(check.request);
      void message.success(mergeDoneText(reply?.sourceDeletedCount, check.request.sourceRegionIds.length));
      setMergeOpen(false);
    } catch (error) {
      void message.error(failureText('合并失败: ', error));
    } finally {
      setMerging(false);
    }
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
          <Button type="primary" icon={<SaveOutlined />} loading={saving} onClick={() => void saveBasics()}>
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
        <Button type="primary" icon={<SaveOutlined />} loading={savingRule} onClick={() => void saveRule()}>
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
                onChange={(value) =>
                  setRule((held) => (held === null ? held : { ...held, [field]: typeof value === 'number' ? value : null }))
                }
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
      <Modal
        title="分配运营负责人"
        open={assignOpen}
        confirmLoading={assigning}
        onOk={() => void assign()}
        onCancel={() => setAssignOpen(false)}
      >
        <Form layout="vertical">
          <Form.Item label="用户 ID">
            <InputNumber
              style={{ width: '100%' }}
              placeholder="输入运营人员用户 ID"
              value={assignUserId}
              onChange={(value) => setAssignUserId(typeof value === 'number' ? value : null)}
            />
          </Form.Item>
        </Form>
      </Modal>
      <Modal
        title="合并区域"
        open={mergeOpen}
        confirmLoading={merging}
        onOk={() => void merge()}
        onCancel={() => setMergeOpen(false)}
      >
        <Form layout="vertical">
          <Form.Item label="目标区域 ID（合并到的区域）">
            <InputNumber
              style={{ width: '100%' }}
              placeholder="输入目标区域 ID"
              value={mergeTarget}
              onChange={(value) => setMergeTarget(typeof value === 'number' ? value : null)}
            />
          </Form.Item>
          <Form.Item label="待合并区域 ID（逗号分隔）">
            <Input placeholder="如：2,3,5" value={mergeSources} onChange={(event) => setMergeSources(event.target.value)} />
          </Form.Item>
          <Form.Item label="合并后新名称（可选）">
            <Input placeholder="留空则沿用目标区域名称" value={mergeName} onChange={(event) => setMergeName(event.target.value)} />
          </Form.Item>
        </Form>
      </Modal>
    </>
  );
}
