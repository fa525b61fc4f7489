import { useCallback, useEffect, useState } from 'react';
import { Button, Card, Spin, Switch, Typography, message } from 'antd';
import { ReloadOutlined, SaveOutlined } from '@ant-design/icons';
import { fetchCommerceFeatureFlags, saveCommerceFeatureFlags, type CommerceFeatureFlags } from './api';
import { FEATURE_FLAG_ROWS } from './rules';
import { failureText } from '@/shared/failure';

export default function AdminFeatureFlagsPage() {
  const [flags, setFlags] = useState<CommerceFeatureFlags | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      setFlags(await fetchCommerceFeatureFlags());
    } catch (error) {
      void message.error(failureText('加载经营开关失败: ', error));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  // The whole object goes back, keys this page does not show included.
  const onSave = async () => {
    if (flags === null) return;
    setSaving(true);
    try {
      await saveCommerceFeatureFlags(flags);
      void message.success('经营开关已保存');
    } catch (error) {
      void message.error(failureText('保存失败: ', error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Card
      title="经营开关"
      loading={loading}
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void reload()}>
          刷新
        </Button>
      }
    >
      {flags === null ? (
        <Spin />
      ) : (
        <div style={{ maxWidth: 500 }}>
          {FEATURE_FLAG_ROWS.map(({ key, label, description }) => (
            <div
              key={key}
              data-testid={`flag-${key}`}
              style={{
                display: 'flex',
                alignItems: 'center',
                justifyContent: 'space-between',
                padding: '12px 0',
                borderBottom: '1px solid #f0f0f0',
              }}
            >
              <div>
                <div style={{ fontWeight: 500 }}>{label}</div>
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  {description}
                </Typography.Text>
              </div>
              <Switch
                aria-label={label}
                checked={flags[key] === true}
                onChange={(on) => setFlags((held) => (held === null ? held : { ...held, [key]: on }))}
              />
            </div>
          ))}
          <Button
            type="primary"
            icon={<SaveOutlined />}
            loading={saving}
            onClick={() => void onSave()}
            style={{ marginTop: 16 }}
          >
            保存
          </Button>
        </div>
      )}
    </Card>
  );
}
