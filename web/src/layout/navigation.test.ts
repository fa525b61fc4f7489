import { describe, expect, it } from 'vitest';
import type { RoleId } from '@/api/auth';
import {
  availableViews,
  badgeText,
  counterAlerts,
  effectiveView,
  initialView,
  menuForView,
  pathBelongsToView,
  roleViews,
  selectedMenuKey,
  viewMenus,
  type CounterAlert,
  type Counters,
  type NavEntry,
} from '@/layout/navigation';

const T = { timeout: 20_000 };
const holding = (...roles: RoleId[]) => (role: RoleId) => roles.includes(role);

describe('role views', () => {
  it('lists the four views in order with their homes', T, () => {
    expect(roleViews.map((v) => [v.role, v.label, v.home])).toEqual([
      ['station_master', '站长工作台', '/'],
      ['community_manager', '社区管理', '/community/dashboard'],
      ['region_operator', '区域运营', '/region-dashboard'],
      ['platform_admin', '系统管理', '/admin/regions'],
    ]);
  });

  it.each([
    ['none', [], []],
    ['admin only', ['platform_admin'], ['platform_admin']],
    // Table order, not the order the roles were granted in.
    ['admin and station', ['platform_admin', 'station_master'], ['station_master', 'platform_admin']],
    ['community and region', ['region_operator', 'community_manager'], ['community_manager', 'region_operator']],
  ] as [string, RoleId[], RoleId[]][])('available with %s', T, (_name, roles, views) => {
    expect(availableViews(holding(...roles)).map((v) => v.role)).toEqual(views);
  });

  it.each([
    ['a stored view still held', 'platform_admin', ['station_master', 'platform_admin'], 'platform_admin'],
    ['nothing stored', null, ['station_master', 'platform_admin'], 'station_master'],
    ['a stored view no longer held', 'region_operator', ['community_manager', 'platform_admin'], 'community_manager'],
    ['a stored value that is no role', 'nonsense', ['platform_admin'], 'platform_admin'],
    ['no views at all', 'platform_admin', [], 'station_master'],
  ] as [string, string | null, RoleId[], RoleId][])('first chosen view with %s', T, (_name, stored, roles, view) => {
    expect(initialView(stored, availableViews(holding(...roles)))).toBe(view);
  });

  it.each([
    ['the chosen view while held', 'platform_admin', ['station_master', 'platform_admin'], 'platform_admin'],
    ['the first view once the chosen one is gone', 'platform_admin', ['region_operator'], 'region_operator'],
    ['the station view without any', 'platform_admin', [], 'station_master'],
  ] as [string, RoleId, RoleId[], RoleId][])('effective view is %s', T, (_name, chosen, roles, view) => {
    expect(effectiveView(chosen, availableViews(holding(...roles)))).toBe(view);
  });
});

/** One line per entry: "---" for a divider, "[key] label" for a group, "key label icon" for an item. */
function outline(entries: readonly NavEntry[]): string[] {
  return entries.flatMap((entry) => {
    if ('type' in entry && entry.type === 'divider') return ['---'];
    if ('type' in entry) return [`[${entry.key}] ${entry.label}`, ...outline(entry.children).map((line) => `  ${line}`)];
    return [`${entry.key} ${entry.label} ${entry.icon}`];
  });
}

describe('menus', () => {
  it.each([
    [
      'station_master',
      [
        '/ 工作台 dashboard',
        '---',
        '[order-group] 订单',
        '  /orders 订单处理 shopping-cart',
        '  /chat 消息 message',
        '  /notifications 通知中心 bell',
        '[community-group] 小区',
        '  /covered-communities 覆盖小区 environment',
        '[more-group] 更多',
        '  /station-guide 经营须知 read',
        '  /settings 通知设置 setting',
        '  /profile 个人中心 user',
      ],
    ],
    [
      'community_manager',
      [
        '---',
        '[community-group] 社区管理',
        '  /community/dashboard 社区仪表盘 home',
        '  /community/members 成员管理 team',
        '  /community/review 内容审核 safety',
        '  /community/settings 社区设置 setting',
      ],
    ],
    [
      'region_operator',
      [
        '---',
        '[region-operator-group] 区域运营',
        '  /region-dashboard 区域仪表盘 apartment',
        '  /station-approval 建站审核 audit',
        '  /covered-communities 区域小区管理 environment',
      ],
    ],
    [
      'platform_admin',
      [
        '---',
        '[admin-region-user-group] 区域与用户管理',
        '  /admin/regions 区域管理 environment',
        '  /admin/users 用户列表 user',
        '  /admin/community-access 小区接入 bank',
        '[admin-order-finance-group] 订单与财务',
        '  /admin/orders 全局订单 shopping-cart',
        '  /admin/settlements 结算审核 account-book',
        '  /admin/finance-dashboard 财务中心 fund',
        '[admin-platform-config-group] 系统配置',
        '  /admin/config 配置中心 setting',
        '  /admin/finance 财务规则 dollar',
        '  /admin/flags 经营开关 flag',
        '  /admin/rules 系统规则 safety',
        '  /admin/global 全局配置 global',
        '[admin-content-display-group] 内容与展示',
        '  /admin/home-decoration 首页装修 home',
        '  /admin/recommend-tags 推荐标签 tags',
        '  /admin/legal-config 法律文档 file-protect',
        '  /admin/help-center 帮助中心 question-circle',
        '  /admin/entry-config 入口配置 appstore',
        '  /admin/contact-config 联系方式 phone',
        '[admin-system-group] 系统',
        '  /admin/logs 操作日志 history',
      ],
    ],
  ] as [RoleId, string[]][])('%s', T, (role, lines) => {
    expect(outline(viewMenus[role])).toEqual(lines);
    expect(menuForView(role, holding(role))).toBe(viewMenus[role]);
  });

  it('is empty for a view whose role the user lacks', T, () => {
    expect(menuForView('station_master', holding('platform_admin'))).toEqual([]);
    expect(menuForView('station_master', holding())).toEqual([]);
  });
});

describe('selected menu key', () => {
  it.each([
    ['/', '/'],
    ['/publish/goods', '/publish/goods'],
    ['/published', '/published'],
    ['/orders', '/orders'],
    ['/orders/42', '/orders'],
    ['/review/identity', '/review'],
    ['/purchase-list/7', '/purchase-list'],
    ['/chat/3', '/chat'],
    ['/station-settings/hours', '/station-settings'],
    ['/community/members', '/community/members'],
    ['/admin/users', '/admin/users'],
    ['/admin/users/9', '/admin/users/9'],
    ['/region-dashboard', '/region-dashboard'],
    ['/covered-communities/5/edit', '/covered-communities'],
    ['/profile', '/profile'],
  ])('%s selects %s', T, (path, key) => {
    expect(selectedMenuKey(path)).toBe(key);
  });
});

describe('path belongs to view', () => {
  it.each([
    ['/', 'station_master', true],
    ['/covered-communities', 'station_master', true],
    ['/station-approval', 'station_master', true],
    ['/admin/users', 'station_master', false],
    ['/community/dashboard', 'station_master', false],
    ['/region-dashboard', 'station_master', false],
    ['/admin/users', 'platform_admin', true],
    ['/', 'platform_admin', false],
    ['/community/review', 'community_manager', true],
    ['/community', 'community_manager', false],
    ['/region-dashboard', 'region_operator', true],
    ['/station-approval/12', 'region_operator', true],
    // Listed in the region menu, yet not part of the view.
    ['/covered-communities', 'region_operator', false],
  ] as [string, RoleId, boolean][])('%s in %s: %s', T, (path, role, belongs) => {
    expect(pathBelongsToView(path, role)).toBe(belongs);
  });
});

describe('badge text', () => {
  it.each([
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [150, '99+'],
  ])('%i reads %s', T, (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});

describe('background counter alerts', () => {
  const ZERO: Counters = {
    pendingCount: 0,
    purchasePendingCount: 0,
    reviewPendingCount: 0,
    disputeCount: 0,
    inboxUnread: 0,
    chatUnread: 0,
  };
  const c = (fields: Partial<Counters>): Counters => ({ ...ZERO, ...fields });
  const down = { firstRun: false, streamOpen: false, fallbackRunning: false, pageHidden: true };
  const polling = { ...down, fallbackRunning: true };

  it.each([
    ['the first run only remembers', { ...down, firstRun: true }, ZERO, c({ pendingCount: 5 }), []],
    ['an open stream alerts for itself', { ...down, streamOpen: true }, c({ pendingCount: 2 }), c({ pendingCount: 5 }), []],
    [
      'an open stream beside the fallback alerts for everything',
      { ...polling, streamOpen: true },
      ZERO,
      c({ pendingCount: 1, purchasePendingCount: 2, disputeCount: 1, inboxUnread: 1 }),
      [],
    ],
    [
      'the fallback announces orders, inbox and chat itself; the other counters are left here',
      polling,
      ZERO,
      c({ pendingCount: 1, purchasePendingCount: 2, reviewPendingCount: 3, disputeCount: 4, inboxUnread: 5, chatUnread: 6 }),
      [
        { fn: 'notifyNewOrder', count: 2, kind: 'purchase' },
        { fn: 'notifyNewOrder', count: 3, kind: 'review' },
        { fn: 'notifyNewOrder', count: 4, kind: 'dispute' },
      ],
    ],
    ['the fallback running, a visible page still needs no toast', { ...polling, pageHidden: false }, ZERO, c({ reviewPendingCount: 1 }), []],
    ['a visible page needs no toast', { ...down, pageHidden: false }, c({ pendingCount: 2 }), c({ pendingCount: 5 }), []],
    [
      'a rise from 2 to 5 while hidden',
      down,
      c({ pendingCount: 2 }),
      c({ pendingCount: 5 }),
      [{ fn: 'notifyNewOrder', count: 3, kind: 'order' }],
    ],
    ['a fall is only remembered', down, c({ pendingCount: 5, chatUnread: 3 }), c({ pendingCount: 1 }), []],
    ['unchanged counters', down, c({ disputeCount: 4 }), c({ disputeCount: 4 }), []],
    [
      'every counter rising, in order',
      down,
      ZERO,
      c({ pendingCount: 1, purchasePendingCount: 2, reviewPendingCount: 3, disputeCount: 4, inboxUnread: 5, chatUnread: 6 }),
      [
        { fn: 'notifyNewOrder', count: 1, kind: 'order' },
        { fn: 'notifyNewOrder', count: 2, kind: 'purchase' },
        { fn: 'notifyNewOrder', count: 3, kind: 'review' },
        { fn: 'notifyNewOrder', count: 4, kind: 'dispute' },
        { fn: 'notifyChat', count: 5 },
        { fn: 'notifyChat', count: 6 },
      ],
    ],
    [
      'falls and rises mixed',
      down,
      c({ pendingCount: 4, reviewPendingCount: 1, inboxUnread: 9, chatUnread: 1 }),
      c({ pendingCount: 3, reviewPendingCount: 2, inboxUnread: 2, chatUnread: 3 }),
      [
        { fn: 'notifyNewOrder', count: 1, kind: 'review' },
        { fn: 'notifyChat', count: 2 },
      ],
    ],
  ] as [string, typeof down, Counters, Counters, CounterAlert[]][])('%s', T, (_name, flags, previous, next, alerts) => {
    expect(counterAlerts({ previous, next, ...flags })).toEqual(alerts);
  });
});
