import { describe, expect, it, vi, beforeEach } from 'vitest';
import { render, screen } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { MemoryRouter, createRoutesFromChildren, useLocation, useNavigationType, type RouteObject } from 'react-router';
import type { RoleId } from '@/api/auth';
import * as pages from '@/features/registry';
import { roleViews, type NavEntry } from '@/layout/navigation';
import { initialAuthState, useAuthStore } from '@/stores/useAuthStore';
import {
  WorkbenchRoutes,
  adminRouteRoles,
  regionDashboardRoles,
  stationApprovalRoles,
  viewMenus,
  workbenchPages,
} from '@/routes';

vi.mock('@/layout/MainLayout', async () => {
  const { Outlet } = await import('react-router');
  return { default: () => <Outlet /> };
});
vi.mock('@/pages/login/LoginPage', () => ({ default: () => <p>login page</p> }));
// The route table is checked against titled stand-ins; each page has tests of its own.
vi.mock('@/features/registry', () => import('@/test/titledPages'));

const WORKBENCH_403 = '当前账号未开通站长或超管权限，无法使用Quenmar。请使用授权账号扫码登录。';
const ROLE_403 = '当前账号角色无权访问该页面。';
const SENTENCE = '暂未在 PC 端提供，请打开微信小程序「Orvane」完成。';

// Every routed path and what it shows, as the workbench defines them.
const pagePaths: [pattern: string, title: string][] = [
  ['/', '工作台'],
  ['/orders', '订单处理'],
  ['/orders/:id', '订单详情'],
  ['/entrust/:id', '委托详情'],
  ['/notifications', '通知中心'],
  ['/covered-communities', '覆盖小区'],
  ['/station-guide', '站长指南'],
  ['/settings', '设置'],
  ['/profile', '个人资料'],
  ['/chat', '会话列表'],
  ['/chat/:conversationId', '会话'],
  ['/region-dashboard', '区域看板'],
  ['/station-approval', '站点审批'],
  ['/community/dashboard', '小区看板'],
  ['/community/members', '小区成员'],
  ['/community/review', '小区审核'],
  ['/community/settings', '小区设置'],
  ['/admin/config', '配置中心'],
  ['/admin/finance', '财务规则'],
  ['/admin/flags', '业务开关'],
  ['/admin/rules', '平台规则'],
  ['/admin/global', '全局配置'],
  ['/admin/logs', '审计日志'],
  ['/admin/home-decoration', '首页装修'],
  ['/admin/regions', '区域列表'],
  ['/admin/regions/:id', '区域详情'],
  ['/admin/users', '用户列表'],
  ['/admin/community-access', '小区准入'],
  ['/admin/orders', '全局订单'],
  ['/admin/settlements', '结算审核'],
  ['/admin/finance-dashboard', '财务看板'],
  ['/admin/recommend-tags', '推荐标签'],
  ['/admin/legal-config', '法律文档'],
  ['/admin/help-center', '帮助中心'],
  ['/admin/entry-config', '入口配置'],
  ['/admin/contact-config', '联系方式配置'],
];

const placeholderPaths: [feature: string, patterns: string[]][] = [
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

const urlOf = (pattern: string) => pattern.replace(/:[A-Za-z]+/g, '7');

function allPatterns(routes: RouteObject[]): string[] {
  return routes.flatMap((route) => [...(route.path ? [route.path] : []), ...allPatterns(route.children ?? [])]);
}

function Probe() {
  const { pathname, search } = useLocation();
  return <output data-testid="at">{`${useNavigationType()} ${pathname}${search}`}</output>;
}

type Session = { loading?: boolean; isLoggedIn?: boolean; roles?: RoleId[] };
const loggedInAs = (...roles: RoleId[]): Session => ({ loading: false, isLoggedIn: true, roles });
const loggedOut: Session = { loading: false, isLoggedIn: false };

function open(path: string, session: Session) {
  useAuthStore.setState(session);
  // A page before, so that a redirect can be told to replace rather than push.
  render(
    <MemoryRouter initialEntries={['/before', path]} initialIndex={1}>
      <WorkbenchRoutes />
      <Probe />
    </MemoryRouter>,
  );
}

beforeEach(() => {
  useAuthStore.setState(initialAuthState);
});

describe('the route table', () => {
  it('holds exactly the workbench paths plus a catch-all', () => {
    const element = WorkbenchRoutes() as ReactElement<{ children: ReactNode }>;
    const patterns = allPatterns(createRoutesFromChildren(element.props.children));
    const expected = ['/login', ...pagePaths.map(([p]) => p), ...placeholderPaths.flatMap(([, ps]) => ps)];
    expect(patterns.filter((p) => p !== '*').sort()).toEqual([...expected].sort());
    expect(patterns.filter((p) => p === '*')).toHaveLength(1);
  });

  it.each(pagePaths)('%s shows its page', async (pattern, title) => {
    const url = urlOf(pattern);
    // A platform administrator holds every role list.
    open(url, loggedInAs('platform_admin'));
    const shown = url === pattern ? title : `${title} #7`;
    expect(await screen.findByTestId('page-title')).toHaveTextContent(new RegExp(`^${shown}$`));
    expect(screen.getByTestId('at')).toHaveTextContent(`POP ${url}`);
  });

  it.each(placeholderPaths.flatMap(([feature, patterns]) => patterns.map((p) => [p, feature])))(
    '%s shows the placeholder for 「%s」',
    async (pattern, feature) => {
      open(urlOf(pattern), loggedInAs('station_master'));
      expect(await screen.findByText(`「${feature}」${SENTENCE}`)).toBeInTheDocument();
    },
  );

  it('routes every page of the registry, each once', () => {
    const routed = workbenchPages.map(({ Page }) => Page);
    expect(new Set(routed).size).toBe(routed.length);
    expect(new Set(routed)).toEqual(new Set(Object.values(pages)));
  });

  it('/login shows the login page outside every guard', () => {
    open('/login', loggedOut);
    expect(screen.getByText('login page')).toBeInTheDocument();
  });
});

describe('roles and redirects', () => {
  type Outcome = { title?: string; text?: string; at?: string };
  const cases: [string, string, Session, Outcome][] = [
    [
      'an unknown path, logged out, goes to log in',
      '/no/such/page',
      loggedOut,
      { text: 'login page', at: 'REPLACE /login' },
    ],
    [
      'an unknown path, logged in, goes home',
      '/no/such/page',
      loggedInAs('station_master'),
      { title: '工作台', at: 'REPLACE /' },
    ],
    [
      'a logged-out visit asks to log in and come back',
      '/orders/5',
      loggedOut,
      { text: 'login page', at: 'REPLACE /login?redirect=%2Forders%2F5' },
    ],
    ['no workbench role: the login guard refuses', '/', loggedInAs(), { text: WORKBENCH_403 }],
    [
      'no workbench role: also on an open community page',
      '/community/dashboard',
      loggedInAs(),
      { text: WORKBENCH_403 },
    ],
    [
      'a community manager may open the user list',
      '/admin/users',
      loggedInAs('community_manager'),
      { title: '用户列表' },
    ],
    [
      'a community manager may open the community dashboard',
      '/community/dashboard',
      loggedInAs('community_manager'),
      { title: '小区看板' },
    ],
    [
      'a community manager may not open the region dashboard',
      '/region-dashboard',
      loggedInAs('community_manager'),
      { text: ROLE_403 },
    ],
    [
      'a community manager may not open station approval',
      '/station-approval',
      loggedInAs('community_manager'),
      { text: ROLE_403 },
    ],
    [
      'a region operator may not open the region list',
      '/admin/regions',
      loggedInAs('region_operator'),
      { text: ROLE_403 },
    ],
    [
      'a region operator may open the region dashboard',
      '/region-dashboard',
      loggedInAs('region_operator'),
      { title: '区域看板' },
    ],
    [
      'a region operator may open station approval',
      '/station-approval',
      loggedInAs('region_operator'),
      { title: '站点审批' },
    ],
    ['a region operator may open the orders hub', '/orders', loggedInAs('region_operator'), { title: '订单处理' }],
    [
      'a platform administrator may open community settings',
      '/community/settings',
      loggedInAs('platform_admin'),
      { title: '小区设置' },
    ],
    [
      'a station master may open the administration pages',
      '/admin/regions/3',
      loggedInAs('station_master'),
      { title: '区域详情 #3' },
    ],
  ];

  it.each(cases)('%s', async (_name, path, session, outcome) => {
    open(path, session);
    if (outcome.title) expect(await screen.findByTestId('page-title')).toHaveTextContent(outcome.title);
    if (outcome.text) expect(await screen.findByText(outcome.text)).toBeInTheDocument();
    if (outcome.at)
      expect(screen.getByTestId('at')).toHaveTextContent(new RegExp(`^${outcome.at.replace(/[?]/g, '\\?')}$`));
    if (outcome.text) expect(screen.queryByTestId('page-title')).not.toBeInTheDocument();
  });

  it.each(pagePaths.filter(([p]) => p.startsWith('/admin/')).map(([p]) => p))(
    '%s is closed to a region operator',
    async (pattern) => {
      open(urlOf(pattern), loggedInAs('region_operator'));
      expect(await screen.findByText(ROLE_403)).toBeInTheDocument();
    },
  );

  it('the role lists', () => {
    expect([...adminRouteRoles].sort()).toEqual(['community_manager', 'platform_admin', 'station_master']);
    expect([...regionDashboardRoles].sort()).toEqual(['platform_admin', 'region_operator', 'station_master']);
    expect([...stationApprovalRoles].sort()).toEqual(['platform_admin', 'region_operator', 'station_master']);
  });
});

/** One line per entry: "---" for a divider, "[key] label" for a group, "key label icon" for an item. */
function outline(entries: readonly NavEntry[]): string[] {
  return entries.flatMap((entry) => {
    if ('type' in entry && entry.type === 'divider') return ['---'];
    if ('type' in entry)
      return [`[${entry.key}] ${entry.label}`, ...outline(entry.children).map((line) => `  ${line}`)];
    return [`${entry.key} ${entry.label} ${entry.icon.displayName ?? entry.icon.name}`];
  });
}

describe('the menus of the views', () => {
  it.each([
    [
      'station_master',
      [
        '/ 工作台 DashboardOutlined',
        '---',
        '[order-group] 订单',
        '  /orders 订单处理 ShoppingCartOutlined',
        '  /chat 消息 MessageOutlined',
        '  /notifications 通知中心 BellOutlined',
        '[community-group] 小区',
        '  /covered-communities 覆盖小区 EnvironmentOutlined',
        '[more-group] 更多',
        '  /station-guide 经营须知 ReadOutlined',
        '  /settings 通知设置 SettingOutlined',
        '  /profile 个人中心 UserOutlined',
      ],
    ],
    [
      'community_manager',
      [
        '---',
        '[community-group] 社区管理',
        '  /community/dashboard 社区仪表盘 HomeOutlined',
        '  /community/members 成员管理 TeamOutlined',
        '  /community/review 内容审核 SafetyOutlined',
        '  /community/settings 社区设置 SettingOutlined',
      ],
    ],
    [
      'region_operator',
      [
        '---',
        '[region-operator-group] 区域运营',
        '  /region-dashboard 区域仪表盘 ApartmentOutlined',
        '  /station-approval 建站审核 AuditOutlined',
        '  /covered-communities 区域小区管理 EnvironmentOutlined',
      ],
    ],
    [
      'platform_admin',
      [
        '---',
        '[admin-region-user-group] 区域与用户管理',
        '  /admin/regions 区域管理 EnvironmentOutlined',
        '  /admin/users 用户列表 UserOutlined',
        '  /admin/community-access 小区接入 BankOutlined',
        '[admin-order-finance-group] 订单与财务',
        '  /admin/orders 全局订单 ShoppingCartOutlined',
        '  /admin/settlements 结算审核 AccountBookOutlined',
        '  /admin/finance-dashboard 财务中心 FundOutlined',
        '[admin-platform-config-group] 系统配置',
        '  /admin/config 配置中心 SettingOutlined',
        '  /admin/finance 财务规则 DollarOutlined',
        '  /admin/flags 经营开关 FlagOutlined',
        '  /admin/rules 系统规则 SafetyOutlined',
        '  /admin/global 全局配置 GlobalOutlined',
        '[admin-content-display-group] 内容与展示',
        '  /admin/home-decoration 首页装修 HomeOutlined',
        '  /admin/recommend-tags 推荐标签 TagsOutlined',
        '  /admin/legal-config 法律文档 FileProtectOutlined',
        '  /admin/help-center 帮助中心 QuestionCircleOutlined',
        '  /admin/entry-config 入口配置 AppstoreOutlined',
        '  /admin/contact-config 联系方式 PhoneOutlined',
        '[admin-system-group] 系统',
        '  /admin/logs 操作日志 HistoryOutlined',
      ],
    ],
  ] as [RoleId, string[]][])('%s', (role, lines) => {
    expect(outline(viewMenus[role])).toEqual(lines);
  });

  // A menu item the view's own role may not open would lead to the refusal page.
  const itemsOf = (entries: readonly NavEntry[]): string[] =>
    entries.flatMap((entry) =>
      'type' in entry ? (entry.type === 'group' ? itemsOf(entry.children) : []) : [entry.key],
    );
  it.each(
    roleViews.flatMap(({ role, home }) =>
      [...new Set([home, ...itemsOf(viewMenus[role])])].map((path) => [role, path]),
    ),
  )('in the %s view, %s opens for that role alone', async (role, path) => {
    open(path, loggedInAs(role as RoleId));
    expect(await screen.findByTestId('page-title')).toBeInTheDocument();
    expect(screen.getByTestId('at')).toHaveTextContent(`POP ${path}`);
  });
});
