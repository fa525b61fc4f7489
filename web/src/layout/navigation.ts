// Role views, the shape of their menus and the rules the main layout applies to them. Pure
// data and functions: the menus themselves come from the route table (each page brings its
// menu items), `roleView.ts` remembers the view the user is in, and the layout owns the
// side effects.
import type { ComponentType } from 'react';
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

/** A menu item's glyph; the menu gives it a class name. */
export type MenuIcon = ComponentType<{ className?: string }>;

export interface NavItem {
  /** The path the item opens. */
  key: string;
  label: string;
  icon: MenuIcon;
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

/** The menu of each view. */
export type ViewMenus = Readonly<Record<RoleId, readonly NavEntry[]>>;

/** The menu of a view, empty unless the user holds the view's role. */
export function menuForView(menus: ViewMenus, view: RoleId, hasRole: (role: RoleId) => boolean): readonly NavEntry[] {
  return hasRole(view) ? menus[view] : [];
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
      return !(
        pathname.startsWith('/admin/') ||
        pathname.startsWith('/community/') ||
        pathname === '/region-dashboard'
      );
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
  { fn: 'notifyNewOrder'; count: number; kind: OrderKind } | { fn: 'notifyChat'; count: number };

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
export function counterAlerts({
  previous,
  next,
  firstRun,
  streamOpen,
  fallbackRunning,
  pageHidden,
}: CounterCheck): CounterAlert[] {
  if (firstRun || streamOpen || !pageHidden) return [];
  const rise = (field: keyof Counters) =>
    fallbackRunning && FALLBACK_COVERS.has(field) ? 0 : next[field] - previous[field];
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
