import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { recordingMaps } from '@/features/station/testMaps';
import { backend, held, ok, refuse, type Outcome } from '@/test/backend';
import { renderPage } from '@/test/pageRender';

const sdk = vi.hoisted(() => ({ loadMapSdk: vi.fn() }));
vi.mock('@/features/station/mapSdk', () => sdk);
vi.mock('@/features/station/mapFrameClient', async (actual) => ({
  ...(await actual<typeof import('@/features/station/mapFrameClient')>()),
  MapFrameClient: (await import('@/features/station/testMaps')).InPlaceFrameClient,
}));
// The chart's canvas is not what these tests look at.
vi.mock('@/components/EChart', () => ({ default: () => <div data-testid="echart" /> }));

const { default: StationHomePage } = await import('@/features/station/StationHomePage');
const { initialAuthState, useAuthStore } = await import('@/stores/useAuthStore');
const { useDashboardStore } = await import('@/stores/useDashboardStore');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { useChatStore } = await import('@/stores/useChatStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');

const OVERVIEW = {
  pendingCount: 5,
  monthlyIncome: 8230.5,
  pendingReviewCount: 0,
  entrustPaidCount: 4,
  entrustPurchasedCount: 3,
  servicePendingCount: 0,
};
const MY_STATION = {
  station: { id: 101, name: '东湖一号站', latitude: 30.5526, longitude: 114.3615, absorbedRegionConfigId: null },
};
const REGION_GRIDS = {
  purchases: [
    { id: 9, regionConfigId: 9, cellKeysJson: JSON.stringify(['1_2', '1_3']) },
    { id: 12, regionConfigId: 9, cellKeysJson: JSON.stringify(['1_3', 'x', '_5']) },
  ],
};
const GRID_STATIONS = {
  operatorStationId: 101,
  minSpacingMeters: 800,
  cellKeys: ['1_1', '1_2', '1_3', '2_1'],
  stations: [
    { stationId: 101, stationName: '东湖一号站', lat: 30.5526, lng: 114.3615 },
    {
      stationId: 102,
      stationName: '湖畔二号站',
      lat: 30.5612,
      lng: 114.3735,
      isAbsorbed: true,
      coverageRadiusMeters: 900,
    },
    { stationId: 103, stationName: '珞珈三号站', lat: 30.5441, lng: 114.3512, stationSpacingRadiusMeters: 0 },
  ],
};
const REGION_COMMUNITIES = {
  communities: [
    { communityId: 201, name: '东湖花园', memberCount: 820, distanceKm: 0.6, latitude: 30.5558, longitude: 114.3652 },
    { communityId: 204, name: '东亭新村', memberCount: 300, distanceKm: 2.4, latitude: null, longitude: null },
  ],
};
const COMMUNITY_OVERVIEW = {
  totalCommunities: 2,
  totalMembers: 1380,
  communities: [
    {
      communityId: 201,
      communityName: '东湖花园',
      memberCount: 820,
      servicePointCount: 3,
      pendingReviewCount: 2,
      latitude: 30.5558,
      longitude: 114.3652,
      managerNickname: '李社区',
      managerUserId: 2,
      recentMembers: [
        { userId: 2, nickname: '李社区', avatar: null, phone: '13800000002', joinedAt: '2024-01-02T03:00:00Z' },
        { userId: 33, nickname: null, avatar: null, phone: null, joinedAt: '2024-03-04T03:00:00Z' },
      ],
    },
    {
      communityId: 202,
      communityName: '',
      memberCount: 560,
      servicePointCount: 1,
      pendingReviewCount: 0,
      latitude: 0,
      longitude: 0,
      managerNickname: null,
      managerUserId: null,
      recentMembers: [],
    },
  ],
};
const TREND = { trend: [390, 356.5].map((revenue, i) => ({ period: `12-0${i + 1}`, revenue })) };

// The whole page with the component library renders slowly on a loaded machine.
const T = { timeout: 45_000 };

let recorder: ReturnType<typeof recordingMaps>;
let where = '';
function Where() {
  where = useLocation().pathname;
  return <p>page at {where}</p>;
}

function renderHome() {
  return renderPage(
    <MemoryRouter initialEntries={['/']}>
      <Routes>
        <Route path="/" element={<StationHomePage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const OVERVIEW_PATH = 'GET /api/v3/station/overview';
const MY = 'GET /api/v3/station/my';
const GRIDS = 'GET /api/v3/grids/mine';
const GRID_STATIONS_PATH = 'GET /api/v3/grids/9/stations';
const TREND_PATH = 'GET /api/v3/grid/revenue/summary';
const REGION_COMMUNITIES_PATH = 'GET /api/v3/station/101/region-communities';
const COMMUNITY_OVERVIEW_PATH = 'GET /api/v3/station/101/community-overview';
const MAP_CONFIG = 'GET /api/v3/map/config';
// A refusal the client does not retry, so that the page hears of it at once.
const failed = (msg: string): Outcome => refuse(400, msg);
/** The requests whose "METHOD /path" matches. */
const asked = (route: RegExp) => backend.requests.filter((r) => route.test(`${r.method} ${r.path}`));

/** The answers of a station outside any region: no purchases, not absorbed. */
function outsideRegion() {
  backend.on(GRIDS, ok({ purchases: [] }));
}

const mapStatus = () => screen.getAllByTestId('coverage-map').map((m) => m.getAttribute('data-status'));
// The card headed by a title, or holding a figure of that title.
const card = (title: string) =>
  screen
    .getAllByText(title, {
      selector: '.ant-card-head-title, .ant-card-head-title *, .ant-statistic-title, .ant-statistic-title *',
    })[0]
    .closest('.ant-card') as HTMLElement;

beforeEach(() => {
  where = '';
  recorder = recordingMaps();
  useDashboardStore.getState().reset();
  useAuthStore.setState({
    ...initialAuthState,
    loading: false,
    isLoggedIn: true,
    token: 't',
    roles: ['station_master'],
    user: { nickname: '张站长', stationId: 101, stationName: '东湖一号站' },
  });
  useOrderStore.setState({ pendingCount: 0 });
  useChatStore.setState({ unreadCount: 0 });
  useNotificationStore.setState({ unreadCount: 0 });
  backend.on(OVERVIEW_PATH, ok(OVERVIEW));
  backend.on(MY, ok(MY_STATION));
  backend.on('GET /api/v3/global-config/public', ok({ defaultCoverageRadiusMeters: 1500 }));
  backend.on(REGION_COMMUNITIES_PATH, ok(REGION_COMMUNITIES));
  backend.on(COMMUNITY_OVERVIEW_PATH, ok(COMMUNITY_OVERVIEW));
  backend.on(GRIDS, ok(REGION_GRIDS));
  backend.on(GRID_STATIONS_PATH, ok(GRID_STATIONS));
  backend.on(TREND_PATH, ok(TREND));
  // The map's key comes as it is, outside the envelope.
  backend.on(MAP_CONFIG, { status: 200, body: { key: 'K' } });
  sdk.loadMapSdk.mockReset().mockImplementation(async () => {
    window.qq = { maps: recorder.maps as never };
  });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  delete window.qq;
  vi.restoreAllMocks();
});

describe('StationHomePage figures', T, () => {
  it('shows the money and work figures and opens their pages', async () => {
    renderHome();
    expect(screen.getByText('工作台概览')).toBeInTheDocument();
    await screen.findByText('数据实时更新 · 新单弹窗提醒运行中');
    const today = (await screen.findByText('今日收入')).closest('.ant-card') as HTMLElement;
    await within(today).findByText('¥356.50');
    expect(within(card('本月收入')).getByText('¥8,230.50')).toBeInTheDocument();
    const pending = card('待处理');
    expect(within(pending).getByText('单')).toBeInTheDocument();
    expect(pending.querySelector('.ant-statistic-content')).toHaveStyle({ color: '#fa8c16' });
    expect(card('待审核').querySelector('.ant-statistic-content')).toHaveStyle({ color: '#8c8c8c' });
    expect(backend.sent(TREND_PATH).map((r) => r.query)).toContainEqual({ stationId: '101', period: 'week' });

    fireEvent.click(pending);
    expect(where).toBe('/orders');
  });

  it.each([
    ['one day: no change', [120.5], '¥120.50', null],
    ['a rise', [100, 150], '¥150.00', ['50.0%', 'red', '#cf1322']],
    ['a fall', [200, 150], '¥150.00', ['25.0%', 'green', '#3f8600']],
  ] as const)("today's income, %s", async (_name, revenues, amount, tag) => {
    backend.on(TREND_PATH, ok({ trend: revenues.map((revenue, i) => ({ period: `d${i}`, revenue })) }));
    renderHome();
    const today = (await screen.findByText('今日收入')).closest('.ant-card') as HTMLElement;
    await within(today).findByText(amount);
    const change = today.querySelector('.ant-tag');
    if (tag === null) {
      expect(change).toBeNull();
      expect(today.querySelector('.anticon-dollar')).toHaveStyle({ color: '#3f8600' });
    } else {
      expect(change).toHaveTextContent(tag[0]);
      expect(change).toHaveClass(`ant-tag-${tag[1]}`);
      expect(change?.querySelector(tag[1] === 'red' ? '.anticon-arrow-up' : '.anticon-arrow-down')).not.toBeNull();
      expect(within(today).getByText('较前 24h')).toBeInTheDocument();
      expect(today.querySelector('.anticon-dollar')).toHaveStyle({ color: tag[2] });
    }
  });

  it('lists the due to-dos, red above 3, and opens their pages', async () => {
    backend.on(OVERVIEW_PATH, ok({ ...OVERVIEW, pendingDemandCount: 1 }));
    renderHome();
    const todos = card('今日待办');
    await within(todos).findByText('待采购');
    expect(
      within(todos)
        .getAllByRole('button')
        .map((row) => row.textContent),
    ).toEqual(['待采购4 项', '待提货3 项', '待代买需求1 项']);
    expect(within(todos).getByText('4 项')).toHaveClass('ant-tag-red');
    expect(within(todos).getByText('3 项')).toHaveClass('ant-tag-blue');
    fireEvent.click(within(todos).getByText('待代买需求'));
    expect(where).toBe('/review/demand');
  });

  it('shows the overview failure, zero figures and the empty states', async () => {
    backend.on(OVERVIEW_PATH, failed('站点统计服务异常'));
    backend.on(TREND_PATH, failed('x'));
    backend.on(COMMUNITY_OVERVIEW_PATH, failed('x'));
    outsideRegion();
    renderHome();
    await screen.findByText('站点统计服务异常');
    expect(within(card('待处理')).getByText('0')).toBeInTheDocument();
    expect(within(card('本月收入')).getByText('¥0.00')).toBeInTheDocument();
    await within(card('今日待办')).findByText('暂无待办，太棒了！');
    await within(card('收入趋势')).findByText('暂无趋势数据');
    const communities = card('小区概览');
    await within(communities).findByText('暂未绑定小区');
    expect(within(communities).getByRole('link', { name: '站点设置' })).toHaveAttribute('href', '/station-settings');
    expect(communities.querySelector('.ant-tag')).toBeNull();
  });
});

describe('StationHomePage coverage', T, () => {
  it("in a region where it is the operator: the region's cells, neighbours and communities", async () => {
    renderHome();
    await waitFor(() => expect(mapStatus()).toEqual(['ready']));
    const mapCard = card('覆盖地图');
    await within(mapCard).findByText('已购 4 格 · 附近 2 站 · 1 小区');
    await waitFor(() =>
      expect(recorder.of('Label').map((l) => l.content)).toEqual(['运营方', '湖畔二号站', '珞珈三号站', '东湖花园']),
    );
    expect(recorder.of('Polygon')).toHaveLength(4);
    // Own circle from the spacing, the neighbours' where they have one.
    expect(recorder.of('Circle').map((c) => c.radius)).toEqual([800, 900]);
    expect(backend.sent(GRID_STATIONS_PATH)).not.toHaveLength(0);
    expect(backend.sent(REGION_COMMUNITIES_PATH)).not.toHaveLength(0);

    const communities = card('小区概览');
    expect(within(communities).getByText('2 个小区 · 1120 人')).toBeInTheDocument();
    fireEvent.click(within(communities).getByText('东亭新村'));
    const dialog = await screen.findByRole('dialog');
    expect(
      within(dialog).getByText('推广合作（指定对接人 / 信息栏管理费）请在微信小程序「小区管理」中处理'),
    ).toBeInTheDocument();

    const figures = [...card('覆盖概况').querySelectorAll('.ant-statistic')].map((f) => f.textContent);
    expect(figures).toEqual(['已购区域格4格', '附近站点2站', '覆盖小区1个', '服务半径0.8km']);
  });

  it("outside any region: the purchased cells, the default radius and the station's own communities", async () => {
    backend.on(GRIDS, ok({ purchases: REGION_GRIDS.purchases.map((p) => ({ ...p, regionConfigId: null })) }));
    renderHome();
    await waitFor(() => expect(mapStatus()).toEqual(['ready']));
    await within(card('覆盖地图')).findByText('已购 2 格 · 1 小区');
    expect(asked(/^GET \/api\/v3\/grids\/[^/]+\/stations$/)).toHaveLength(0);
    // The overview is asked for once the grids said "no region": the map is drawn again with its communities.
    await waitFor(() => expect(recorder.drawn('Label').map((l) => l.content)).toEqual(['我的站点', '东湖花园']));
    expect(recorder.drawn('Circle').map((c) => c.radius)).toEqual([1500]);

    const communities = card('小区概览');
    await within(communities).findByText('2 个小区 · 1380 人');
    // A community without a name is shown by its id.
    expect(within(communities).getByText('小区 #202')).toBeInTheDocument();
    fireEvent.click(within(communities).getByText('东湖花园'));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('小区管理员')).toBeInTheDocument();
    const rows = within(dialog)
      .getAllByText(/^入驻 /)
      .map((n) => n.parentElement!.textContent);
    expect(rows[0]).toContain('李社区管理员13800000002');
    expect(rows[1]).toContain('用户—');
    expect(within(dialog).getByText('入驻 2024-01-02')).toBeInTheDocument();
  });

  it('in a region without communities shows the empty region list; a failed grid-stations load keeps the purchased cells', async () => {
    backend.on(GRID_STATIONS_PATH, failed('x'));
    renderHome();
    await waitFor(() => expect(mapStatus()).toEqual(['ready']));
    await within(card('小区概览')).findByText('辖区内暂无小区');
    expect(within(card('覆盖地图')).getByText('已购 2 格')).toBeInTheDocument();
    expect(asked(/\/region-communities$/)).toHaveLength(0);
  });

  it('without a station id loads nothing and the map reports the missing position', async () => {
    useAuthStore.setState({ user: { nickname: '张站长' } });
    backend.on(MY, ok({ station: null }));
    renderHome();
    await screen.findByText('站点经纬度缺失，无法定位');
    expect(backend.sent(TREND_PATH)).toHaveLength(0);
    expect(backend.sent(GRIDS)).toHaveLength(0);
    expect(asked(/\/community-overview$/)).toHaveLength(0);
  });

  it('keeps the map as it is while the stores poll', async () => {
    renderHome();
    await waitFor(() => expect(recorder.of('Label')).toHaveLength(4));
    const builds = backend.sent(MAP_CONFIG).length;
    act(() => {
      useOrderStore.setState({ pendingCount: 7 });
      useNotificationStore.setState({ unreadCount: 2 });
      useChatStore.setState({ unreadCount: 1 });
    });
    act(() => useDashboardStore.setState({ stats: { ...OVERVIEW, pendingCount: 9 } }));
    await within(card('快捷操作')).findByText('7');
    expect(backend.sent(MAP_CONFIG)).toHaveLength(builds);
    expect(recorder.of('Map')).toHaveLength(builds);
  });
});

describe('StationHomePage shortcuts and full screen', T, () => {
  it('badges the tiles with the store counters and opens their pages', async () => {
    useOrderStore.setState({ pendingCount: 150 });
    useChatStore.setState({ unreadCount: 2 });
    renderHome();
    const actions = card('快捷操作');
    expect(
      within(actions)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['订单处理150', '消息2', '通知中心', '覆盖小区', '经营须知', '通知设置', '个人中心']);
    fireEvent.click(within(actions).getByRole('button', { name: '覆盖小区' }));
    expect(where).toBe('/covered-communities');
  });

  it('fills the window with a second map and leaves by Escape, the exit button or a shortcut', async () => {
    useOrderStore.setState({ pendingCount: 150 });
    useNotificationStore.setState({ unreadCount: 3 });
    renderHome();
    await waitFor(() => expect(mapStatus()).toEqual(['ready']));
    const open = () => fireEvent.click(within(card('覆盖地图')).getByRole('button', { name: '全屏' }));

    open();
    let layer = screen.getByRole('dialog', { name: '覆盖地图全屏' });
    await waitFor(() => expect(mapStatus()).toEqual(['ready', 'ready']));
    expect(within(layer).getByText('东湖一号站')).toBeInTheDocument();
    expect(within(layer).getByText('已购 4 格 · 附近 2 站 · 1 小区')).toBeInTheDocument();
    expect(within(layer).getByText('99+')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '覆盖地图全屏' })).not.toBeInTheDocument();

    open();
    fireEvent.click(screen.getByRole('button', { name: '退出全屏' }));
    expect(screen.queryByRole('dialog', { name: '覆盖地图全屏' })).not.toBeInTheDocument();

    open();
    layer = screen.getByRole('dialog', { name: '覆盖地图全屏' });
    fireEvent.click(within(layer).getByRole('button', { name: '通知 (3)' }));
    expect(where).toBe('/notifications');
    expect(screen.queryByRole('dialog', { name: '覆盖地图全屏' })).not.toBeInTheDocument();
  });

  it('names the full-screen map after the session station, else the product, before the station is known', async () => {
    backend.on(MY, held().later);
    useAuthStore.setState({ user: { nickname: '张站长', stationId: 101, stationName: undefined } });
    renderHome();
    fireEvent.click(within(card('覆盖地图')).getByRole('button', { name: '全屏' }));
    const layer = screen.getByRole('dialog', { name: '覆盖地图全屏' });
    expect(within(layer).getByText('Quenmar')).toBeInTheDocument();
    expect(within(layer).getByRole('button', { name: '通知' })).toBeInTheDocument();
  });
});
