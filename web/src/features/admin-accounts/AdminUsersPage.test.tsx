import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { ApiError } from '@/api/client';
import { deferred, renderPage, waitForLoad } from '@/test/pageRender';
import type { AdminUserRow, PagedRows } from '@/features/admin-accounts/api';

const api = vi.hoisted(() => ({ fetchAdminUsers: vi.fn() }));
vi.mock('@/features/admin-accounts/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/features/admin-accounts/api')>()),
  ...api,
}));
const { default: AdminUsersPage } = await import('@/features/admin-accounts/AdminUsersPage');

const user = (fields: Partial<AdminUserRow>): AdminUserRow => ({
  id: 1,
  phone: '13800000001',
  nickname: '张站长',
  roleKeys: ['station_master'],
  displayStatus: '正常',
  createdAt: '2026-01-01 09:00:00',
  ...fields,
});
const page = (items: AdminUserRow[], total = items.length): PagedRows<AdminUserRow> => ({ items, total });

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => api.fetchAdminUsers.mockReset());
afterEach(() => message.destroy());

const row = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;
const activePage = () => document.querySelector('.ant-pagination-item-active')?.textContent;

describe('AdminUsersPage', () => {
  it('shows roles, community, status and last login as the table says', async () => {
    api.fetchAdminUsers.mockResolvedValue(
      page([
        user({
          id: 1,
          nickname: '甲',
          roleKeys: ['station_master', 'tester'],
          communityName: '东湖花园',
          lastLoginAt: '2026-12-14 08:30:00',
        }),
        user({ id: 2, nickname: '乙', roleKeys: [], displayStatus: '冻结' }),
        user({ id: 3, nickname: '丙', roleKeys: undefined, displayStatus: '' }),
      ]),
    );
    renderPage(<AdminUsersPage />);
    await screen.findByText('甲');
    const cells = (name: string) =>
      within(row(name))
        .getAllByRole('cell')
        .map((c) => c.textContent);
    expect(cells('甲')).toEqual([
      '1',
      '13800000001',
      '甲',
      '站长tester',
      '东湖花园',
      '正常',
      '2026-01-01 09:00:00',
      '2026-12-14 08:30:00',
    ]);
    expect(cells('乙')).toEqual(['2', '13800000001', '乙', '', '未绑定', '冻结', '2026-01-01 09:00:00', '-']);
    expect(cells('丙')[3]).toBe('-');
    expect(within(row('甲')).getByText('站长')).toHaveClass('ant-tag-blue');
    expect(within(row('甲')).getByText('正常')).toHaveClass('ant-tag-green');
    expect(within(row('乙')).getByText('冻结')).toHaveClass('ant-tag-red');
    const emptyStatus = row('丙').querySelector('.ant-tag');
    expect(emptyStatus).toHaveTextContent(/^-$/);
    expect(emptyStatus).toHaveClass('ant-tag-orange');
    expect(api.fetchAdminUsers).toHaveBeenCalledWith({ phone: '', page: 1 });
  });

  it('shows the empty text for an empty list', async () => {
    api.fetchAdminUsers.mockResolvedValue(page([]));
    renderPage(<AdminUsersPage />);
    expect(await screen.findByText('暂无用户数据')).toBeInTheDocument();
  });

  it('each edit of the search reloads the current page; Enter goes back to page 1; "刷新" loads again', async () => {
    api.fetchAdminUsers.mockResolvedValue(page([user({})], 45));
    renderPage(<AdminUsersPage />);
    await screen.findByText('张站长');
    // While a load runs, the table's spinner covers the pager and takes no clicks.
    await waitForLoad();
    await userEvent.click(screen.getByRole('button', { name: '页 2' }));
    await waitFor(() => expect(api.fetchAdminUsers).toHaveBeenLastCalledWith({ phone: '', page: 2 }));
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '13');
    expect(api.fetchAdminUsers.mock.calls.slice(-2)).toEqual([[{ phone: '1', page: 2 }], [{ phone: '13', page: 2 }]]);
    const before = api.fetchAdminUsers.mock.calls.length;
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '{Enter}');
    await waitFor(() => expect(api.fetchAdminUsers).toHaveBeenLastCalledWith({ phone: '13', page: 1 }));
    expect(api.fetchAdminUsers.mock.calls.length).toBe(before + 1);
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await waitFor(() => expect(api.fetchAdminUsers.mock.calls.length).toBe(before + 2));
  });

  it('shows the reply to the latest search only, whatever order the replies arrive in', async () => {
    const first = deferred<PagedRows<AdminUserRow>>();
    const second = deferred<PagedRows<AdminUserRow>>();
    const third = deferred<PagedRows<AdminUserRow>>();
    api.fetchAdminUsers
      .mockResolvedValueOnce(page([user({ nickname: '初始' })]))
      .mockReturnValueOnce(first.promise)
      .mockReturnValueOnce(second.promise)
      .mockReturnValueOnce(third.promise);
    renderPage(<AdminUsersPage />);
    await screen.findByText('初始');
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '139');
    await act(async () => second.resolve(page([user({ nickname: '13 的结果' })])));
    await act(async () => third.resolve(page([user({ nickname: '139 的结果' })])));
    // The oldest reply and a late failure of it change nothing.
    await act(async () => first.resolve(page([user({ nickname: '1 的结果' })])));
    expect(screen.getByText('139 的结果')).toBeInTheDocument();
    expect(screen.queryByText('1 的结果')).not.toBeInTheDocument();
    expect(screen.queryByText('13 的结果')).not.toBeInTheDocument();
    expect(document.querySelector('.ant-spin-spinning')).toBeNull();
  });

  it('a stale failure shows nothing; a failure of the latest keeps the rows and says why', async () => {
    const stale = deferred<PagedRows<AdminUserRow>>();
    api.fetchAdminUsers
      .mockResolvedValueOnce(page([user({ nickname: '已有' })]))
      .mockReturnValueOnce(stale.promise)
      .mockRejectedValueOnce(new ApiError('需要平台管理员权限', 403));
    renderPage(<AdminUsersPage />);
    await screen.findByText('已有');
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '12');
    expect(await screen.findByText('加载用户列表失败: 需要平台管理员权限')).toBeInTheDocument();
    await act(async () => stale.reject(new ApiError('旧的失败', 500)));
    expect(screen.queryByText(/旧的失败/)).not.toBeInTheDocument();
    expect(screen.getByText('已有')).toBeInTheDocument();
  });

  it.each([
    ['at once', false],
    ['after it was held', true],
  ])(
    'a page that fails %s leaves the pager on the page shown; "刷新" loads that one, and asking again asks again',
    async (when, held) => {
      const failure = new ApiError(`网络异常（${when}）`, 503);
      const answer = deferred<PagedRows<AdminUserRow>>();
      api.fetchAdminUsers.mockResolvedValueOnce(page([user({ nickname: '第一页' })], 45));
      if (held) api.fetchAdminUsers.mockReturnValueOnce(answer.promise);
      else api.fetchAdminUsers.mockRejectedValueOnce(failure);
      renderPage(<AdminUsersPage />);
      await screen.findByText('第一页');
      await waitForLoad();
      await userEvent.click(screen.getByRole('button', { name: '页 2' }));
      if (held) {
        expect(activePage()).toBe('2');
        await act(async () => answer.reject(failure));
      }
      expect(await screen.findByText(`加载用户列表失败: ${failure.message}`)).toBeInTheDocument();
      expect(activePage()).toBe('1');
      expect(screen.getByText('第一页')).toBeInTheDocument();

      api.fetchAdminUsers.mockResolvedValueOnce(page([user({ nickname: '第一页' })], 45));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await waitFor(() => expect(api.fetchAdminUsers).toHaveBeenLastCalledWith({ phone: '', page: 1 }));
      await waitForLoad();
      api.fetchAdminUsers.mockResolvedValueOnce(page([user({ id: 21, nickname: '第二页' })], 45));
      await userEvent.click(screen.getByRole('button', { name: '页 2' }));
      expect(await screen.findByText('第二页')).toBeInTheDocument();
      expect(api.fetchAdminUsers).toHaveBeenLastCalledWith({ phone: '', page: 2 });
      expect(activePage()).toBe('2');
      expect(api.fetchAdminUsers).toHaveBeenCalledTimes(4);
    },
  );
});
