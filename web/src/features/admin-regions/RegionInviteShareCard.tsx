import { useCallback, useState } from 'react';
import { Button, Card, Descriptions, Empty, Form, InputNumber, Space, Spin, message } from 'antd';
import { ReloadOutlined } from '@ant-design/icons';
import { fetchRegionInviteConfig, saveRegionInviteConfig, type RegionInviteConfig } from '@/features/admin-regions/api';
import { formatPercent, fractionOf, initialInviteInputs, percentOf } from '@/features/admin-regions/rules';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

const SAVE = 'save';

// A cleared input holds null: it counts as 0, and stays empty while the user types on.
function PercentInput({
  id,
  value,
  onChange,
}: {
  id: string;
  value: number | null;
  onChange: (fraction: number | null) => void;
}) {
  return (
    <Space.Compact>
      <InputNumber
        id={id}
        style={{ width: 200 }}
        step={0.1}
        min={0}
        max={100}
        value={value === null ? null : percentOf(value)}
        onChange={(percent) => onChange(typeof percent === 'number' ? fractionOf(percent) : null)}
      />
      <Space.Addon>%</Space.Addon>
    </Space.Compact>
  );
}

export default function RegionInviteShareCard({ regionId }: { regionId: number }) {
  // The held fractions of the two inputs.
  const [ratio, setRatio] = useState<number | null>(0);
  const [floor, setFloor] = useState<number | null>(0);

  // Tagged with its region: a configuration of another region is never shown as this one's
  // nor saved over it.
  const fetchConfig = useCallback(async () => {
    try {
      return { regionId, config: await fetchRegionInviteConfig(regionId) };
    } catch (error) {
      // Reported even when the card has moved on: the user asked for it.
      void message.error('加载拉新分成配置失败');
      throw error;
    }
  }, [regionId]);
  const {
    data: loaded,
    loading,
    reload,
  } = useLoad<{ regionId: number; config: RegionInviteConfig } | null>(fetchConfig, {
    initial: null,
    onData: (answer) => {
      if (answer === null) return;
      const inputs = initialInviteInputs(answer.config);
      setRatio(inputs.ratio);
      setFloor(inputs.floor);
    },
  });
  const config = loaded?.regionId === regionId ? loaded.config : null;

  // Its outcome is reported even when the card has gone meanwhile.
  const saving = useAction(
    async (_key: typeof SAVE, target: number, overrides: Parameters<typeof saveRegionInviteConfig>[1]) => {
      try {
        await saveRegionInviteConfig(target, overrides);
        void message.success('拉新分成配置已保存');
      } catch (error) {
        void message.error((error instanceof Error && error.message) || '保存失败');
      }
    },
  );

  function save() {
    // Until the configuration has loaded the inputs hold no values of this region, and
    // saving them would overwrite its overrides.
    if (config === null) return;
    void saving.run(SAVE, regionId, { inviteRatioOfMgmtOverride: ratio ?? 0, inviteFloorRateOverride: floor ?? 0 });
  }

  if (config === null && loading) return <Spin style={{ margin: 24 }} />;

  return (
    <Card
      title="拉新分成配置（辖区覆盖）"
      extra={
        <Button type="primary" loading={saving.busy} disabled={config === null} onClick={save}>
          保存
        </Button>
      }
    >
      <Descriptions
        bordered
        column={1}
        items={[
          { key: 'pr', label: '系统默认·管理费占比', children: formatPercent(config?.platformInviteRatioOfMgmt) },
          { key: 'pf', label: '系统默认·无管理费兜底率', children: formatPercent(config?.platformInviteFloorRate) },
          { key: 'er', label: '当前生效·管理费占比', children: formatPercent(config?.effectiveInviteRatioOfMgmt) },
          { key: 'ef', label: '当前生效·无管理费兜底率', children: formatPercent(config?.effectiveInviteFloorRate) },
        ]}
      />
      {config === null ? (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="拉新分成配置未加载" style={{ marginTop: 16 }}>
          <Button icon={<ReloadOutlined />} autoInsertSpace={false} onClick={() => void reload()}>
            重试
          </Button>
        </Empty>
      ) : (
        <Form layout="vertical" style={{ marginTop: 16 }}>
          <Form.Item
            label="辖区管理费占比（%）"
            htmlFor="invite-ratio"
            tooltip="拉新分成占消费站管理费的比例，0 表示沿用系统默认"
          >
            <PercentInput id="invite-ratio" value={ratio} onChange={setRatio} />
          </Form.Item>
          <Form.Item
            label="辖区无管理费兜底率（%）"
            htmlFor="invite-floor"
            tooltip="消费站无管理费时，按订单额此比例兜底，0 表示沿用系统默认"
          >
            <PercentInput id="invite-floor" value={floor} onChange={setFloor} />
          </Form.Item>
        </Form>
      )}
    </Card>
  );
}
