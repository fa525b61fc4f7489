// Spoken announcements: on or off, and a preview of each kind of announcement.
import { useState } from 'react';
import { Button, Card, Space, Switch, Typography, message } from 'antd';
import { AudioOutlined } from '@ant-design/icons';
import { previewVoice, type VoiceType } from '@/services/notification/voice';
import { readVoiceOn, storeVoiceOn } from '@/features/settings/alertSettings';

const VOICE_PREVIEWS: readonly { type: VoiceType; label: string }[] = [
  { type: 'chat', label: '您有新消息' },
  { type: 'proxy_purchase', label: '您有新的委托单' },
  { type: 'service_order', label: '您有新的服务订单' },
  { type: 'consignment', label: '您有新的闲物待核验' },
];

export default function VoiceCard() {
  const [voiceOn, setVoiceOn] = useState(readVoiceOn);

  const toggleVoice = (enabled: boolean) => {
    try {
      storeVoiceOn(enabled);
    } catch {
      void message.error('操作失败');
      return;
    }
    setVoiceOn(enabled);
    void message.success(enabled ? '已开启语音播报' : '已关闭语音播报');
  };

  const preview = (type: VoiceType) => {
    previewVoice(type).then(
      () => void message.success('正在试听播报'),
      () => void message.error('语音播报失败'),
    );
  };

  return (
    <Card
      title={
        <Space>
          <AudioOutlined />
          语音播报
        </Space>
      }
      extra={<Switch aria-label="语音播报" checked={voiceOn} onChange={toggleVoice} />}
    >
      <Typography.Paragraph type="secondary">
        开启后，收到新订单时会自动播报真人语音。关闭则静默不播放任何声音。
      </Typography.Paragraph>
      <Space wrap>
        {VOICE_PREVIEWS.map((item) => (
          <Button key={item.type} icon={<AudioOutlined />} disabled={!voiceOn} onClick={() => preview(item.type)}>
            {`试听：${item.label}`}
          </Button>
        ))}
      </Space>
    </Card>
  );
}
