// The workbench's route table: every path, its page, who may open it and its items in the
// menus of the role views. The routes and the menus are both made from the list of pages.
import { Suspense, type ComponentType } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import {
  AccountBookOutlined,
  ApartmentOutlined,
  AppstoreOutlined,
  AuditOutlined,
  BankOutlined,
  BellOutlined,
  DashboardOutlined,
  DollarOutlined,
  EnvironmentOutlined,
  FileProtectOutlined,
  FlagOutlined,
  FundOutlined,
  GlobalOutlined,
  HistoryOutlined,
  HomeOutlined,
  MessageOutlined,
  PhoneOutlined,
  QuestionCircleOutlined,
  ReadOutlined,
  SafetyOutlined,
  SettingOutlined,
  ShoppingCartOutlined,
  TagsOutlined,
  TeamOutlined,
  UserOutlined,
} from '@ant-design/icons';
import type { RoleId } from '@/api/auth';
import { useAuthStore } from '@/stores/useAuthStore';
import AuthGuard from '@/layout/AuthGuard';
import RoleGuard from '@/layout/RoleGuard';
import MainLayout from '@/layout/MainLayout';
import { PopupOrdersContext } from '@/layout/popupOrders';
import { popupOrders } from '@/features/orders/popupOrders';
import type { MenuIcon, NavEntry, NavItem, ViewMenus } from '@/layout/navigation';
import LoginPage from '@/pages/login/LoginPage';
import MiniProgramPlaceholder from '@/components/MiniProgramPlaceholder';
import PageSkeleton from '@/components/PageSkeleton';
import * as pages from '@/features/registry';

/** Station masters and community managers may open the administration pages too. */
export const adminRouteRoles: readonly RoleId[] = ['platform_admin', 'station_master', 'community_manager'];
export const regionDashboardRoles: readonly RoleId[] = ['region_operator', 'platform_admin', 'station_master'];
export const stationApprovalRoles: readonly RoleId[] = ['station_master', 'region_operator', 'platform_admin'];

export interface PlaceholderRoute {
  path: string;
  feature: string;
}

// Features the desktop leaves to the mini program, with every path that leads to each.
const placeholderFeatures: readonly [feature: string, paths: readonly string[]][] = [
  ['财务中心', ['/finance']],
  ['统一对账', ['/unified-ledger']],
  ['站付台账', ['/station-ledger']],
  ['采购清单', ['/purchase-list']],
  ['周期采购', ['/batch', '/batch/:id']],
  ['闲物核验', ['/idle']],
  ['代买委托', ['/proxy-purchase']],
  ['站点数据', ['/station-stats']],
  [
    '内容审核',
    [
      '/review',
      '/review/identity',
      '/review/service',
      '/review/service/:id',
      '/review/demand',
      '/review/profile',
      '/review/station-service',
      '/review/pending-verify',
      '/review/archives',
    ],
  ],
  [
    '站点设置',
    [
      '/station-settings',
      '/station-settings/onboarding',
      '/station-settings/delivery',
      '/station-settings/fee',
      '/station-settings/merchant',
      '/station-settings/profit-sharing',
      '/station-settings/grid',
    ],
  ],
  ['问题协调', ['/disputes']],
  ['推广获客', ['/promotion']],
  ['拉新分成', ['/invite']],
  ['服务方黑名单', ['/station-blacklist']],
  ['站点横幅配置', ['/station-banner-config']],
  ['站点注销', ['/station-close']],
  ['发布代买', ['/publish/proxy-purchase']],
  ['发布服务', ['/publish/service']],
  ['已发布管理', ['/published']],
];

export const placeholderRoutes: readonly PlaceholderRoute[] = placeholderFeatures.flatMap(([feature, paths]) =>
  paths.map((path) => ({ path, feature })),
);

/** A heading of a view's menu. */
interface MenuGroup {
  key: string;
  label: string;
}

/** Where a page stands in the menu of a view. */
interface MenuPlace {
  view: RoleId;
  /** None puts the item above the view's groups. */
  group?: MenuGroup;
  label: string;
  icon: MenuIcon;
}

export interface WorkbenchPage {
  path: string;
  Page: ComponentType;
  /** Who may open it; none leaves it to the login guard (every workbench role). */
  roles?: readonly RoleId[];
  /** Its items in the views' menus. */
  menu?: readonly MenuPlace[];
}

const stationGroups = {
  orders: { key: 'order-group', label: '订单' },
  communities: { key: 'community-group', label: '小区' },
  more: { key: 'more-group', label: '更多' },
};
const communityGroup: MenuGroup = { key: 'community-group', label: '社区管理' };
const regionGroup: MenuGroup = { key: 'region-operator-group', label: '区域运营' };
const adminGroups = {
  regionsAndUsers: { key: 'admin-region-user-group', label: '区域与用户管理' },
  ordersAndFinance: { key: 'admin-order-finance-group', label: '订单与财务' },
  platformConfig: { key: 'admin-platform-config-group', label: '系统配置' },
  contentAndDisplay: { key: 'admin-content-display-group', label: '内容与展示' },
  system: { key: 'admin-system-group', label: '系统' },
};

const inMenu = (view: RoleId, group: MenuGroup | undefined, label: string, icon: MenuIcon): MenuPlace => ({
  view,
  group,
  label,
  icon,
});
// An administration page, open to the roles of adminRouteRoles and listed in the administrator's menu only.
const adminPage = (
  path: string,
  Page: ComponentType,
  place?: [group: MenuGroup, label: string, icon: MenuIcon],
): WorkbenchPage => ({
  path,
  Page,
  roles: adminRouteRoles,
  menu: place && [inMenu('platform_admin', ...place)],
});

/**
 * Every page of the workbench once: its path, who may open it and its items in the views'
 * menus. A view's menu shows its items without a group first, then a divider, then its groups
 * in the order their first item comes here, each with its items in the order they come here.
 */
export const workbenchPages: readonly WorkbenchPage[] = [
  { path: '/', Page: pages.StationHomePage, menu: [inMenu('station_master', undefined, '工作台', DashboardOutlined)] },
  {
    path: '/orders',
    Page: pages.OrdersHubPage,
    menu: [inMenu('station_master', stationGroups.orders, '订单处理', ShoppingCartOutlined)],
  },
  { path: '/orders/:id', Page: pages.OrderDetailPage },
  { path: '/entrust/:id', Page: pages.EntrustDetailPage },
  {
    path: '/chat',
    Page: pages.ChatListPage,
    menu: [inMenu('station_master', stationGroups.orders, '消息', MessageOutlined)],
  },
  { path: '/chat/:conversationId', Page: pages.ChatConversationPage },
  {
    path: '/notifications',
    Page: pages.NotificationCenterPage,
    menu: [inMenu('station_master', stationGroups.orders, '通知中心', BellOutlined)],
  },
  // Before the covered communities, which the region's menu lists after these two.
  {
    path: '/region-dashboard',
    Page: pages.RegionDashboardPage,
    roles: regionDashboardRoles,
    menu: [inMenu('region_operator', regionGroup, '区域仪表盘', ApartmentOutlined)],
  },
  {
    path: '/station-approval',
    Page: pages.StationApprovalPage,
    roles: stationApprovalRoles,
    menu: [inMenu('region_operator', regionGroup, '建站审核', AuditOutlined)],
  },
  {
    path: '/covered-communities',
    Page: pages.CoveredCommunitiesPage,
    menu: [
      inMenu('station_master', stationGroups.communities, '覆盖小区', EnvironmentOutlined),
      inMenu('region_operator', regionGroup, '区域小区管理', EnvironmentOutlined),
    ],
  },
  {
    path: '/station-guide',
    Page: pages.StationGuidePage,
    menu: [inMenu('station_master', stationGroups.more, '经营须知', ReadOutlined)],
  },
  {
    path: '/settings',
    Page: pages.SettingsPage,
    menu: [inMenu('station_master', stationGroups.more, '通知设置', SettingOutlined)],
  },
  {
    path: '/profile',
    Page: pages.ProfilePage,
    menu: [inMenu('station_master', stationGroups.more, '个人中心', UserOutlined)],
  },

  // The login guard alone protects the community pages.
  {
    path: '/community/dashboard',
    Page: pages.CommunityDashboardPage,
    menu: [inMenu('community_manager', communityGroup, '社区仪表盘', HomeOutlined)],
  },
  {
    path: '/community/members',
    Page: pages.CommunityMembersPage,
    menu: [inMenu('community_manager', communityGroup, '成员管理', TeamOutlined)],
  },
  {
    path: '/community/review',
    Page: pages.CommunityReviewPage,
    menu: [inMenu('community_manager', communityGroup, '内容审核', SafetyOutlined)],
  },
  {
    path: '/community/settings',
    Page: pages.CommunitySettingsPage,
    menu: [inMenu('community_manager', communityGroup, '社区设置', SettingOutlined)],
  },

  adminPage('/admin/regions', pages.AdminRegionsPage, [adminGroups.regionsAndUsers, '区域管理', EnvironmentOutlined]),
  adminPage('/admin/regions/:id', pages.AdminRegionDetailPage),
  adminPage('/admin/users', pages.AdminUsersPage, [adminGroups.regionsAndUsers, '用户列表', UserOutlined]),
  adminPage('/admin/community-access', pages.AdminCommunityAccessPage, [
    adminGroups.regionsAndUsers,
    '小区接入',
    BankOutlined,
  ]),
  adminPage('/admin/orders', pages.AdminOrdersPage, [adminGroups.ordersAndFinance, '全局订单', ShoppingCartOutlined]),
  adminPage('/admin/settlements', pages.AdminSettlementsPage, [
    adminGroups.ordersAndFinance,
    '结算审核',
    AccountBookOutlined,
  ]),
  adminPage('/admin/finance-dashboard', pages.AdminFinanceDashboardPage, [
    adminGroups.ordersAndFinance,
    '财务中心',
    FundOutlined,
  ]),
  adminPage('/admin/config', pages.AdminConfigCenterPage, [adminGroups.platformConfig, '配置中心', SettingOutlined]),
  adminPage('/admin/finance', pages.AdminFinanceRulesPage, [adminGroups.platformConfig, '财务规则', DollarOutlined]),
  adminPage('/admin/flags', pages.AdminFeatureFlagsPage, [adminGroups.platformConfig, '经营开关', FlagOutlined]),
  adminPage('/admin/rules', pages.AdminPlatformRulesPage, [adminGroups.platformConfig, '系统规则', SafetyOutlined]),
  adminPage('/admin/global', pages.AdminGlobalConfigPage, [adminGroups.platformConfig, '全局配置', GlobalOutlined]),
  adminPage('/admin/home-decoration', pages.HomeDecorationPage, [
    adminGroups.contentAndDisplay,
    '首页装修',
    HomeOutlined,
  ]),
  adminPage('/admin/recommend-tags', pages.AdminRecommendTagsPage, [
    adminGroups.contentAndDisplay,
    '推荐标签',
    TagsOutlined,
  ]),
  adminPage('/admin/legal-config', pages.AdminLegalConfigPage, [
    adminGroups.contentAndDisplay,
    '法律文档',
    FileProtectOutlined,
  ]),
  adminPage('/admin/help-center', pages.AdminHelpCenterPage, [
    adminGroups.contentAndDisplay,
    '帮助中心',
    QuestionCircleOutlined,
  ]),
  adminPage('/admin/entry-config', pages.AdminEntryConfigPage, [
    adminGroups.contentAndDisplay,
    '入口配置',
    AppstoreOutlined,
  ]),
  adminPage('/admin/contact-config', pages.AdminContactConfigPage, [
    adminGroups.contentAndDisplay,
    '联系方式',
    PhoneOutlined,
  ]),
  adminPage('/admin/logs', pages.AdminAuditLogPage, [adminGroups.system, '操作日志', HistoryOutlined]),
];

function menuOf(view: RoleId): NavEntry[] {
  const ungrouped: NavItem[] = [];
  const groups = new Map<MenuGroup, NavItem[]>();
  for (const { path, menu = [] } of workbenchPages) {
    for (const { view: placeView, group, label, icon } of menu) {
      if (placeView !== view) continue;
      const item: NavItem = { key: path, label, icon };
      if (group === undefined) ungrouped.push(item);
      else groups.set(group, [...(groups.get(group) ?? []), item]);
    }
  }
  const grouped: NavEntry[] = [...groups].map(([{ key, label }, children]) => ({
    type: 'group',
    key,
    label,
    children,
  }));
  return [...ungrouped, { type: 'divider' }, ...grouped];
}

/** The menu of each view, made from the pages' items. */
export const viewMenus: ViewMenus = {
  station_master: menuOf('station_master'),
  community_manager: menuOf('community_manager'),
  region_operator: menuOf('region_operator'),
  platform_admin: menuOf('platform_admin'),
};

function pageRoute({ path, Page, roles }: WorkbenchPage) {
  const page = (
    <Suspense fallback={<PageSkeleton />}>
      <Page />
    </Suspense>
  );
  return <Route key={path} path={path} element={roles ? <RoleGuard roles={roles}>{page}</RoleGuard> : page} />;
}

function UnknownPath() {
  const isLoggedIn = useAuthStore((s) => s.isLoggedIn);
  return <Navigate to={isLoggedIn ? '/' : '/login'} replace />;
}

export function WorkbenchRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route
        element={
          <AuthGuard>
            {/* The pop-up cards draw an order alert's actions; the orders bring them. */}
            <PopupOrdersContext.Provider value={popupOrders}>
              <MainLayout menus={viewMenus} />
            </PopupOrdersContext.Provider>
          </AuthGuard>
        }
      >
        {workbenchPages.map(pageRoute)}
        {placeholderRoutes.map(({ path, feature }) => (
          <Route key={path} path={path} element={<MiniProgramPlaceholder feature={feature} />} />
        ))}
      </Route>
      <Route path="*" element={<UnknownPath />} />
    </Routes>
  );
}
