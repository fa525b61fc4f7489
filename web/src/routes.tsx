// The workbench's route table: every path, its page and who may open it.
import { Suspense, type ComponentType } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import type { RoleId } from '@/api/auth';
import { useAuthStore } from '@/stores/useAuthStore';
import AuthGuard from '@/layout/AuthGuard';
import RoleGuard from '@/layout/RoleGuard';
import MainLayout from '@/layout/MainLayout';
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

interface PageRoute {
  path: string;
  Page: ComponentType;
  roles?: readonly RoleId[];
}

const stationRoutes: readonly PageRoute[] = [
  { path: '/', Page: pages.StationHomePage },
  { path: '/orders', Page: pages.OrdersHubPage },
  { path: '/orders/:id', Page: pages.OrderDetailPage },
  { path: '/entrust/:id', Page: pages.EntrustDetailPage },
  { path: '/notifications', Page: pages.NotificationCenterPage },
  { path: '/covered-communities', Page: pages.CoveredCommunitiesPage },
  { path: '/station-guide', Page: pages.StationGuidePage },
  { path: '/settings', Page: pages.SettingsPage },
  { path: '/profile', Page: pages.ProfilePage },
  { path: '/chat', Page: pages.ChatListPage },
  { path: '/chat/:conversationId', Page: pages.ChatConversationPage },
  { path: '/region-dashboard', Page: pages.RegionDashboardPage, roles: regionDashboardRoles },
  { path: '/station-approval', Page: pages.StationApprovalPage, roles: stationApprovalRoles },
];

// The login guard alone protects the community pages.
const communityRoutes: readonly PageRoute[] = [
  { path: '/community/dashboard', Page: pages.CommunityDashboardPage },
  { path: '/community/members', Page: pages.CommunityMembersPage },
  { path: '/community/review', Page: pages.CommunityReviewPage },
  { path: '/community/settings', Page: pages.CommunitySettingsPage },
];

const adminRoutes: readonly PageRoute[] = (
  [
    ['/admin/config', pages.AdminConfigCenterPage],
    ['/admin/finance', pages.AdminFinanceRulesPage],
    ['/admin/flags', pages.AdminFeatureFlagsPage],
    ['/admin/rules', pages.AdminPlatformRulesPage],
    ['/admin/global', pages.AdminGlobalConfigPage],
    ['/admin/logs', pages.AdminAuditLogPage],
    ['/admin/home-decoration', pages.HomeDecorationPage],
    ['/admin/regions', pages.AdminRegionsPage],
    ['/admin/regions/:id', pages.AdminRegionDetailPage],
    ['/admin/users', pages.AdminUsersPage],
    ['/admin/community-access', pages.AdminCommunityAccessPage],
    ['/admin/orders', pages.AdminOrdersPage],
    ['/admin/settlements', pages.AdminSettlementsPage],
    ['/admin/finance-dashboard', pages.AdminFinanceDashboardPage],
    ['/admin/recommend-tags', pages.AdminRecommendTagsPage],
    ['/admin/legal-config', pages.AdminLegalConfigPage],
    ['/admin/help-center', pages.AdminHelpCenterPage],
    ['/admin/entry-config', pages.AdminEntryConfigPage],
    ['/admin/contact-config', pages.AdminContactConfigPage],
  ] as const
).map(([path, Page]) => ({ path, Page, roles: adminRouteRoles }));

function pageRoute({ path, Page, roles }: PageRoute) {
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
            <MainLayout />
          </AuthGuard>
        }
      >
        {stationRoutes.map(pageRoute)}
        {placeholderRoutes.map(({ path, feature }) => (
          <Route key={path} path={path} element={<MiniProgramPlaceholder feature={feature} />} />
        ))}
        {communityRoutes.map(pageRoute)}
        {adminRoutes.map(pageRoute)}
      </Route>
      <Route path="*" element={<UnknownPath />} />
    </Routes>
  );
}
