import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { backend, held, ok, refuse, type Outcome } from '@/test/backend';
import { renderPage, waitForLoad } from '@/test/pageRender';
import type { AdminUserRow } from '@/features/admin-accounts/api';
import AdminUsersPage from '@/features/admin-accounts/AdminUsersPage';

const LIST = 'GET /api/v3/admin/user-list';

const user = (fields: Partial<AdminUserRow>): AdminUserRow => ({
  id: 1,
  phone: '13800000001',
  nickname: '张站长',
  roleKeys: ['station_master'],
  displayStatus: '正常',
  createdAt: '2026-01-01 09:00:00',
  ...fields,
});
const page = (items: AdminUserRow[], total = items.length): Outcome => ok({ items, total });
// The queries the list was asked with, in order: the phone only when one was typed.
const asked = () => backend.sent(LIST).map((r) => r.query);
const query = (phone: string, page: number) => ({
  ...(phone === '' ? {} : { phone }),
  page: String(page),
  limit: '20',
});

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

afterEach(() => message.destroy());

const row = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;
const activePage = () => document.querySelector('.ant-pagination-item-active')?.textContent;

describe('AdminUsersPage', () => {
  it('shows roles, community, status and last login as the table says', async () => {
    backend.on(
      LIST,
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
    expect(asked()).toEqual([query('', 1)]);
  });

  it('shows the empty text for an empty list', async () => {
    backend.on(LIST, page([]));
    renderPage(<AdminUsersPage />);
    expect(await screen.findByText('暂无用户数据')).toBeInTheDocument();
  });

  it('each edit of the search reloads the current page; Enter goes back to page 1; "刷新" loads again', async () => {
    backend.on(LIST, page([user({})], 45));
    renderPage(<AdminUsersPage />);
    await screen.findByText('张站长');
    // While a load runs, the table's spinner covers the pager and takes no clicks.
    await waitForLoad();
    await userEvent.click(screen.getByRole('button', { name: '页 2' }));
    await waitFor(() => expect(asked().at(-1)).toEqual(query('', 2)));
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '13');
    expect(asked().slice(-2)).toEqual([query('1', 2), query('13', 2)]);
    const before = asked().length;
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '{Enter}');
    await waitFor(() => expect(asked().at(-1)).toEqual(query('13', 1)));
    expect(asked().length).toBe(before + 1);
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await waitFor(() => expect(asked().length).toBe(before + 2));
  });

  it('shows the reply to the latest search only, whatever order the replies arrive in', async () => {
    const [first, second, third] = [held(), held(), held()];
    backend.once(LIST, page([user({ nickname: '初始' })]));
    for (const answer of [first, second, third]) backend.once(LIST, answer.later);
    renderPage(<AdminUsersPage />);
    await screen.findByText('初始');
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '139');
    await act(async () => second.release(page([user({ nickname: '13 的结果' })])));
    await act(async () => third.release(page([user({ nickname: '139 的结果' })])));
    // The oldest reply and a late failure of it change nothing.
    await act(async () => first.release(page([user({ nickname: '1 的结果' })])));
    expect(screen.getByText('139 的结果')).toBeInTheDocument();
    expect(screen.queryByText('1 的结果')).not.toBeInTheDocument();
    expect(screen.queryByText('13 的结果')).not.toBeInTheDocument();
    expect(document.querySelector('.ant-spin-spinning')).toBeNull();
  });

  it('a stale failure shows nothing; a failure of the latest keeps the rows and says why', async () => {
    const stale = held();
    backend.once(LIST, page([user({ nickname: '已有' })]));
    backend.once(LIST, stale.later);
    backend.once(LIST, refuse(403, '需要平台管理员权限'));
    renderPage(<AdminUsersPage />);
    await screen.findByText('已有');
    await userEvent.type(screen.getByPlaceholderText('搜索手机号'), '12');
    expect(await screen.findByText('加载用户列表失败: 需要平台管理员权限')).toBeInTheDocument();
    await act(async () => stale.release(refuse(400, '旧的失败')));
    expect(screen.queryByText(/旧的失败/)).not.toBeInTheDocument();
    expect(screen.getByText('已有')).toBeInTheDocument();
  });

  it.each([
    ['at once', false],
    ['after it was held', true],
  ])(
    'a page that fails %s leaves the pager on the page shown; "刷新" loads that one, and asking again asks again',
    async (when, isHeld) => {
      // A refusal the client does not retry, so that the page hears of it at once.
      const failure = refuse(400, `网络异常（${when}）`);
      const answer = held();
      backend.once(LIST, page([user({ nickname: '第一页' })], 45));
      backend.once(LIST, isHeld ? answer.later : failure);
      renderPage(<AdminUsersPage />);
      await screen.findByText('第一页');
      await waitForLoad();
      await userEvent.click(screen.getByRole('button', { name: '页 2' }));
      if (isHeld) {
        expect(activePage()).toBe('2');
        await act(async () => answer.release(failure));
      }
      expect(await screen.findByText(`加载用户列表失败: 网络异常（${when}）`)).toBeInTheDocument();
      expect(activePage()).toBe('1');
      expect(screen.getByText('第一页')).toBeInTheDocument();

      backend.once(LIST, page([user({ nickname: '第一页' })], 45));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await waitFor(() => expect(asked().at(-1)).toEqual(query('', 1)));
      await waitForLoad();
      backend.once(LIST, page([user({ id: 21, nickname: '第二页' })], 45));
      await userEvent.click(screen.getByRole('button', { name: '页 2' }));
      expect(await screen.findByText('第二页')).toBeInTheDocument();
      expect(asked().at(-1)).toEqual(query('', 2));
      expect(activePage()).toBe('2');
      expect(asked()).toHaveLength(4);
    },
  );
});
