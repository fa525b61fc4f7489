// Do-not-disturb, kept by the host: it silences toasts and voice alike.
import { Card, Space, Switch, Typography, message } from 'antd';
import { StopOutlined } from '@ant-design/icons';
import { getDnd, setDnd } from '@/host/commands';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

// A host that cannot tell shows it off.
const readDnd = async () => (await getDnd()) === true;

export default function DndCard() {
  const dnd = useLoad(readDnd, { initial: false });
  const toggle = useAction((_key: 'dnd', enabled: boolean) => setDnd(enabled), {
    onDone: (_value, _key, enabled) => {
      dnd.setData(enabled);
      void message.success(enabled ? '免打扰已开启，通知和语音将被静音' : '免打扰已关闭，通知和语音已恢复');
    },
    onFailed: () => void message.error('操作失败'),
  });

  return (
    <Card
      title={
        <Space>
          <StopOutlined />
          免打扰模式
        </Space>
      }
      extra={
        <Switch
          aria-label="免打扰模式"
          checked={dnd.data}
          loading={toggle.isBusy('dnd')}
          onChange={(on) => void toggle.run('dnd', on)}
        />
      }
    >
      <Typography.Text type="secondary">
        {dnd.data
          ? '免打扰已开启：所有系统通知和语音播报将被静音。应专注于重要任务时使用。'
          : '关闭免打扰：收到新订单和消息时会弹出系统通知并播报语音。'}
      </Typography.Text>
    </Card>
  );
}
