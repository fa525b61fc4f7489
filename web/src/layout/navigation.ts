// Role views, their menus and the rules the main layout applies to them. Pure
// data and functions: the layout owns the state, storage and side effects.
import type { RoleId } from '@/api/auth';
import type { OrderKind } from '@/services/notification/texts';

export interface RoleView {
  role: RoleId;
  label: string;
  /** Where the switcher goes when the current page is not part of the view. */
  home: string;
}

export const roleViews: readonly RoleView[] = [
  { role: 'station_master', label: '站长工作台', home: '/' },
  { role: 'community_manager', label: '社区管理', home: '/community/dashboard' },
  { role: 'region_operator', label: '区域运营', home: '/region-dashboard' },
  { role: 'platform_admin', label: '系统管理', home: '/admin/regions' },
];

/** Local-storage key of the chosen view (the role id as plain text). */
export const NAV_VIEW_KEY = 'qm.nav.view';

const FALLBACK_VIEW: RoleId = 'station_master';

export function availableViews(hasRole: (role: RoleId) => boolean): RoleView[] {
  return roleViews.filter((view) => hasRole(view.role));
}

function isAvailable(role: string | null | undefined, available: readonly RoleView[]): role is RoleId {
  return available.some((view) => view.role === role);
}

/** First value of the chosen view: the stored role if the user still holds it. */
export function initialView(stored: string | null, available: readonly RoleView[]): RoleId {
  if (isAvailable(stored, available)) return stored;
  return available[0]?.role ?? FALLBACK_VIEW;
}

/** The view actually shown: the chosen one while available. */
export function effectiveView(chosen: RoleId, available: readonly RoleView[]): RoleId {
  if (isAvailable(chosen, available)) return chosen;
  return available[0]?.role ?? FALLBACK_VIEW;
}

export type MenuIconName =
  | 'account-book'
  | 'apartment'
  | 'appstore'
  | 'audit'
  | 'bank'
  | 'bell'
  | 'dashboard'
  | 'dollar'
  | 'environment'
  | 'file-protect'
  | 'flag'
  | 'fund'
  | 'global'
  | 'history'
  | 'home'
  | 'message'
  | 'phone'
  | 'question-circle'
  | 'read'
  | 'safety'
  | 'setting'
  | 'shopping-cart'
  | 'tags'
  | 'team'
  | 'user';

export interface NavItem {
  /** The path the item opens. */
  key: string;
  label: string;
  icon: MenuIconName;
}

export interface NavGroup {
  type: 'group';
  key: string;
  label: string;
  children: NavItem[];
}

export interface NavDivider {
  type: 'divider';
}

export type NavEntry = NavItem | NavGroup | NavDivider;

const item = (key: string, label: string, icon: MenuIconName): NavItem => ({ key, label, icon });
const group = (key: string, label: string, children: NavItem[]): NavGroup => ({ type: 'group', key, label, children });
const divider = (): NavDivider => ({ type: 'divider' });

export const viewMenus: Readonly<Record<RoleId, readonly NavEntry[]>> = {
  station_master: [
    item('/', '工作台', 'dashboard'),
    divider(),
    group('order-group', '订单', [
      item('/orders', '订单处理', 'shopping-cart'),
      item('/chat', '消息', 'message'),
      item('/notifications', '通知中心', 'bell'),
    ]),
    group('community-group', '小区', [item('/covered-communities', '覆盖小区', 'environment')]),
    group('more-group', '更多', [
      item('/station-guide', '经营须知', 'read'),
      item('/settings', '通知设置', 'setting'),
      item('/profile', '个人中心', 'user'),
    ]),
  ],
  community_manager: [
    divider(),
    group('community-group', '社区管理', [
      item('/community/dashboard', '社区仪表盘', 'home'),
      item('/community/members', '成员管理', 'team'),
      item('/community/review', '内容审核', 'safety'),
      item('/community/settings', '社区设置', 'setting'),
    ]),
  ],
  region_operator: [
    divider(),
    group('region-operator-group', '区域运营', [
      item('/region-dashboard', '区域仪表盘', 'apartment'),
      item('/station-approval', '建站审核', 'audit'),
      item('/covered-communities', '区域小区管理', 'environment'),
    ]),
  ],
  platform_admin: [
    divider(),
    group('admin-region-user-group', '区域与用户管理', [
      item('/admin/regions', '区域管理', 'environment'),
      item('/admin/users', '用户列表', 'user'),
      item('/admin/community-access', '小区接入', 'bank'),
    ]),
    group('admin-order-finance-group', '订单与财务', [
      item('/admin/orders', '全局订单', 'shopping-cart'),
      item('/admin/settlements', '结算审核', 'account-book'),
      item('/admin/finance-dashboard', '财务中心', 'fund'),
    ]),
    group('admin-platform-config-group', '系统配置', [
      item('/admin/config', '配置中心', 'setting'),
      item('/admin/finance', '财务规则', 'dollar'),
      item('/admin/flags', '经营开关', 'flag'),
      item('/admin/rules', '系统规则', 'safety'),
      item('/admin/global', '全局配置', 'global'),
    ]),
    group('admin-content-display-group', '内容与展示', [
      item('/admin/home-decoration', '首页装修', 'home'),
      item('/admin/recommend-tags', '推荐标签', 'tags'),
      item('/admin/legal-config', '法律文档', 'file-protect'),
      item('/admin/help-center', '帮助中心', 'question-circle'),
      item('/admin/entry-config', '入口配置', 'appstore'),
      item('/admin/contact-config', '联系方式', 'phone'),
    ]),
    group('admin-system-group', '系统', [item('/admin/logs', '操作日志', 'history')]),
  ],
};

/** The menu of a view, empty unless the user holds the view's role. */
export function menuForView(view: RoleId, hasRole: (role: RoleId) => boolean): readonly NavEntry[] {
  return hasRole(view) ? viewMenus[view] : [];
}

// Detail pages keep the item of their list selected.
const SECTION_PREFIXES = ['/review', '/orders', '/purchase-list', '/chat', '/station-settings'];

export function selectedMenuKey(pathname: string): string {
  if (pathname === '/') return '/';
  if (pathname.startsWith('/publish/')) return pathname;
  if (pathname === '/published') return '/published';
  const section = SECTION_PREFIXES.find((prefix) => pathname.startsWith(prefix));
  if (section !== undefined) return section;
  if (pathname.startsWith('/community/') || pathname.startsWith('/admin/')) return pathname;
  return `/${pathname.split('/')[1] ?? ''}`;
}

/** Whether a path is part of a view, so switching to that view may stay on it. */
export function pathBelongsToView(pathname: string, role: RoleId): boolean {
  switch (role) {
    case 'station_master':
      return !(pathname.startsWith('/admin/') || pathname.startsWith('/community/') || pathname === '/region-dashboard');
    case 'platform_admin':
      return pathname.startsWith('/admin/');
    case 'community_manager':
      return pathname.startsWith('/community/');
    case 'region_operator':
      return pathname === '/region-dashboard' || pathname.startsWith('/station-approval');
  }
}

export const BADGE_OVERFLOW = 99;

export function badgeText(count: number): string {
  return count > BADGE_OVERFLOW ? `${BADGE_OVERFLOW}+` : String(count);
}

/** The six counters the background notifier watches. */
export interface Counters {
  pendingCount: number;
  purchasePendingCount: number;
  reviewPendingCount: number;
  disputeCount: number;
  inboxUnread: number;
  chatUnread: number;
}

export type CounterAlert =
  | { fn: 'notifyNewOrder'; count: number; kind: OrderKind }
  | { fn: 'notifyChat'; count: number };

export interface CounterCheck {
  previous: Counters;
  next: Counters;
  firstRun: boolean;
  streamOpen: boolean;
  /** The stream's polling fallback runs, announcing what it finds by itself. */
  fallbackRunning: boolean;
  pageHidden: boolean;
}

const ORDER_COUNTERS: readonly [keyof Counters, OrderKind][] = [
  ['pendingCount', 'order'],
  ['purchasePendingCount', 'purchase'],
  ['reviewPendingCount', 'review'],
  ['disputeCount', 'dispute'],
];
const CHAT_COUNTERS: readonly (keyof Counters)[] = ['inboxUnread', 'chatUnread'];
// What the polling fallback finds and announces itself: each new pending order, inbox
// message and chat. A rise of these counters is the same news again.
const FALLBACK_COVERS: ReadonlySet<keyof Counters> = new Set(['pendingCount', 'inboxUnread', 'chatUnread']);

/**
 * The alerts for counters that rose since the last check. Only while the page
 * is hidden and the stream is down: otherwise the user sees the page, or the
 * stream's dispatcher alerts for itself. While the polling fallback runs, it
 * alerts for each order, inbox message and chat it finds, so only the purchase,
 * review and dispute counters are left here. The caller remembers `next` either way.
 */
export function counterAlerts({ previous, next, firstRun, streamOpen, fallbackRunning, pageHidden }: CounterCheck): CounterAlert[] {
  if (firstRun || streamOpen || !pageHidden) return [];
  const rise = (field: keyof Counters) => (fallbackRunning && FALLBACK_COVERS.has(field) ? 0 : next[field] - previous[field]);
  const alerts: CounterAlert[] = [];
  for (const [field, kind] of ORDER_COUNTERS) {
    const count = rise(field);
    if (count > 0) alerts.push({ fn: 'notifyNewOrder', count, kind });
  }
  for (const field of CHAT_COUNTERS) {
    const count = rise(field);
    if (count > 0) alerts.push({ fn: 'notifyChat', count });
  }
  return alerts;
}
