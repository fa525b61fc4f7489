// Start at login, through the host's autostart facility.
import { Card, Space, Switch, Typography, message } from 'antd';
import { PoweroffOutlined } from '@ant-design/icons';
import * as autostart from '@/host/autostart';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

// A host that cannot tell shows it off.
const readAutostart = async () => (await autostart.isEnabled()) === true;

export default function AutostartCard() {
  const autostartOn = useLoad(readAutostart, { initial: false });
  const toggle = useAction(
    (_key: 'autostart', enabled: boolean) => (enabled ? autostart.enable() : autostart.disable()),
    {
      onDone: (_value, _key, enabled) => {
        autostartOn.setData(enabled);
        void message.success(enabled ? '已开启开机自动启动' : '已关闭开机自动启动');
      },
      onFailed: () => void message.error('操作失败'),
    },
  );

  return (
    <Card
      title={
        <Space>
          <PoweroffOutlined />
          开机自动启动
        </Space>
      }
      extra={
        <Switch
          aria-label="开机自动启动"
          checked={autostartOn.data}
          loading={toggle.isBusy('autostart')}
          onChange={(on) => void toggle.run('autostart', on)}
        />
      }
    >
      <Typography.Text type="secondary">
        {autostartOn.data ? '已开启：系统登录后Quenmar将自动启动并自动登录。' : '关闭：开机后需要手动启动Quenmar。'}
      </Typography.Text>
    </Card>
  );
}
