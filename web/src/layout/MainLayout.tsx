// The frame around every page of the logged-in workbench. It is mounted exactly
// while a user is logged in, so the update prompt and the background counter
// notifier (each in a file of its own) are mounted here too.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { Badge, Button, Dropdown, Layout, Menu, Typography, type MenuProps } from 'antd';
import {
  BellOutlined,
  ControlOutlined,
  DownOutlined,
  LogoutOutlined,
  MenuFoldOutlined,
  MenuUnfoldOutlined,
  UserOutlined,
} from '@ant-design/icons';
import {
  BADGE_OVERFLOW,
  menuForView,
  pathBelongsToView,
  selectedMenuKey,
  type MenuIcon,
  type NavEntry,
  type ViewMenus,
} from '@/layout/navigation';
import { CounterNotifier } from '@/layout/CounterNotifier';
import ErrorBoundary from '@/layout/ErrorBoundary';
import { PopupHost } from '@/layout/PopupHost';
import { useRoleView } from '@/layout/roleView';
import { UpdatePrompt } from '@/layout/UpdatePrompt';
import { useAuthStore } from '@/stores/useAuthStore';
import { useChatStore } from '@/stores/useChatStore';
import { useDashboardStore } from '@/stores/useDashboardStore';
import { useNotificationStore } from '@/stores/useNotificationStore';
import { useOrderStore } from '@/stores/useOrderStore';
import { themeColor } from '@/shared/themeColors';

const { Sider, Header, Content } = Layout;

const SIDER_WIDTH = 220;
const SIDER_COLLAPSED_WIDTH = 80;
const HEADER_HEIGHT = 64;
const BADGE_RED = themeColor.error;

function countBadge(count: number, child?: ReactNode, className?: string): ReactNode {
  return (
    <Badge className={className} count={count} size="small" color={BADGE_RED} overflowCount={BADGE_OVERFLOW}>
      {child}
    </Badge>
  );
}

// The counters are read by the small pieces that show them, not by the layout: a count that
// changes with every order or message then redraws a badge, not the menu, header and page frame.

function OrdersMenuLabel({ text }: { text: string }) {
  const count = useOrderStore((s) => s.pendingCount);
  if (count <= 0) return <>{text}</>;
  return (
    <span>
      {text} {countBadge(count)}
    </span>
  );
}

// The menu gives its icon a class name; it goes to the icon's box when there is a count.
interface CountedMenuIconProps {
  Icon: MenuIcon;
  useCount: () => number;
  className?: string;
}

function CountedMenuIcon({ Icon, useCount, className }: CountedMenuIconProps) {
  const count = useCount();
  if (count <= 0) return <Icon className={className} />;
  // The count sits on the glyph's top-right corner, in the line rather than over it, so the
  // glyph stays visible and the label moves aside for a wider count.
  return (
    <span className={className ? `${className} qm-icon-count` : 'qm-icon-count'}>
      <Icon />
      {countBadge(count)}
    </span>
  );
}

const useChatUnread = () => useChatStore((s) => s.unreadCount);
const useInboxUnread = () => useNotificationStore((s) => s.unreadCount);

function toMenuItems(entries: readonly NavEntry[]): NonNullable<MenuProps['items']> {
  return entries.map((entry, index) => {
    if ('type' in entry && entry.type === 'divider') return { type: 'divider', key: `divider-${index}` };
    if ('type' in entry) {
      return { type: 'group', key: entry.key, label: entry.label, children: toMenuItems(entry.children) };
    }
    const Icon = entry.icon;
    let icon: ReactNode = <Icon />;
    let label: ReactNode = entry.label;
    if (entry.key === '/orders') {
      label = <OrdersMenuLabel text={entry.label} />;
    } else if (entry.key === '/chat') {
      icon = <CountedMenuIcon Icon={Icon} useCount={useChatUnread} />;
    } else if (entry.key === '/notifications') {
      icon = <CountedMenuIcon Icon={Icon} useCount={useInboxUnread} />;
    }
    return { key: entry.key, label, icon };
  });
}

function PendingChip() {
  const pendingCount = useOrderStore((s) => s.pendingCount);
  const inboxUnread = useNotificationStore((s) => s.unreadCount);
  const chatUnread = useChatStore((s) => s.unreadCount);
  if (!(pendingCount > 0 || inboxUnread > 0 || chatUnread > 0)) return null;
  return <Badge count={`${pendingCount} 待处理`} color={BADGE_RED} title="有待处理事项" />;
}

function BellBadge({ onClick }: { onClick: () => void }) {
  const inboxUnread = useNotificationStore((s) => s.unreadCount);
  const chatUnread = useChatStore((s) => s.unreadCount);
  return countBadge(
    inboxUnread + chatUnread,
    <BellOutlined style={{ fontSize: 18, cursor: 'pointer' }} onClick={onClick} />,
  );
}

interface MainLayoutProps {
  /** The menu of each view, as the route table makes them. */
  menus: ViewMenus;
}

export default function MainLayout({ menus }: MainLayoutProps) {
  const navigate = useNavigate();
  const { pathname } = useLocation();

  const user = useAuthStore((s) => s.user);
  const logout = useAuthStore((s) => s.logout);
  const hasRole = useAuthStore((s) => s.hasRole);
  // hasRole reads the roles; selecting them re-renders the layout when they change.
  const roles = useAuthStore((s) => s.roles);
  const currentStation = useDashboardStore((s) => s.currentStation);
  const fetchCurrentStation = useDashboardStore((s) => s.fetchCurrentStation);

  const { available, view, choose } = useRoleView();
  const [collapsed, setCollapsed] = useState(true);

  const stationName = currentStation?.name || user?.stationName || 'Quenmar';

  // Only a change of the station itself asks again: the store's own loading flag
  // is no dependency, so a failed load is not retried in a loop.
  useEffect(() => {
    if (currentStation === null) void fetchCurrentStation();
  }, [currentStation, fetchCurrentStation]);

  const switchView = (role: string) => {
    const target = choose(role);
    if (!target) return;
    if (!pathBelongsToView(pathname, target.role)) navigate(target.home);
  };

  // eslint-disable-next-line react-hooks/exhaustive-deps -- hasRole stays the same function while the roles it reads change
  const menuItems = useMemo(() => toMenuItems(menuForView(menus, view, hasRole)), [menus, view, hasRole, roles]);
  const viewLabel = available.find((candidate) => candidate.role === view)?.label;

  const userMenu: MenuProps = {
    items: [
      { key: '/profile', icon: <UserOutlined />, label: '个人中心' },
      { type: 'divider' },
      { key: 'logout', icon: <LogoutOutlined />, label: '退出登录' },
    ],
    onClick: ({ key }) => {
      if (key === 'logout') {
        void logout();
        navigate('/login');
      } else {
        navigate(key);
      }
    },
  };

  const siderWidth = collapsed ? SIDER_COLLAPSED_WIDTH : SIDER_WIDTH;

  return (
    <>
      <Layout style={{ minHeight: '100vh' }} data-testid="main-layout">
        <Sider
          theme="dark"
          collapsible
          collapsed={collapsed}
          onCollapse={(value) => setCollapsed(value)}
          breakpoint="lg"
          width={SIDER_WIDTH}
          collapsedWidth={SIDER_COLLAPSED_WIDTH}
          style={{ position: 'fixed', left: 0, top: 0, bottom: 0, height: '100vh', overflow: 'auto', zIndex: 10 }}
        >
          <div
            style={{
              height: 48,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              padding: '0 12px',
              color: '#fff',
              fontWeight: 'bold',
              fontSize: collapsed ? 14 : 17,
              whiteSpace: 'nowrap',
              overflow: 'hidden',
              textOverflow: 'ellipsis',
            }}
          >
            {collapsed ? 'QM' : stationName}
          </div>
          {!collapsed && available.length > 1 && (
            <div style={{ padding: '0 12px 8px' }}>
              <Dropdown
                trigger={['click']}
                menu={{
                  items: available.map((candidate) => ({ key: candidate.role, label: candidate.label })),
                  selectable: true,
                  selectedKeys: [view],
                  onClick: ({ key }) => switchView(key),
                }}
              >
                <Button type="text" block style={{ color: 'rgba(255, 255, 255, 0.85)' }}>
                  <ControlOutlined />
                  {viewLabel}
                  <DownOutlined style={{ fontSize: 10 }} />
                </Button>
              </Dropdown>
            </div>
          )}
          <Menu
            theme="dark"
            mode="inline"
            items={menuItems}
            selectedKeys={[selectedMenuKey(pathname)]}
            onClick={({ key }) => navigate(key)}
          />
        </Sider>
        <Layout style={{ marginLeft: siderWidth, transition: 'margin-left 0.2s ease' }}>
          <Header
            style={{
              position: 'sticky',
              top: 0,
              zIndex: 9,
              height: HEADER_HEIGHT,
              padding: '0 24px',
              background: '#fff',
              borderBottom: '1px solid #f0f0f0',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'space-between',
            }}
          >
            <div style={{ display: 'flex', alignItems: 'center', gap: 16, minWidth: 0 }}>
              <Button
                type="text"
                icon={collapsed ? <MenuUnfoldOutlined /> : <MenuFoldOutlined />}
                onClick={() => setCollapsed(!collapsed)}
              />
              <Typography.Text strong style={{ fontSize: 16 }}>
                {stationName}
              </Typography.Text>
              <PendingChip />
            </div>
            <div style={{ display: 'flex', alignItems: 'center', gap: 24 }}>
              <BellBadge onClick={() => navigate('/notifications')} />
              <Dropdown menu={userMenu} placement="bottomRight">
                <span data-testid="user-menu" style={{ color: themeColor.primary, cursor: 'pointer' }}>
                  {user?.nickname || '管理员'}
                </span>
              </Dropdown>
            </div>
          </Header>
          <Content
            style={{
              boxSizing: 'border-box',
              padding: 24,
              height: `calc(100vh - ${HEADER_HEIGHT}px)`,
              overflow: 'auto',
            }}
          >
            {/* A page that fails to render takes only the content area; the next page clears it. */}
            <ErrorBoundary resetKey={pathname}>
              <Outlet />
            </ErrorBoundary>
          </Content>
        </Layout>
      </Layout>
      <UpdatePrompt />
      <CounterNotifier />
      <PopupHost />
    </>
  );
}
