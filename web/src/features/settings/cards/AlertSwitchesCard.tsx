// The alert kinds the alert service shows: a switch each, stored where the service reads them.
import { useState } from 'react';
import { Card, Divider, Space, Switch, message } from 'antd';
import { BellOutlined } from '@ant-design/icons';
import { readSwitches, storeToggled, switchOn, type SwitchKey, type Switches } from '@/features/settings/alertSettings';
import SettingRow from '@/features/settings/cards/SettingRow';

const SWITCH_ROWS: readonly { key: SwitchKey; label: string; hint: string }[] = [
  { key: 'newOrder', label: '新订单通知', hint: '有新订单时推送通知' },
  { key: 'chatNotice', label: '聊天消息通知', hint: '收到新聊天消息时推送通知' },
  { key: 'systemNotice', label: '系统公告通知', hint: '接收系统公告和维护通知' },
];

export default function AlertSwitchesCard() {
  // Read at once from local storage: nothing to wait for.
  const [switches, setSwitches] = useState<Switches>(readSwitches);

  const toggleSwitch = (key: SwitchKey) => {
    try {
      setSwitches(storeToggled(switches, key));
    } catch {
      void message.error('操作失败');
      return;
    }
    void message.success('设置已更新');
  };

  return (
    <Card
      title={
        <Space>
          <BellOutlined />
          通知设置
        </Space>
      }
    >
      {SWITCH_ROWS.map((row, index) => (
        <div key={row.key}>
          {index > 0 && <Divider style={{ margin: '12px 0' }} />}
          <SettingRow
            label={row.label}
            hint={row.hint}
            control={
              <Switch
                aria-label={row.label}
                checked={switchOn(switches, row.key)}
                onChange={() => toggleSwitch(row.key)}
              />
            }
          />
        </div>
      ))}
    </Card>
  );
}
