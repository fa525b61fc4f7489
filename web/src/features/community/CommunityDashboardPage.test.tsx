import { beforeEach, describe, expect, it, vi } from 'vitest';
import { screen } from '@testing-library/react';
import { renderPage } from '@/test/pageRender';

const api = vi.hoisted(() => ({ fetchCommunityDashboard: vi.fn() }));
vi.mock('@/features/community/api', () => api);

const { ApiError } = await import('@/api/client');
const { default: CommunityDashboardPage } = await import('@/features/community/CommunityDashboardPage');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };

const member = (i: number, extra = {}) => ({
  id: 5000 + i,
  nickname: `居民${i}`,
  phone: `1391234${String(i).padStart(4, '0')}`,
  role: 'member',
  status: 'active',
  joinedAt: '2026-03-04T05:06:07Z',
  ...extra,
});

const DASHBOARD = {
  community: {
    id: 101,
    name: '东湖花园',
    memberCount: 23,
    servicePointCount: 3,
    createdAt: '2024-01-01 16:30:00',
    description: '',
  },
  recentMembers: Array.from({ length: 12 }, (_, i) =>
    member(i + 1, i === 0 ? { role: 'manager', nickname: '李社区' } : {}),
  ),
  pendingReviewCount: 1,
};

const statisticText = (title: string) => (screen.getByText(title).closest('.ant-statistic') as HTMLElement).textContent;
const pendingValue = () =>
  document.querySelector('[data-testid="pending-reviews"] .ant-statistic-content') as HTMLElement;

beforeEach(() => vi.resetAllMocks());

describe('community dashboard', T, () => {
  it('shows a skeleton while loading, then the figures, ten recent members and the details', async () => {
    const held = deferred<unknown>();
    api.fetchCommunityDashboard.mockReturnValue(held.promise);
    renderPage(<CommunityDashboardPage />);
    expect(document.querySelector('.ant-skeleton-active')).not.toBeNull();
    held.resolve(DASHBOARD);

    expect(await screen.findByText('社区仪表盘')).toBeInTheDocument();
    expect(statisticText('成员数')).toBe('成员数23');
    expect(statisticText('服务点数')).toBe('服务点数3');
    const recent = screen.getByRole('list', { name: '最近入驻成员' });
    expect(recent.querySelectorAll('li')).toHaveLength(10);
    expect(screen.queryByText('居民11')).not.toBeInTheDocument();
    const manager = screen.getByText('李社区').closest('li') as HTMLElement;
    expect(manager.textContent).toContain('管理员');
    expect(manager.textContent).toContain('入驻时间：2026-03-04');
    expect((screen.getByText('居民2').closest('li') as HTMLElement).textContent).not.toContain('管理员');
    expect(screen.getByText('2024-01-02')).toBeInTheDocument();
    expect(screen.getByText('暂无简介')).toBeInTheDocument();
  });

  it.each([
    [0, ''],
    // The theme's warning colour; the browser tier reads it as rgb(250, 173, 20).
    [1, 'var(--ant-color-warning)'],
  ])('%i reviews waiting are shown in colour "%s"', async (count, color) => {
    api.fetchCommunityDashboard.mockResolvedValue({ ...DASHBOARD, pendingReviewCount: count });
    renderPage(<CommunityDashboardPage />);
    await screen.findByText('社区仪表盘');
    expect(pendingValue().style.color).toBe(color);
    expect(pendingValue().textContent).toBe(String(count));
  });

  it('an all-digit community name is shown as written, not grouped as a number', async () => {
    api.fetchCommunityDashboard.mockResolvedValue({
      ...DASHBOARD,
      community: { ...DASHBOARD.community, name: '2024' },
    });
    renderPage(<CommunityDashboardPage />);
    await screen.findByText('社区仪表盘');
    const name = screen
      .getByText('小区名称', { selector: '.ant-statistic-title' })
      .closest('.ant-statistic') as HTMLElement;
    expect(name.textContent).toBe('小区名称2024');
  });

  it('says "暂无新成员" without recent members', async () => {
    api.fetchCommunityDashboard.mockResolvedValue({ ...DASHBOARD, recentMembers: [] });
    renderPage(<CommunityDashboardPage />);
    expect(await screen.findByText('暂无新成员')).toBeInTheDocument();
  });

  it.each([
    [
      'an unresolved community',
      new Error('无法获取社区管理员关联的社区 ID，请确认账号已绑定社区'),
      '无法获取社区管理员关联的社区 ID，请确认账号已绑定社区',
    ],
    ['a refused request', new ApiError('当前账号不是社区管理员', 403), '当前账号不是社区管理员'],
    ['a failure without a message', new ApiError('', -1), '加载失败'],
  ])("%s is the empty state's text in place of the content", async (_name, failure, text) => {
    api.fetchCommunityDashboard.mockRejectedValue(failure);
    renderPage(<CommunityDashboardPage />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText('社区仪表盘')).not.toBeInTheDocument();
  });

  it("a resident's nickname is text, never markup", async () => {
    api.fetchCommunityDashboard.mockResolvedValue({
      ...DASHBOARD,
      recentMembers: [member(1, { nickname: '<img src=x onerror="window.hacked=1">' })],
    });
    renderPage(<CommunityDashboardPage />);
    expect(await screen.findByText('<img src=x onerror="window.hacked=1">')).toBeInTheDocument();
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});
