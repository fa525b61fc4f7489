// The user's window onto the alert pipeline: switches and voice the alert service reads,
// do-not-disturb and updates through the host, permission and test toasts, start at login.
// Each section is a card of its own that loads and acts for itself.
import { Space, Typography } from 'antd';
import AboutCard from '@/features/settings/cards/AboutCard';
import AlertSwitchesCard from '@/features/settings/cards/AlertSwitchesCard';
import AutostartCard from '@/features/settings/cards/AutostartCard';
import DndCard from '@/features/settings/cards/DndCard';
import PermissionCard from '@/features/settings/cards/PermissionCard';
import VoiceCard from '@/features/settings/cards/VoiceCard';

export default function SettingsPage() {
  return (
    <div>
      <Typography.Title level={4}>设置</Typography.Title>
      <Space orientation="vertical" size={16} style={{ display: 'flex' }}>
        <AlertSwitchesCard />
        <VoiceCard />
        <DndCard />
        <PermissionCard />
        <AutostartCard />
        <AboutCard />
      </Space>
    </div>
  );
}
