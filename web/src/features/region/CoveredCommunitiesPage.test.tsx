import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { renderPage } from '@/test/pageRender';

const station = vi.hoisted(() => ({
  fetchMyStation: vi.fn(),
  fetchCoveredCommunities: vi.fn(),
  fetchCommunityStats: vi.fn(),
  fetchCommunityApplications: vi.fn(),
  unbindCommunity: vi.fn(),
  respondCommunityApplication: vi.fn(),
  searchCommunityUsers: vi.fn(),
  bindCommunity: vi.fn(),
}));
vi.mock('@/api/station', () => ({ fetchMyStation: station.fetchMyStation }));
// The answers pass through the endpoints' own readers, as they do in the app.
vi.mock('@/features/region/api', async (original) => {
  const real = await original<typeof import('@/features/region/api')>();
  const rules = await import('@/features/region/rules');
  return {
    ...station,
    fetchCoveredCommunities: async (id: string | number) =>
      rules.readCoveredCommunities(await station.fetchCoveredCommunities(id)),
    fetchCommunityStats: async (id: string | number) => rules.readCommunityStats(await station.fetchCommunityStats(id)),
    fetchCommunityApplications: async (id: string | number) =>
      rules.readCommunityApplications(await station.fetchCommunityApplications(id)),
    searchCommunityUsers: async (...args: [string | number, string | number, string]) =>
      real.readUserOptions(await station.searchCommunityUsers(...args)),
  };
});
vi.mock('@/components/EChart', async () => ({ default: (await import('@/features/region/testUtils')).ChartStandIn }));

const { ApiError } = await import('@/api/client');
const { default: CoveredCommunitiesPage } = await import('@/features/region/CoveredCommunitiesPage');
const { chartOption } = await import('@/features/region/testUtils');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };

const COVERED = {
  totalCovered: 4,
  communities: [
    {
      communityId: 101,
      name: '东湖花园',
      memberCount: 820,
      coverageType: '经营区域格子',
      distanceKm: 0.4,
      bindingStatus: 'active',
    },
    {
      communityId: 102,
      name: '湖畔小区',
      memberCount: 560,
      coverageType: '间距半径',
      distanceKm: 1.2,
      bindingStatus: 'pending_by_me',
    },
    { communityId: 104, name: '水果湖社区', coverageType: '新的方式', bindingStatus: 'suspended' },
    {
      communityId: 103,
      name: '桂园新村',
      memberCount: 40,
      coverageType: '合作绑定',
      distanceKm: 2.6,
      bindingStatus: 'active',
    },
  ],
};
const STATS = [
  { communityId: 101, communityName: '东湖花园', residentCount: 820, adManagementFeeRate: 0.07 },
  { communityId: 103, residentCount: 40 },
];
const APPLICATIONS = [
  {
    communityId: 102,
    communityName: '湖畔小区',
    applicantName: '陈主任',
    contactInfo: '13900001111',
    appliedAt: '2026-03-04T05:06:07Z',
    adManagementFeeRate: 0.125,
  },
  // The same community and time twice: still two rows.
  {
    communityId: 107,
    communityName: '中南小区',
    applicantName: '刘经理',
    contactInfo: '139',
    appliedAt: null,
    adManagementFeeRate: 0.07,
  },
  { communityId: 107, communityName: '中南小区', applicantName: '刘经理', contactInfo: '139', appliedAt: null },
];

function arrange({
  covered = COVERED,
  stats = STATS,
  applications = APPLICATIONS,
}: { covered?: unknown; stats?: unknown; applications?: unknown } = {}) {
  station.fetchMyStation.mockResolvedValue({ station: { id: 101, name: '东湖一号站' } });
  station.fetchCoveredCommunities.mockResolvedValue(covered);
  station.fetchCommunityStats.mockResolvedValue(stats);
  station.fetchCommunityApplications.mockResolvedValue(applications);
}

// A cell's text, in the cell itself or in the piece that clips a long one.
const IN_CELL = { selector: 'td, td *' };
const rowElement = (name: string) => screen.getByText(name, IN_CELL).closest('tr') as HTMLElement;
const row = (name: string) => within(rowElement(name));
const cells = (name: string) => [...rowElement(name).querySelectorAll('td')].map((c) => c.textContent);
const buttons = (container: HTMLElement) => [...container.querySelectorAll('button')].map((b) => b.textContent);
const drawerElement = () => document.querySelector('.ant-drawer-section') as HTMLElement;
const drawer = () => within(drawerElement());
const drawerOpen = () => document.querySelector('.ant-drawer-open') !== null;
// Text queries: role queries over a page of tables are very slow in jsdom.
const buttonOf = (container: HTMLElement, text: string) =>
  within(container).getByText(text).closest('button') as HTMLElement;
const tabOf = (text: string | RegExp) => screen.getByText(text).closest('[role="tab"]') as HTMLElement;
const confirmOk = async () => fireEvent.click((await screen.findByText('确定')).closest('button') as HTMLElement);
const rateInput = () => drawerElement().querySelector('.ant-input-number input') as HTMLInputElement;

async function openEditor(name: string) {
  await screen.findByText(name, IN_CELL);
  fireEvent.click(buttonOf(rowElement(name), '编辑'));
  await waitFor(() => expect(drawerOpen()).toBe(true));
  return rateInput();
}

beforeEach(() => {
  vi.resetAllMocks();
});
afterEach(() => message.destroy());

describe('covered communities: what is shown', T, () => {
  it('shows the totals, the bound residents chart and each community with its tags and actions', async () => {
    arrange();
    const errors = vi.spyOn(console, 'error');
    renderPage(<CoveredCommunitiesPage />);
    expect(await screen.findByText('东湖花园', IN_CELL)).toBeInTheDocument();
    expect(station.fetchCoveredCommunities).toHaveBeenCalledWith(101);
    expect(station.fetchCommunityStats).toHaveBeenCalledWith(101);

    const statistic = (title: string) => (screen.getByText(title).closest('.ant-statistic') as HTMLElement).textContent;
    expect(statistic('覆盖小区数')).toBe('覆盖小区数4个');
    expect(statistic('覆盖总人数')).toBe('覆盖总人数1,420人');
    expect(await screen.findByText('2/4 个')).toBeInTheDocument();
    expect(screen.getByText('占比 = 已绑定 2 个小区居民数（覆盖共 4 个）')).toBeInTheDocument();
    const donut = chartOption(document.querySelector('[aria-label="已绑定小区居民数"]') as HTMLElement) as {
      series: { data: unknown }[];
    };
    expect(donut.series[0].data).toEqual([
      { name: '东湖花园', value: 820 },
      { name: '小区 #103', value: 40 },
    ]);

    expect(tabOf('覆盖小区明细（4）')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('共 4 个小区')).toBeInTheDocument();
    expect(cells('东湖花园').slice(0, 5)).toEqual(['东湖花园', '820 人', '经营区域格子', '0.4 km', '已合作']);
    expect(cells('水果湖社区').slice(0, 5)).toEqual(['水果湖社区', '—', '新的方式', '—', 'suspended']);
    expect(buttons(rowElement('东湖花园'))).toEqual(['编辑', '解绑']);
    expect(buttons(rowElement('湖畔小区'))).toEqual(['同意', '拒绝']);
    expect(buttons(rowElement('水果湖社区'))).toEqual([]);
    expect(row('东湖花园').getByText('经营区域格子')).toHaveClass('ant-tag-purple');
    expect(row('水果湖社区').getByText('suspended')).not.toHaveClass('ant-tag-green');

    fireEvent.click(tabOf('待处理申请'));
    expect(within(tabOf('待处理申请')).getByText('3')).toHaveClass('ant-tag-orange');
    const applicant = [
      ...((await screen.findByText('陈主任')).closest('tr') as HTMLElement).querySelectorAll('td'),
    ].map((c) => c.textContent);
    expect(applicant.slice(3, 5)).toEqual(['2026/3/4 13:06:07', '13%']);
    const repeated = screen
      .getAllByText('刘经理')
      .map((n) => [...(n.closest('tr') as HTMLElement).querySelectorAll('td')].map((c) => c.textContent));
    expect(repeated.map((cells) => cells.slice(3, 5))).toEqual([
      ['—', '7%'],
      ['—', '0%'],
    ]);
    expect(errors.mock.calls.flat().join(' ')).not.toMatch(/same key/);
  });

  it('a station without bound communities shows "暂无已绑定小区" and 0 bound', async () => {
    arrange({ stats: [] });
    renderPage(<CoveredCommunitiesPage />);
    expect(await screen.findByText('暂无已绑定小区')).toBeInTheDocument();
    expect(screen.getByText('0/4 个')).toBeInTheDocument();
  });

  it('failed stats and applications leave empty lists without a message', async () => {
    arrange();
    station.fetchCommunityStats.mockRejectedValue(new ApiError('x', 500));
    station.fetchCommunityApplications.mockRejectedValue(new ApiError('y', 500));
    renderPage(<CoveredCommunitiesPage />);
    expect(await screen.findByText('暂无已绑定小区')).toBeInTheDocument();
    fireEvent.click(tabOf('待处理申请'));
    expect(await screen.findByText('暂无待处理申请')).toBeInTheDocument();
    expect(screen.queryByText('x')).not.toBeInTheDocument();
    expect(screen.queryByText('y')).not.toBeInTheDocument();
  });

  it.each([
    [
      'without a station',
      () => station.fetchMyStation.mockResolvedValue({ station: null }),
      '未找到站点信息，无法加载覆盖小区',
    ],
    [
      'without a station id',
      () => station.fetchMyStation.mockResolvedValue({ station: { name: 'x' } }),
      '未找到站点信息，无法加载覆盖小区',
    ],
    [
      'when the station fails',
      () => station.fetchMyStation.mockRejectedValue(new ApiError('登录已过期，请重新登录', 401)),
      '登录已过期，请重新登录',
    ],
    [
      'when the list fails',
      () => {
        station.fetchMyStation.mockResolvedValue({ station: { id: 5 } });
        station.fetchCoveredCommunities.mockRejectedValue(new TypeError(''));
        station.fetchCommunityStats.mockResolvedValue([]);
        station.fetchCommunityApplications.mockResolvedValue([]);
      },
      '加载覆盖小区失败',
    ],
  ])('%s it says so in red', async (_name, arrangeFailure, text) => {
    arrangeFailure();
    renderPage(<CoveredCommunitiesPage />);
    expect(await screen.findByTestId('covered-error')).toHaveTextContent(text);
    expect(screen.queryByText('覆盖小区数')).not.toBeInTheDocument();
  });
});

describe('covered communities: actions', T, () => {
  it('unbinding asks first, then reloads the list and the stats', async () => {
    arrange();
    station.unbindCommunity.mockResolvedValue(true);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('东湖花园', IN_CELL);
    fireEvent.click(buttonOf(rowElement('东湖花园'), '解绑'));
    expect(await screen.findByText('确认解绑该小区？')).toBeInTheDocument();
    await confirmOk();
    expect(await screen.findByText('已解绑')).toBeInTheDocument();
    expect(station.unbindCommunity).toHaveBeenCalledWith(101, 101);
    await waitFor(() => expect(station.fetchCoveredCommunities).toHaveBeenCalledTimes(2));
    expect(station.fetchCommunityStats).toHaveBeenCalledTimes(2);
    expect(station.fetchCommunityApplications).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['unbind', '解绑', new ApiError('该小区未与本站合作', 409), '该小区未与本站合作'],
    ['unbind', '解绑', new Error(''), '解绑失败'],
    ['accept', '同意', new Error(''), '操作失败'],
    ['accept', '同意', new ApiError('该申请不存在或已处理', 409), '该申请不存在或已处理'],
  ])('a failed %s reports %s and reloads nothing', async (action, button, failure, text) => {
    arrange();
    station.unbindCommunity.mockRejectedValue(failure);
    station.respondCommunityApplication.mockRejectedValue(failure);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('东湖花园', IN_CELL);
    fireEvent.click(buttonOf(rowElement(action === 'unbind' ? '东湖花园' : '湖畔小区'), button));
    if (action === 'unbind') await confirmOk();
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(station.fetchCoveredCommunities).toHaveBeenCalledTimes(1);
    expect(station.fetchCommunityApplications).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the table', true, '已同意'],
    ['the applications tab', false, '已拒绝'],
  ])(
    'responding from %s sends the answer with no manager and reloads applications, list and stats',
    async (where, accept, text) => {
      arrange();
      station.respondCommunityApplication.mockResolvedValue(true);
      renderPage(<CoveredCommunitiesPage />);
      await screen.findByText('湖畔小区', IN_CELL);
      if (where === 'the table') {
        fireEvent.click(buttonOf(rowElement('湖畔小区'), '同意'));
      } else {
        fireEvent.click(tabOf('待处理申请'));
        fireEvent.click(buttonOf((await screen.findByText('陈主任')).closest('tr') as HTMLElement, '拒绝'));
      }
      expect(await screen.findByText(text)).toBeInTheDocument();
      expect(station.respondCommunityApplication).toHaveBeenCalledWith(101, 102, accept, null);
      await waitFor(() => expect(station.fetchCommunityApplications).toHaveBeenCalledTimes(2));
      expect(station.fetchCoveredCommunities).toHaveBeenCalledTimes(2);
      expect(station.fetchCommunityStats).toHaveBeenCalledTimes(2);
    },
  );

  it('a double click on "同意", and a click while the lists reload, send one answer', async () => {
    arrange();
    station.respondCommunityApplication.mockResolvedValue(true);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('湖畔小区', IN_CELL);
    const agree = () => buttonOf(rowElement('湖畔小区'), '同意');
    const reloads = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    station.fetchCoveredCommunities.mockReturnValueOnce(reloads[0].promise);
    station.fetchCommunityApplications.mockReturnValueOnce(reloads[1].promise);
    station.fetchCommunityStats.mockReturnValueOnce(reloads[2].promise);
    fireEvent.click(agree());
    fireEvent.click(agree());
    expect(await screen.findByText('已同意')).toBeInTheDocument();
    await waitFor(() => expect(station.fetchCommunityApplications).toHaveBeenCalledTimes(2));
    fireEvent.click(agree());
    reloads[0].resolve(COVERED);
    reloads[1].resolve(APPLICATIONS);
    reloads[2].resolve(STATS);
    await waitFor(() => expect(agree()).toBeEnabled());
    expect(station.respondCommunityApplication).toHaveBeenCalledTimes(1);
  });

  it('after "同意" the stats load again, and "编辑" waits for them: the new community opens at its own rate', async () => {
    arrange();
    station.respondCommunityApplication.mockResolvedValue(true);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('2/4 个');
    const bound = {
      ...COVERED,
      communities: COVERED.communities.map((c) => (c.communityId === 102 ? { ...c, bindingStatus: 'active' } : c)),
    };
    const stats = deferred<unknown>();
    station.fetchCoveredCommunities.mockResolvedValue(bound);
    station.fetchCommunityApplications.mockResolvedValue([]);
    station.fetchCommunityStats.mockReturnValueOnce(stats.promise);
    fireEvent.click(buttonOf(rowElement('湖畔小区'), '同意'));
    await waitFor(() => expect(buttons(rowElement('湖畔小区'))).toEqual(['编辑', '解绑']));
    expect(buttonOf(rowElement('湖畔小区'), '编辑')).toBeDisabled();
    stats.resolve([
      ...STATS,
      { communityId: 102, communityName: '湖畔小区', residentCount: 560, adManagementFeeRate: 0.2 },
    ]);
    await waitFor(() => expect(buttonOf(rowElement('湖畔小区'), '编辑')).toBeEnabled());
    expect(await openEditor('湖畔小区')).toHaveValue('20');
  });
});

describe('covered communities: the edit drawer', T, () => {
  it.each([
    ['the stats rate x100 (0.07 is not 7.000000000000001)', STATS, '东湖花园', 101, '7', 0.07],
    // The field writes no decimals, but holds 12.5: untouched, the rate goes back as it came.
    [
      'the stats rate x100, not rounded (0.125 is 12.5)',
      [{ communityId: 101, adManagementFeeRate: 0.125 }],
      '东湖花园',
      101,
      '13',
      0.125,
    ],
    ['10 without a rate', STATS, '桂园新村', 103, '10', 0.1],
  ])('opens at %s and saves it back unchanged', async (_name, stats, community, id, shown, sent) => {
    arrange({ stats });
    station.bindCommunity.mockResolvedValue(true);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText(`${stats.length}/4 个`);
    const rate = await openEditor(community);
    expect(rate).toHaveValue(shown);
    expect(screen.getByText(`编辑小区：${community}`)).toBeInTheDocument();
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    await waitFor(() => expect(station.bindCommunity).toHaveBeenCalledWith(101, id, sent, null));
  });

  it('saves the percent as a fraction with no manager, closes and reloads', async () => {
    arrange();
    station.bindCommunity.mockResolvedValue(true);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('2/4 个');
    const rate = await openEditor('桂园新村');
    fireEvent.change(rate, { target: { value: '15' } });
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    expect(await screen.findByText('已更新')).toBeInTheDocument();
    expect(station.bindCommunity).toHaveBeenCalledWith(101, 103, 0.15, null);
    await waitFor(() => expect(drawerOpen()).toBe(false));
    expect(station.fetchCoveredCommunities).toHaveBeenCalledTimes(2);
    expect(station.fetchCommunityStats).toHaveBeenCalledTimes(2);
  });

  it('an empty rate is stopped on the field and nothing is sent', async () => {
    arrange();
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('2/4 个');
    const rate = await openEditor('东湖花园');
    fireEvent.change(rate, { target: { value: '' } });
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    expect(await drawer().findByText('请输入管理费率')).toBeInTheDocument();
    expect(station.bindCommunity).not.toHaveBeenCalled();
  });

  it.each([
    ['the back end message', new ApiError('管理费率须在 0 到 1 之间', 400), '管理费率须在 0 到 1 之间'],
    ['the fallback', new Error(''), '更新失败'],
  ])('a refused save reports %s and keeps the drawer with what was typed', async (_name, failure, text) => {
    arrange();
    const held = deferred<unknown>();
    station.bindCommunity.mockReturnValue(held.promise);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('2/4 个');
    const rate = await openEditor('东湖花园');
    fireEvent.change(rate, { target: { value: '29' } });
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    await waitFor(() => expect(buttonOf(drawerElement(), '保存')).toHaveClass('ant-btn-loading'));
    held.reject(failure);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(station.bindCommunity).toHaveBeenCalledWith(101, 101, 0.29, null);
    expect(drawerOpen()).toBe(true);
    expect(rate).toHaveValue('29');
    expect(station.fetchCoveredCommunities).toHaveBeenCalledTimes(1);
  });

  it('an earlier save closes only its own drawer: one opened since for another community keeps its input and its button', async () => {
    arrange();
    const first = deferred<unknown>();
    station.bindCommunity.mockReturnValueOnce(first.promise).mockResolvedValueOnce(true);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('2/4 个');
    fireEvent.change(await openEditor('东湖花园'), { target: { value: '8' } });
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    await waitFor(() => expect(buttonOf(drawerElement(), '保存')).toHaveClass('ant-btn-loading'));
    fireEvent.click(buttonOf(drawerElement(), '取消'));
    await waitFor(() => expect(drawerOpen()).toBe(false));

    const rate = await openEditor('桂园新村');
    expect(screen.getByText('编辑小区：桂园新村')).toBeInTheDocument();
    expect(buttonOf(drawerElement(), '保存')).not.toHaveClass('ant-btn-loading');
    fireEvent.change(rate, { target: { value: '12' } });
    first.resolve(true);
    expect(await screen.findByText('已更新')).toBeInTheDocument();
    await waitFor(() => expect(station.fetchCoveredCommunities).toHaveBeenCalledTimes(2));
    expect(drawerOpen()).toBe(true);
    expect(rate).toHaveValue('12');
    expect(station.bindCommunity).toHaveBeenCalledTimes(1);
    expect(station.bindCommunity).toHaveBeenCalledWith(101, 101, 0.08, null);

    fireEvent.click(buttonOf(drawerElement(), '保存'));
    await waitFor(() => expect(station.bindCommunity).toHaveBeenLastCalledWith(101, 103, 0.12, null));
    await waitFor(() => expect(drawerOpen()).toBe(false));
  });

  it('a manager found by the search is sent with the rate; the next opening starts without one', async () => {
    arrange();
    station.bindCommunity.mockResolvedValue(true);
    station.searchCommunityUsers.mockResolvedValue([{ userId: 3003, nickName: '王阿姨', phoneNumber: '13912340001' }]);
    renderPage(<CoveredCommunitiesPage />);
    await screen.findByText('2/4 个');
    await openEditor('东湖花园');
    const select = drawerElement().querySelector('.ant-select input') as HTMLInputElement;
    fireEvent.mouseDown(select);
    fireEvent.change(select, { target: { value: '王' } });
    expect(station.searchCommunityUsers).toHaveBeenCalledWith(101, 101, '王');
    fireEvent.click(await screen.findByText('王阿姨（13912340001）'));
    fireEvent.click(buttonOf(drawerElement(), '保存'));
    await waitFor(() => expect(station.bindCommunity).toHaveBeenCalledWith(101, 101, 0.07, 3003));

    await openEditor('东湖花园');
    expect(drawer().queryByText('王阿姨（13912340001）')).not.toBeInTheDocument();
  });
});
