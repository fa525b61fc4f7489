import { describe, expect, it } from 'vitest';
import type { RoleId } from '@/api/auth';
import {
  badgeText,
  counterAlerts,
  menuForView,
  pathBelongsToView,
  roleViews,
  selectedMenuKey,
  type CounterAlert,
  type Counters,
  type NavEntry,
  type ViewMenus,
} from '@/layout/navigation';

const T = { timeout: 20_000 };
const holding =
  (...roles: RoleId[]) =>
  (role: RoleId) =>
    roles.includes(role);

describe('role views', () => {
  it('lists the four views in order with their homes', T, () => {
    expect(roleViews.map((v) => [v.role, v.label, v.home])).toEqual([
      ['station_master', '站长工作台', '/'],
      ['community_manager', '社区管理', '/community/dashboard'],
      ['region_operator', '区域运营', '/region-dashboard'],
      ['platform_admin', '系统管理', '/admin/regions'],
    ]);
  });
});

describe('menu for a view', () => {
  const item = (key: string): NavEntry => ({ key, label: key, icon: () => null });
  const menus: ViewMenus = {
    station_master: [item('/')],
    community_manager: [item('/community/dashboard')],
    region_operator: [item('/region-dashboard')],
    platform_admin: [item('/admin/regions')],
  };

  it.each([
    ['the view of a role the user holds', 'platform_admin', ['station_master', 'platform_admin'], menus.platform_admin],
    ['empty for a view whose role the user lacks', 'station_master', ['platform_admin'], []],
    ['empty without roles', 'station_master', [], []],
  ] as [string, RoleId, RoleId[], readonly NavEntry[]][])('%s', T, (_name, view, roles, menu) => {
    expect(menuForView(menus, view, holding(...roles))).toEqual(menu);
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
    [
      'an open stream alerts for itself',
      { ...down, streamOpen: true },
      c({ pendingCount: 2 }),
      c({ pendingCount: 5 }),
      [],
    ],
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
      c({
        pendingCount: 1,
        purchasePendingCount: 2,
        reviewPendingCount: 3,
        disputeCount: 4,
        inboxUnread: 5,
        chatUnread: 6,
      }),
      [
        { fn: 'notifyNewOrder', count: 2, kind: 'purchase' },
        { fn: 'notifyNewOrder', count: 3, kind: 'review' },
        { fn: 'notifyNewOrder', count: 4, kind: 'dispute' },
      ],
    ],
    [
      'the fallback running, a visible page still needs no toast',
      { ...polling, pageHidden: false },
      ZERO,
      c({ reviewPendingCount: 1 }),
      [],
    ],
    [
      'a visible page needs no toast',
      { ...down, pageHidden: false },
      c({ pendingCount: 2 }),
      c({ pendingCount: 5 }),
      [],
    ],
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
      c({
        pendingCount: 1,
        purchasePendingCount: 2,
        reviewPendingCount: 3,
        disputeCount: 4,
        inboxUnread: 5,
        chatUnread: 6,
      }),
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
