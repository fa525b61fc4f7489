// The system's permission to show toasts: its state, how to allow it, a request, a re-check
// and a test toast.
import { Button, Card, Space, Typography, message } from 'antd';
import { BellOutlined, CheckCircleOutlined, ReloadOutlined, SyncOutlined, WarningOutlined } from '@ant-design/icons';
import { isMacPlatform } from '@/host/platform';
import { getNotificationPermission, requestNotificationPermission } from '@/services/notification/permission';
import { sendTestNotification } from '@/services/notification/toasts';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';
import { themeColor } from '@/shared/themeColors';

type Permission = 'granted' | 'denied' | 'unknown';

function PermissionStatus({ permission }: { permission: Permission }) {
  if (permission === 'granted') return <Typography.Text type="success">✅ 已授权 — 通知正常工作</Typography.Text>;
  if (permission === 'denied') return <Typography.Text type="danger">⚠️ 已拒绝 — 将无法收到系统弹窗</Typography.Text>;
  return <Typography.Text>⏳ 检测中…</Typography.Text>;
}

export default function PermissionCard() {
  const { data: permission, setData: setPermission } = useLoad<Permission>(getNotificationPermission, {
    initial: 'unknown',
  });

  // The request and the re-check share one busy state: both ask the system about one permission.
  const asking = useAction(async (_key: 'permission', step: 'request' | 'recheck') => {
    if (step === 'recheck') {
      const answer = await getNotificationPermission();
      setPermission(answer);
      if (answer === 'granted') void message.success('已重新检测到通知权限');
      else void message.info('系统通知权限仍未开启');
      return;
    }
    const answer = await requestNotificationPermission();
    if (answer === 'error') {
      void message.error('权限请求失败，请重试');
      return;
    }
    if (isMacPlatform()) {
      setPermission(answer);
      if (answer === 'granted') void message.success('通知权限已授予！');
      else void message.warning('权限被拒绝，请在系统偏好设置 → 通知中手动开启');
      return;
    }
    // Elsewhere the service has opened the system's notification settings.
    setPermission('granted');
    const sent = await sendTestNotification();
    void message.info(
      sent
        ? '已打开系统通知设置，并发送了一条测试通知。若屏幕右下角看到它，说明通知已正常可用。'
        : '已打开系统通知设置，请找到「Quenmar」并确认开关已打开。',
    );
  });

  const testing = useAction(async (_key: 'test') => {
    if (await sendTestNotification()) {
      void message.success('测试通知已发送，请查看 Windows 屏幕右下角 / macOS 通知中心');
    } else {
      void message.warning('通知权限未开启，请先授权后再测试');
    }
  });

  const granted = permission === 'granted';
  const permissionBusy = asking.isBusy('permission');
  return (
    <Card
      title={
        <Space>
          {granted ? (
            <CheckCircleOutlined style={{ color: themeColor.success }} />
          ) : (
            <WarningOutlined style={{ color: themeColor.warning }} />
          )}
          系统通知权限
        </Space>
      }
    >
      <Space orientation="vertical" size={12} style={{ display: 'flex' }}>
        <div>
          当前状态：
          <PermissionStatus permission={permission} />
        </div>
        {permission === 'denied' && (
          <div style={{ background: '#fff7e6', borderRadius: 6, padding: '8px 12px' }}>
            <div>如何开启：</div>
            <div>macOS：系统偏好设置 → 通知 → Quenmar → 允许通知</div>
            <div>Windows：设置 → 系统 → 通知和操作 → Quenmar → 开</div>
          </div>
        )}
        <Space wrap>
          <Button
            icon={<ReloadOutlined />}
            loading={permissionBusy}
            onClick={() => void asking.run('permission', 'request')}
          >
            {granted ? '重新请求权限' : '打开系统设置开启'}
          </Button>
          <Button
            icon={<SyncOutlined />}
            loading={permissionBusy}
            onClick={() => void asking.run('permission', 'recheck')}
          >
            重新检测
          </Button>
          <Button
            icon={<BellOutlined />}
            loading={testing.isBusy('test')}
            disabled={permission !== 'granted' && permission !== 'unknown'}
            onClick={() => void testing.run('test')}
          >
            发送测试通知
          </Button>
        </Space>
      </Space>
    </Card>
  );
}
