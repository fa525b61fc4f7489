// The coverage map over the whole window, with the station's name on top and the shortcuts below.
import { useEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Button, Space, Tag, Typography } from 'antd';
import { QuickActionBar } from '@/features/station/quickActions';

export interface FullScreenMapProps {
  stationName: string;
  summary: string;
  inboxUnread: number;
  onExit: () => void;
  /** Leaves full screen and opens the path. */
  onOpen: (path: string) => void;
  children: ReactNode;
}

export default function FullScreenMap({
  stationName,
  summary,
  inboxUnread,
  onExit,
  onOpen,
  children,
}: FullScreenMapProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onExit();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onExit]);

  return createPortal(
    <div
      role="dialog"
      aria-label="覆盖地图全屏"
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 1000,
        background: '#fff',
        display: 'flex',
        flexDirection: 'column',
      }}
    >
      <div
        style={{
          height: 48,
          flex: '0 0 48px',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          padding: '0 16px',
          borderBottom: '1px solid #f0f0f0',
        }}
      >
        <Space>
          <Typography.Text strong>{stationName}</Typography.Text>
          <Tag color="green">经营区域格子</Tag>
          <Typography.Text type="secondary">{summary}</Typography.Text>
        </Space>
        <Space>
          <Button type="text" autoInsertSpace={false} onClick={() => onOpen('/notifications')}>
            {`通知 ${inboxUnread > 0 ? `(${inboxUnread})` : ''}`}
          </Button>
          <Button type="primary" autoInsertSpace={false} onClick={onExit}>
            退出全屏
          </Button>
        </Space>
      </div>
      <div style={{ flex: '1 1 auto', minHeight: 0, padding: 8 }}>{children}</div>
      <div style={{ height: 64, flex: '0 0 64px', borderTop: '1px solid #f0f0f0' }}>
        <QuickActionBar onOpen={onOpen} />
      </div>
    </div>,
    document.body,
  );
}
