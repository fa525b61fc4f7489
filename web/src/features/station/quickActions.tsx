// The station home's shortcuts, with the counters that badge them.
import { useState, type ReactNode } from 'react';
import { Badge, Button, Col, Row, Tag } from 'antd';
import {
  BellOutlined,
  HomeOutlined,
  MessageOutlined,
  ReadOutlined,
  SettingOutlined,
  ShoppingCartOutlined,
  UserOutlined,
} from '@ant-design/icons';
import { useChatStore } from '@/stores/useChatStore';
import { useNotificationStore } from '@/stores/useNotificationStore';
import { useOrderStore } from '@/stores/useOrderStore';
import { themeColor } from '@/shared/themeColors';

type BadgeSource = 'orders' | 'chat' | 'inbox' | null;

export interface QuickAction {
  key: string;
  label: string;
  path: string;
  icon: ReactNode;
  color: string;
  background: string;
  badge: BadgeSource;
}

export const quickActions: readonly QuickAction[] = [
  {
    key: 'orders',
    label: '订单处理',
    path: '/orders',
    icon: <ShoppingCartOutlined />,
    color: themeColor.primary,
    background: '#e6f4ff',
    badge: 'orders',
  },
  {
    key: 'messages',
    label: '消息',
    path: '/chat',
    icon: <MessageOutlined />,
    color: themeColor.success,
    background: '#f6ffed',
    badge: 'chat',
  },
  {
    key: 'notifications',
    label: '通知中心',
    path: '/notifications',
    icon: <BellOutlined />,
    color: '#fa8c16',
    background: '#fff7e6',
    badge: 'inbox',
  },
  {
    key: 'communities',
    label: '覆盖小区',
    path: '/covered-communities',
    icon: <HomeOutlined />,
    color: '#13c2c2',
    background: '#e6fffb',
    badge: null,
  },
  {
    key: 'guide',
    label: '经营须知',
    path: '/station-guide',
    icon: <ReadOutlined />,
    color: '#722ed1',
    background: '#f9f0ff',
    badge: null,
  },
  {
    key: 'settings',
    label: '通知设置',
    path: '/settings',
    icon: <SettingOutlined />,
    color: '#8c8c8c',
    background: '#fafafa',
    badge: null,
  },
  {
    key: 'profile',
    label: '个人中心',
    path: '/profile',
    icon: <UserOutlined />,
    color: themeColor.primary,
    background: '#e6f4ff',
    badge: null,
  },
];

/** The counter of each badge source, read from the polling stores. */
export function useBadgeCounts(): Record<Exclude<BadgeSource, null>, number> {
  const orders = useOrderStore((s) => s.pendingCount);
  const chat = useChatStore((s) => s.unreadCount);
  const inbox = useNotificationStore((s) => s.unreadCount);
  return { orders, chat, inbox };
}

const badgeOf = (action: QuickAction, counts: Record<Exclude<BadgeSource, null>, number>) =>
  action.badge === null ? 0 : counts[action.badge];

function Tile({ action, badge, onOpen }: { action: QuickAction; badge: number; onOpen: (path: string) => void }) {
  const [hovered, setHovered] = useState(false);
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={action.label}
      onClick={() => onOpen(action.path)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') onOpen(action.path);
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={{
        position: 'relative',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 8,
        padding: '16px 8px',
        borderRadius: 8,
        cursor: 'pointer',
        border: `1px solid ${hovered ? action.color : '#f0f0f0'}`,
        transform: hovered ? 'translateY(-2px)' : 'none',
        transition: 'transform 0.2s, border-color 0.2s',
      }}
    >
      <span
        style={{
          width: 44,
          height: 44,
          borderRadius: 12,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          fontSize: 22,
          color: action.color,
          background: action.background,
        }}
      >
        {action.icon}
      </span>
      <span>{action.label}</span>
      {badge > 0 && (
        <Tag color="red" style={{ position: 'absolute', top: 6, right: 2, marginInlineEnd: 0 }}>
          {badge}
        </Tag>
      )}
    </div>
  );
}

/** The tiles of the "快捷操作" card. */
export function QuickActionTiles({ onOpen }: { onOpen: (path: string) => void }) {
  const counts = useBadgeCounts();
  return (
    <Row gutter={[12, 12]}>
      {quickActions.map((action) => (
        <Col key={action.key} xs={12} sm={8} md={6} lg={6} xl={4} xxl={3}>
          <Tile action={action} badge={badgeOf(action, counts)} onOpen={onOpen} />
        </Col>
      ))}
    </Row>
  );
}

/** The full-screen map's bottom bar: icon over label, a count bubble capped at 99+. */
export function QuickActionBar({ onOpen }: { onOpen: (path: string) => void }) {
  const counts = useBadgeCounts();
  return (
    <div style={{ display: 'flex', justifyContent: 'center', gap: 8, height: '100%', alignItems: 'center' }}>
      {quickActions.map((action) => (
        <Button
          key={action.key}
          type="text"
          autoInsertSpace={false}
          onClick={() => onOpen(action.path)}
          style={{ height: 56, display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 2 }}
        >
          <Badge className="qm-corner-badge" count={badgeOf(action, counts)} overflowCount={99} size="small">
            <span style={{ fontSize: 18, color: action.color }}>{action.icon}</span>
          </Badge>
          <span style={{ fontSize: 12 }}>{action.label}</span>
        </Button>
      ))}
    </div>
  );
}
