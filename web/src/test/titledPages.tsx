// Titled stand-ins for every workbench page, used by the route tests: a title, and the
// route parameter where the page has one, so that routing can be seen working.
import { titledPage } from '@/components/TitledPage';

export const StationHomePage = titledPage('工作台');
export const OrdersHubPage = titledPage('订单处理');
export const OrderDetailPage = titledPage('订单详情', 'id');
export const EntrustDetailPage = titledPage('委托详情', 'id');
export const NotificationCenterPage = titledPage('通知中心');
export const CoveredCommunitiesPage = titledPage('覆盖小区');
export const StationGuidePage = titledPage('站长指南');
export const SettingsPage = titledPage('设置');
export const ProfilePage = titledPage('个人资料');
export const ChatListPage = titledPage('会话列表');
export const ChatConversationPage = titledPage('会话', 'conversationId');
export const RegionDashboardPage = titledPage('区域看板');
export const StationApprovalPage = titledPage('站点审批');

export const CommunityDashboardPage = titledPage('小区看板');
export const CommunityMembersPage = titledPage('小区成员');
export const CommunityReviewPage = titledPage('小区审核');
export const CommunitySettingsPage = titledPage('小区设置');

export const AdminConfigCenterPage = titledPage('配置中心');
export const AdminFinanceRulesPage = titledPage('财务规则');
export const AdminFeatureFlagsPage = titledPage('业务开关');
export const AdminPlatformRulesPage = titledPage('平台规则');
export const AdminGlobalConfigPage = titledPage('全局配置');
export const AdminAuditLogPage = titledPage('审计日志');
export const HomeDecorationPage = titledPage('首页装修');
export const AdminRegionsPage = titledPage('区域列表');
export const AdminRegionDetailPage = titledPage('区域详情', 'id');
export const AdminUsersPage = titledPage('用户列表');
export const AdminCommunityAccessPage = titledPage('小区准入');
export const AdminOrdersPage = titledPage('全局订单');
export const AdminSettlementsPage = titledPage('结算审核');
export const AdminFinanceDashboardPage = titledPage('财务看板');
export const AdminRecommendTagsPage = titledPage('推荐标签');
export const AdminLegalConfigPage = titledPage('法律文档');
export const AdminHelpCenterPage = titledPage('帮助中心');
export const AdminEntryConfigPage = titledPage('入口配置');
export const AdminContactConfigPage = titledPage('联系方式配置');
