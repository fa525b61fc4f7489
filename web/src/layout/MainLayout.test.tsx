import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { ConfigProvider } from 'antd';
import type { RoleId, SessionUser } from '@/api/auth';
import { installFakeHost, type FakeHost, type Request } from '@/test/fakeHost';

const station = vi.hoisted(() => ({ fetchMyStation: vi.fn() }));
vi.mock('@/api/station', async (original) => ({ ...(await original<object>()), ...station }));
const alerts = vi.hoisted(() => ({ notifyNewOrder: vi.fn(), notifyChat: vi.fn() }));
vi.mock('@/services/notification/toasts', async (original) => ({ ...(await original<object>()), ...alerts }));
const stream = vi.hoisted(() => ({ isNotificationStreamOpen: vi.fn(() => false) }));
vi.mock('@/services/notificationStream', async (original) => ({ ...(await original<object>()), ...stream }));

const { default: MainLayout } = await import('@/layout/MainLayout');
// The menus the route table gives the layout.
const { viewMenus } = await import('@/routes');
const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');
const { useChatStore } = await import('@/stores/useChatStore');
const { useDashboardStore } = await import('@/stores/useDashboardStore');

const T = { timeout: 20_000 };
const realLogout = useAuthStore.getState().logout;

let host: FakeHost;
let nextEventId: number;
let where = '';
// Paths whose page fails to render, until the fault is mended.
const broken = new Set<string>();
function Where() {
  where = useLocation().pathname;
  if (broken.has(where)) throw new Error(`page at ${where} failed`);
  return <p>page at {where}</p>;
}

interface Setup {
  roles?: RoleId[];
  user?: SessionUser | null;
  stored?: string;
  station?: { id: number; name?: string } | null;
  pending?: number;
  inbox?: number;
  chat?: number;
}

function arrange({
  roles = ['station_master'],
  user = { nickname: '小王', stationName: '西湖站' },
  ...rest
}: Setup = {}) {
  useAuthStore.setState({ ...initialAuthState, loading: false, isLoggedIn: true, token: 't', roles, user });
  useOrderStore.setState({ pendingCount: rest.pending ?? 0 });
  useNotificationStore.setState({ unreadCount: rest.inbox ?? 0 });
  useChatStore.setState({ unreadCount: rest.chat ?? 0 });
  useDashboardStore.setState({ currentStation: rest.station === undefined ? { id: 1, name: '东湖站' } : rest.station });
  if (rest.stored !== undefined) localStorage.setItem('qm.nav.view', rest.stored);
}

function renderLayout(path = '/', options: { strict?: boolean } = {}) {
  // Like the app root, without motion: jsdom never ends a CSS animation.
  const tree = (
    <ConfigProvider theme={{ token: { motion: false } }}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/login" element={<Where />} />
          <Route element={<MainLayout menus={viewMenus} />}>
            <Route path="*" element={<Where />} />
          </Route>
        </Routes>
      </MemoryRouter>
    </ConfigProvider>
  );
  return render(options.strict ? <StrictMode>{tree}</StrictMode> : tree);
}

const requests = (cmd: string): Request[] => host.requests.filter((r) => r.cmd === cmd);
const header = () => document.querySelector<HTMLElement>('.ant-layout-header')!;
const sider = () => document.querySelector<HTMLElement>('.ant-layout-sider')!;
const menuLabels = () =>
  within(sider())
    .queryAllByRole('menuitem')
    .map((item) => item.textContent);

beforeEach(() => {
  localStorage.clear();
  useDashboardStore.getState().reset();
  useAuthStore.setState({ logout: realLogout });
  station.fetchMyStation.mockReset().mockResolvedValue({ station: null });
  alerts.notifyNewOrder.mockReset().mockResolvedValue(undefined);
  alerts.notifyChat.mockReset().mockResolvedValue(undefined);
  stream.isNotificationStreamOpen.mockReset().mockReturnValue(false);
  where = '';
  broken.clear();
  host = installFakeHost();
  nextEventId = 100;
  host.on('plugin:event|listen', () => ({ value: nextEventId++ }));
  host.on('plugin:event|unlisten', () => ({ value: null }));
  host.on('clear_cache', () => ({ value: null }));
});
afterEach(() => {
  host.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a page that fails to render', () => {
  it('takes only the content area: the menu leads on, and "刷新重试" shows the mended page', T, () => {
    // React reports the caught failure on the console too.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    arrange();
    broken.add('/orders');
    renderLayout('/orders');
    const content = () => document.querySelector<HTMLElement>('.ant-layout-content')!;
    expect(within(content()).getByText('页面遇到错误')).toBeInTheDocument();
    expect(within(content()).getByText('page at /orders failed')).toBeInTheDocument();
    expect(within(header()).getByText('小王')).toBeInTheDocument();

    fireEvent.click(within(sider()).getByRole('menuitem', { name: /消息/ }));
    expect(within(content()).getByText('page at /chat')).toBeInTheDocument();
    expect(screen.queryByText('页面遇到错误')).not.toBeInTheDocument();

    fireEvent.click(within(sider()).getByRole('menuitem', { name: /订单处理/ }));
    expect(within(content()).getByText('页面遇到错误')).toBeInTheDocument();
    fireEvent.click(within(content()).getByRole('button', { name: '刷新重试' }));
    expect(within(content()).getByText('页面遇到错误')).toBeInTheDocument();
    broken.delete('/orders');
    fireEvent.click(within(content()).getByRole('button', { name: '刷新重试' }));
    expect(within(content()).getByText('page at /orders')).toBeInTheDocument();
    expect(screen.queryByText('页面遇到错误')).not.toBeInTheDocument();
  });
});

describe('view switcher', () => {
  const STATION_ADMIN: RoleId[] = ['station_master', 'platform_admin'];
  it.each([
    {
      name: 'station+admin on / to the admin home',
      roles: STATION_ADMIN,
      path: '/',
      pick: '系统管理',
      role: 'platform_admin',
      to: '/admin/regions',
      first: '区域管理',
    },
    {
      name: 'back to the station while on /admin/users',
      roles: STATION_ADMIN,
      stored: 'platform_admin',
      path: '/admin/users',
      pick: '站长工作台',
      role: 'station_master',
      to: '/',
      first: '工作台',
    },
    {
      name: 'to the region view on a page its menu lists',
      roles: ['station_master', 'region_operator'] as RoleId[],
      path: '/covered-communities',
      pick: '区域运营',
      role: 'region_operator',
      to: '/region-dashboard',
      first: '区域仪表盘',
    },
    {
      name: 'to the admin view on an admin page stays',
      roles: STATION_ADMIN,
      path: '/admin/users',
      pick: '系统管理',
      role: 'platform_admin',
      to: '/admin/users',
      first: '区域管理',
    },
  ])('$name', T, async ({ roles, stored, path, pick, role, to, first }) => {
    arrange({ roles, stored });
    renderLayout(path);
    const current = stored === 'platform_admin' ? '系统管理' : '站长工作台';
    const trigger = within(sider()).getByRole('button');
    expect(trigger).toHaveAccessibleName(`control ${current} down`);
    fireEvent.click(trigger);
    const selected = await screen.findByRole('menuitem', { name: current });
    expect(selected).toHaveClass('ant-dropdown-menu-item-selected');
    fireEvent.click(screen.getByRole('menuitem', { name: pick }));
    expect(localStorage.getItem('qm.nav.view')).toBe(role);
    expect(where).toBe(to);
    // The sider now carries the new view's menu.
    expect(menuLabels()[0]).toBe(first);
  });

  it('a stored view the user no longer holds is ignored and kept', T, () => {
    arrange({ roles: ['station_master', 'platform_admin'], stored: 'region_operator' });
    renderLayout('/');
    expect(within(sider()).getByRole('button', { name: /站长工作台/ })).toBeInTheDocument();
    expect(menuLabels()[0]).toBe('工作台');
    expect(localStorage.getItem('qm.nav.view')).toBe('region_operator');
  });

  it('an administrator alone gets its menu over the station home, no switcher, no move', T, async () => {
    arrange({ roles: ['platform_admin'] });
    renderLayout('/');
    expect(menuLabels().slice(0, 3)).toEqual(['区域管理', '用户列表', '小区接入']);
    expect(within(sider()).queryByRole('button')).not.toBeInTheDocument();
    fireEvent.click(within(sider()).getByRole('menuitem', { name: /用户列表/ }));
    expect(where).toBe('/admin/users');
  });

  it('no roles: an empty menu', T, () => {
    arrange({ roles: [] });
    renderLayout('/');
    expect(menuLabels()).toEqual([]);
  });

  it.each([
    ['a wide window expands at mount', false, '东湖站', true],
    ['a narrow window stays collapsed', true, 'QM', false],
  ])('%s', T, (_name, narrow, title, switcher) => {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query) => ({ matches: narrow, media: query, addEventListener() {}, removeEventListener() {} }) as never,
    );
    arrange({ roles: ['station_master', 'platform_admin'] });
    renderLayout('/');
    expect(sider().firstElementChild!.firstElementChild!.textContent).toBe(title);
    expect(within(sider()).queryAllByRole('button').length > 0).toBe(switcher);
  });

  it('the header toggle collapses the sider and hides the switcher', T, () => {
    arrange({ roles: ['station_master', 'platform_admin'] });
    renderLayout('/');
    expect(within(sider()).getByRole('button', { name: /站长工作台/ })).toBeInTheDocument();
    fireEvent.click(within(header()).getByRole('button', { name: 'menu-fold' }));
    expect(within(sider()).queryByRole('button', { name: /站长工作台/ })).not.toBeInTheDocument();
    expect(screen.getByText('QM')).toBeInTheDocument();
    expect(within(header()).getByRole('button', { name: 'menu-unfold' })).toBeInTheDocument();
  });
});

describe('menu', () => {
  it.each([
    ['/orders/42', '订单处理'],
    ['/admin/users', '用户列表'],
  ])('on %s the item %s is selected', T, (path, label) => {
    arrange({
      roles: ['station_master', 'platform_admin'],
      stored: path.startsWith('/admin/') ? 'platform_admin' : undefined,
    });
    renderLayout(path);
    const selected = sider().querySelectorAll('.ant-menu-item-selected');
    expect([...selected].map((item) => item.textContent)).toEqual([label]);
  });

  it('on /review/identity no item is selected', T, () => {
    arrange();
    renderLayout('/review/identity');
    expect(sider().querySelectorAll('.ant-menu-item-selected')).toHaveLength(0);
  });

  it('badges: orders after the label, chat and inbox on the icon, none at 0', T, () => {
    arrange({ pending: 150, chat: 2, inbox: 0 });
    renderLayout('/');
    const badgeOf = (label: string) =>
      within(sider())
        .getByRole('menuitem', { name: new RegExp(label) })
        .querySelector('.ant-badge-count');
    expect(badgeOf('订单处理')?.textContent).toBe('99+');
    expect(badgeOf('订单处理')?.closest('.ant-menu-title-content')).not.toBeNull();
    expect(badgeOf('订单处理')).toHaveStyle({ background: 'var(--ant-color-error)' });
    expect(badgeOf('消息')?.textContent).toBe('2');
    expect(badgeOf('消息')?.closest('.ant-menu-title-content')).toBeNull();
    expect(badgeOf('通知中心')).toBeNull();
  });
});

describe('header', () => {
  it.each([
    ['one unread chat', { pending: 0, inbox: 0, chat: 1 }, '0 待处理', '1'],
    ['pending orders only', { pending: 3, inbox: 0, chat: 0 }, '3 待处理', null],
    ['inbox and chat add up past 99', { pending: 0, inbox: 100, chat: 50 }, '0 待处理', '99+'],
    ['150 unread', { pending: 0, inbox: 150, chat: 0 }, '0 待处理', '99+'],
    ['nothing to do', { pending: 0, inbox: 0, chat: 0 }, null, null],
  ] as [string, Setup, string | null, string | null][])('%s', T, (_name, counts, chip, bell) => {
    arrange(counts);
    renderLayout('/');
    const chipNode = within(header()).queryByText(/待处理$/);
    expect(chipNode?.textContent ?? null).toBe(chip);
    if (chipNode) expect(chipNode.closest('[title="有待处理事项"]')).not.toBeNull();
    const bellBadge = within(header()).getByRole('img', { name: 'bell' }).closest('.ant-badge')!;
    expect(bellBadge.querySelector('.ant-badge-count')?.textContent ?? null).toBe(bell);
  });

  it('the bell opens the inbox', T, () => {
    arrange();
    renderLayout('/orders');
    fireEvent.click(within(header()).getByRole('img', { name: 'bell' }));
    expect(where).toBe('/notifications');
  });

  it.each([
    ['the current station', { id: 1, name: '东湖站' }, '西湖站', '东湖站'],
    ['the user station without a current one', null, '西湖站', '西湖站'],
    ['the user station when the current one has no name', { id: 1 }, '西湖站', '西湖站'],
    ['the product name without either', null, undefined, 'Quenmar'],
  ] as [string, Setup['station'], string | undefined, string][])(
    'station name: %s',
    T,
    (_name, current, userStation, text) => {
      arrange({ station: current, user: { nickname: '小王', stationName: userStation } });
      renderLayout('/');
      expect(within(header()).getByText(text)).toBeInTheDocument();
      expect(within(sider()).getByText(text)).toBeInTheDocument();
    },
  );

  it.each([
    ['the nickname', { nickname: '小王' }, '小王'],
    ['"管理员" without one', {}, '管理员'],
  ])('the user menu shows %s; logout goes to /login at once', T, async (_name, user, text) => {
    arrange({ user });
    const logout = vi.fn(() => new Promise<void>(() => {}));
    useAuthStore.setState({ logout });
    renderLayout('/orders');
    const trigger = within(header()).getByText(text);
    expect(trigger).toHaveStyle({ color: 'var(--ant-color-primary)' });
    fireEvent.mouseEnter(trigger);
    fireEvent.click(await screen.findByRole('menuitem', { name: /退出登录/ }));
    expect(logout).toHaveBeenCalledTimes(1);
    expect(where).toBe('/login');
  });

  it('the user menu opens the profile', T, async () => {
    arrange();
    renderLayout('/orders');
    fireEvent.mouseEnter(within(header()).getByText('小王'));
    const item = await screen.findByRole('menuitem', { name: /退出登录/ });
    fireEvent.click(within(item.closest('ul')!).getByRole('menuitem', { name: /个人中心/ }));
    expect(where).toBe('/profile');
  });
});

describe('current station', () => {
  it('a missing station is asked for once, a failure is not retried in a loop', T, async () => {
    station.fetchMyStation.mockRejectedValue(new Error('offline'));
    arrange({ station: null });
    renderLayout('/', { strict: true });
    await waitFor(() => expect(useDashboardStore.getState().stationLoading).toBe(false));
    act(() => useOrderStore.setState({ pendingCount: 4 }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(station.fetchMyStation).toHaveBeenCalledTimes(1);

    // A station that goes missing again (a new account) is asked for again, once.
    station.fetchMyStation.mockResolvedValueOnce({ station: { id: 2, name: '南湖站' } });
    act(() => useDashboardStore.setState({ currentStation: { id: 1, name: '东湖站' } }));
    act(() => useDashboardStore.getState().reset());
    expect(await within(header()).findByText('南湖站')).toBeInTheDocument();
    expect(station.fetchMyStation).toHaveBeenCalledTimes(2);
  });

  it('a held station is not fetched', T, async () => {
    arrange();
    renderLayout('/');
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(station.fetchMyStation).not.toHaveBeenCalled();
  });
});

describe('background counter notifier', () => {
  afterEach(() => {
    delete (document as { visibilityState?: string }).visibilityState;
  });

  it.each([
    ['stream down, page hidden', false, 'hidden', [[3, undefined, 'order']]],
    ['stream open, page hidden', true, 'hidden', []],
    ['stream down, page visible', false, 'visible', []],
  ] as [string, boolean, string, unknown[][]][])('%s: pending 2 to 5', T, (_name, open, visibility, calls) => {
    stream.isNotificationStreamOpen.mockReturnValue(open);
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
    arrange({ pending: 2 });
    renderLayout('/');
    expect(alerts.notifyNewOrder).not.toHaveBeenCalled();
    act(() => useOrderStore.setState({ pendingCount: 5 }));
    expect(alerts.notifyNewOrder.mock.calls).toEqual(calls);
    expect(alerts.notifyChat).not.toHaveBeenCalled();
  });

  it('chat and inbox rises alert as chat, each by its rise', T, () => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    arrange({ inbox: 1, chat: 1 });
    renderLayout('/');
    act(() => {
      useNotificationStore.setState({ unreadCount: 3 });
      useChatStore.setState({ unreadCount: 2 });
    });
    expect(alerts.notifyChat.mock.calls).toEqual([[2], [1]]);
  });
});

describe('update prompt', () => {
  const PROMPT_TEXT = '是否立即更新？更新完成后应用将自动重启。';
  const PACKAGE_UPDATE_TEXT =
    '此程序由系统的软件包管理器安装，新版本也请通过它安装（例如 sudo apt update && sudo apt upgrade）。';
  // A host reply sent from within a timer lands 1 ms later under fake timers.
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  const prompts = () => screen.queryAllByText(PROMPT_TEXT);
  const handlerOf = (event: string) => {
    const request = requests('plugin:event|listen').find((r) => r.args.event === event)!;
    return request.args.handler as number;
  };

  beforeEach(() => {
    vi.useFakeTimers();
    host.on('get_update_channel', () => ({ value: 'installer' }));
  });

  it.each([
    ['"latest" shows nothing', { value: 'latest' }, null],
    ['no result shows nothing', { value: null }, null],
    ['a version shows the dialog', { value: '2.0.1' }, 'v2.0.1'],
    ['a failure is only logged', { error: 'offline' }, null],
  ] as [string, { value: unknown } | { error: string }, string | null][])(
    'check_update: %s',
    T,
    async (_name, answer, bold) => {
      const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
      host.on('check_update', () => answer);
      arrange();
      renderLayout('/');
      await tick(9_999);
      expect(requests('check_update')).toHaveLength(0);
      await tick(1);
      expect(requests('check_update')).toHaveLength(1);
      await tick(10);
      await tick(10);
      expect(requests('check_update')[0].args).toEqual({});
      if (bold === null) {
        expect(document.querySelector('.ant-modal')).toBeNull();
      } else {
        expect(document.querySelector('.ant-modal-confirm-title')?.textContent).toBe('发现新版本');
        const version = screen.getByText(bold);
        expect(version.tagName).toBe('STRONG');
        expect(version.parentElement!.textContent).toBe(`发现新版本 ${bold}`);
        expect(prompts()).toHaveLength(1);
        expect(screen.getByRole('button', { name: '立即更新' })).toBeInTheDocument();
        expect(screen.getByRole('button', { name: /稍\s?后/ })).toBeInTheDocument();
      }
      if ('error' in answer) expect(errors).toHaveBeenCalledWith('[Updater] 检查失败:', 'offline');
      else expect(errors).not.toHaveBeenCalled();
    },
  );

  it('each update-available event opens its own dialog; update-status is ignored', T, async () => {
    arrange();
    renderLayout('/');
    await tick(10);
    expect(
      requests('plugin:event|listen')
        .map((r) => r.args.event)
        .sort(),
    ).toEqual(['update-available', 'update-status']);
    act(() => host.emit('update-status', 101, handlerOf('update-status'), { state: 'downloading' }));
    expect(prompts()).toHaveLength(0);
    act(() => host.emit('update-available', 100, handlerOf('update-available'), '2.1.0'));
    act(() => host.emit('update-available', 100, handlerOf('update-available'), '2.1.0'));
    await tick(10);
    expect(prompts()).toHaveLength(2);
    expect(screen.getAllByText('v2.1.0')[0].tagName).toBe('STRONG');
  });

  it.each([
    ['success', { value: null }, null],
    ['failure', { error: '下载失败' }, '下载失败'],
  ] as [string, { value: unknown } | { error: string }, string | null][])(
    'confirming installs, busy until the host answers; %s closes the dialog',
    T,
    async (_name, answer, logged) => {
      const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
      host.on('install_update', () => 'hold');
      arrange();
      renderLayout('/');
      await tick(10);
      act(() => host.emit('update-available', 100, handlerOf('update-available'), '2.0.1'));
      await tick(10);
      fireEvent.click(screen.getByRole('button', { name: '立即更新' }));
      await tick(10);
      expect(requests('install_update')).toHaveLength(1);
      expect(requests('install_update')[0].args).toEqual({});
      expect(screen.getByRole('button', { name: /立即更新/ })).toHaveClass('ant-btn-loading');
      expect(prompts()).toHaveLength(1);
      act(() => host.reply(requests('install_update')[0].id, answer));
      await tick(1_000);
      expect(prompts()).toHaveLength(0);
      if (logged === null) expect(errors).not.toHaveBeenCalled();
      else expect(errors).toHaveBeenCalledWith('[Updater] 安装失败:', logged);
    },
  );

  it('cancelling only closes the dialog', T, async () => {
    arrange();
    renderLayout('/');
    await tick(10);
    act(() => host.emit('update-available', 100, handlerOf('update-available'), '2.0.1'));
    await tick(10);
    fireEvent.click(screen.getByRole('button', { name: /稍\s?后/ }));
    await tick(1_000);
    expect(prompts()).toHaveLength(0);
    expect(requests('install_update')).toHaveLength(0);
  });

  it('a program the package manager installed is told to update through it, and installs nothing', T, async () => {
    host.on('get_update_channel', () => ({ value: 'package' }));
    arrange();
    renderLayout('/');
    await tick(10);
    act(() => host.emit('update-available', 100, handlerOf('update-available'), '2.0.1'));
    await tick(10);
    expect(requests('get_update_channel')).toHaveLength(1);
    expect(document.querySelector('.ant-modal-confirm-title')?.textContent).toBe('发现新版本');
    expect(screen.getByText('v2.0.1').tagName).toBe('STRONG');
    expect(screen.getByText(PACKAGE_UPDATE_TEXT)).toBeInTheDocument();
    expect(prompts()).toHaveLength(0);
    expect(screen.queryByRole('button', { name: '立即更新' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /知道了/ }));
    await tick(1_000);
    expect(screen.queryByText(PACKAGE_UPDATE_TEXT)).toBeNull();
    expect(requests('install_update')).toHaveLength(0);
  });

  it('a host that cannot tell who installs its updates is offered the install', T, async () => {
    host.on('get_update_channel', () => ({ error: 'Command get_update_channel not found' }));
    arrange();
    renderLayout('/');
    await tick(10);
    act(() => host.emit('update-available', 100, handlerOf('update-available'), '2.0.1'));
    await tick(10);
    expect(prompts()).toHaveLength(1);
  });

  it.each([
    ['after the registrations were answered', false],
    ['before the registrations were answered', true],
  ])('unmounting %s cancels the timer and releases both', T, async (_name, hold) => {
    if (hold) host.on('plugin:event|listen', () => 'hold');
    arrange();
    const { unmount } = renderLayout('/');
    await tick(10);
    unmount();
    if (hold) {
      for (const request of requests('plugin:event|listen')) host.reply(request.id, { value: nextEventId++ });
    }
    await tick(10_000);
    expect(requests('check_update')).toHaveLength(0);
    expect(
      requests('plugin:event|unlisten')
        .map((r) => r.args.event)
        .sort(),
    ).toEqual(['update-available', 'update-status']);
  });

  it('logging out and in again starts a new 10 s check', T, async () => {
    host.on('check_update', () => ({ value: 'latest' }));
    arrange();
    const first = renderLayout('/');
    await tick(5_000);
    first.unmount();
    renderLayout('/');
    await tick(9_999);
    expect(requests('check_update')).toHaveLength(0);
    await tick(1);
    expect(requests('check_update')).toHaveLength(1);
  });
});
