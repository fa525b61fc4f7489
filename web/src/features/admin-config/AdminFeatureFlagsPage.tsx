import { Button, Card, Spin, Switch, Typography, message } from 'antd';
import { ReloadOutlined, SaveOutlined } from '@ant-design/icons';
import { fetchCommerceFeatureFlags, saveCommerceFeatureFlags, type CommerceFeatureFlags } from './api';
import { FEATURE_FLAG_ROWS } from './rules';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

export default function AdminFeatureFlagsPage() {
  const loaded = useLoad<CommerceFeatureFlags | null>(fetchCommerceFeatureFlags, {
    initial: null,
    onError: (error) => void message.error(failureText('加载经营开关失败: ', error)),
  });
  const { data: flags, loading, setData: setFlags } = loaded;

  // The whole object goes back, keys this page does not show included.
  const saving = useAction((_key: 'save', sent: CommerceFeatureFlags) => saveCommerceFeatureFlags(sent), {
    onDone: () => void message.success('经营开关已保存'),
    onFailed: (error) => void message.error(failureText('保存失败: ', error)),
  });

  return (
    <Card
      title="经营开关"
      loading={loading}
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void loaded.reload()}>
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
            loading={saving.isBusy('save')}
            onClick={() => void saving.run('save', flags)}
            style={{ marginTop: 16 }}
          >
            保存
          </Button>
        </div>
      )}
    </Card>
  );
}
