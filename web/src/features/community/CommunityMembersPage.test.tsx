import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { waitForLoad, renderPage } from '@/test/pageRender';

const api = vi.hoisted(() => ({ fetchCommunityMembers: vi.fn(), removeCommunityMember: vi.fn() }));
vi.mock('@/features/community/api', () => api);

const { ApiError } = await import('@/api/client');
const { default: CommunityMembersPage } = await import('@/features/community/CommunityMembersPage');
const { buttonOf, cellsOf, rowOf } = await import('@/features/community/testUtils');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };
const JOINED = '2026-03-04T05:06:07Z';

const MEMBERS = [
  { id: 1, nickname: '李社区', phone: '13800000002', role: 'manager', status: 'active', joinedAt: JOINED },
  { id: 2, nickname: '王阿姨', phone: '13912340001', role: 'member', status: 'active', joinedAt: JOINED },
  { id: 3, nickname: '孙大爷', phone: '13912340005', role: 'member', status: 'banned', joinedAt: JOINED },
  { id: 4, nickname: '郑阳', phone: '13912340008', role: 'member', status: 'left', joinedAt: JOINED },
  { id: 5, nickname: '钱多多', phone: '13912340006', role: 'member', status: 'frozen', joinedAt: JOINED },
];

function arrange(list: unknown[] = MEMBERS, total = 45) {
  api.fetchCommunityMembers.mockResolvedValue({ list, total });
}

const buttonsOf = (row: HTMLElement) => [...row.querySelectorAll('button')].map((b) => b.textContent);
const dialogText = () => (document.querySelector('.ant-modal') as HTMLElement | null)?.textContent ?? null;
const dialogButton = (text: string) =>
  buttonOf(document.querySelector('.ant-modal') as HTMLElement, text) as HTMLButtonElement;
const goToPage = (n: number) => fireEvent.click(screen.getByTitle(String(n)).querySelector('a') as HTMLElement);
const searchBox = () => screen.getByPlaceholderText('按昵称/手机号搜索');
const activePage = () => document.querySelector('.ant-pagination-item-active')?.textContent;
const shownPageSize = () => document.querySelector('.ant-pagination-options .ant-select')?.textContent;

beforeEach(() => vi.resetAllMocks());
afterEach(() => message.destroy());

describe('members: the table', T, () => {
  it('shows each member with status, manager tag and the actions their status allows', async () => {
    arrange();
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    expect(api.fetchCommunityMembers).toHaveBeenCalledWith({ page: 1, pageSize: 20, keyword: '' });
    expect(screen.getByText('共 45 名成员')).toBeInTheDocument();
    expect(cellsOf(rowOf('李社区')).slice(1, 5)).toEqual(['李社区管理员', '13800000002', '2026-03-04', '正常']);
    expect(cellsOf(rowOf('郑阳'))[4]).toBe('已退出');
    expect(cellsOf(rowOf('钱多多'))[4]).toBe('frozen');
    for (const [name, buttons] of [
      ['李社区', ['查看详情']],
      ['王阿姨', ['查看详情', '移出社区']],
      ['孙大爷', ['查看详情']],
      ['郑阳', ['查看详情']],
      ['钱多多', ['查看详情']],
    ] as const) {
      expect(buttonsOf(rowOf(name)), name).toEqual(buttons);
    }
  });

  it.each([
    ['a manager', '李社区', ['昵称：李社区', '手机号：13800000002', '角色：管理员', '状态：正常']],
    ['a member who left', '郑阳', ['角色：成员', '状态：已退出']],
    ['a status outside the three', '钱多多', ['状态：已退出']],
    ['a banned member', '孙大爷', ['状态：已封禁']],
  ])('the detail dialog of %s', async (_name, nickname, lines) => {
    arrange();
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    fireEvent.click(buttonOf(rowOf(nickname), '查看详情') as HTMLButtonElement);
    await waitFor(() => expect(dialogText()).toContain('成员详情'));
    for (const line of lines) expect(dialogText()).toContain(line);
    expect(dialogText()).toContain('入驻时间：2026-03-04 13:06:07');
    fireEvent.click(dialogButton('关闭'));
    await waitFor(() => expect(document.querySelector('.ant-modal')).toBeNull());
  });

  it("a resident's nickname is text, never markup", async () => {
    arrange([{ ...MEMBERS[1], nickname: '<b>王</b><img src=x onerror="window.hacked=1">' }]);
    renderPage(<CommunityMembersPage />);
    expect(await screen.findByText('<b>王</b><img src=x onerror="window.hacked=1">')).toBeInTheDocument();
    expect(document.querySelector('img[src="x"], td b')).toBeNull();
  });
});

describe('members: search and paging', T, () => {
  it('searching with 138 asks page 1 with that keyword; clearing the box applies nothing until the next search', async () => {
    arrange();
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    goToPage(2);
    await waitFor(() =>
      expect(api.fetchCommunityMembers).toHaveBeenLastCalledWith({ page: 2, pageSize: 20, keyword: '' }),
    );

    fireEvent.change(searchBox(), { target: { value: '138' } });
    fireEvent.keyDown(searchBox(), { key: 'Enter', code: 'Enter', keyCode: 13 });
    await waitFor(() =>
      expect(api.fetchCommunityMembers).toHaveBeenLastCalledWith({ page: 1, pageSize: 20, keyword: '138' }),
    );
    const calls = api.fetchCommunityMembers.mock.calls.length;

    fireEvent.click(document.querySelector('.ant-input-clear-icon') as HTMLElement);
    expect(searchBox()).toHaveValue('');
    expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(calls);
    fireEvent.click(buttonOf(document.body, '搜索') as HTMLButtonElement);
    await waitFor(() =>
      expect(api.fetchCommunityMembers).toHaveBeenLastCalledWith({ page: 1, pageSize: 20, keyword: '' }),
    );
  });

  it('a reply to an earlier page that arrives last is not shown', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    api.fetchCommunityMembers
      .mockResolvedValueOnce({ list: MEMBERS, total: 45 })
      .mockReturnValueOnce(first.promise)
      .mockReturnValueOnce(second.promise);
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    goToPage(2);
    await waitFor(() => expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(2));
    goToPage(3);
    await waitFor(() => expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(3));
    second.resolve({ list: [{ ...MEMBERS[1], id: 41, nickname: '第三页' }], total: 45 });
    expect(await screen.findByText('第三页')).toBeInTheDocument();
    first.resolve({ list: [{ ...MEMBERS[1], id: 21, nickname: '第二页' }], total: 45 });
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText('第二页')).not.toBeInTheDocument();
    expect(screen.getByText('第三页')).toBeInTheDocument();
  });

  it.each([
    ['the back end message', new ApiError('服务繁忙', 503), '服务繁忙'],
    ['the fallback', new Error(''), '加载成员列表失败'],
  ])('a failed load reports %s and keeps the rows shown', async (_name, failure, text) => {
    api.fetchCommunityMembers.mockResolvedValueOnce({ list: MEMBERS, total: 45 }).mockRejectedValueOnce(failure);
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    goToPage(2);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText('王阿姨')).toBeInTheDocument();
  });
});

describe('members: the pager shows the page of the rows on screen', T, () => {
  it.each([
    ['at once', false],
    ['after it was held', true],
  ])('page 2 failing %s leaves the pager on 1 over page 1; clicking 2 again asks again', async (when, held) => {
    const failure = new ApiError(`服务繁忙（${when}）`, 503);
    const answer = deferred<unknown>();
    api.fetchCommunityMembers.mockResolvedValueOnce({ list: MEMBERS, total: 45 });
    if (held) api.fetchCommunityMembers.mockReturnValueOnce(answer.promise);
    else api.fetchCommunityMembers.mockRejectedValueOnce(failure);
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    await waitForLoad();
    goToPage(2);
    if (held) {
      await waitFor(() => expect(activePage()).toBe('2'));
      answer.reject(failure);
    }
    expect(await screen.findByText(failure.message)).toBeInTheDocument();
    await waitFor(() => expect(activePage()).toBe('1'));
    expect(screen.getByText('王阿姨')).toBeInTheDocument();

    await waitForLoad();
    api.fetchCommunityMembers.mockResolvedValueOnce({
      list: [{ ...MEMBERS[1], id: 21, nickname: '第二页' }],
      total: 45,
    });
    goToPage(2);
    expect(await screen.findByText('第二页')).toBeInTheDocument();
    expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(3);
    expect(api.fetchCommunityMembers).toHaveBeenLastCalledWith({ page: 2, pageSize: 20, keyword: '' });
    expect(activePage()).toBe('2');
  });

  it('a page size whose load fails is not shown; a removal then reloads the page shown', async () => {
    arrange();
    api.fetchCommunityMembers
      .mockResolvedValueOnce({ list: MEMBERS, total: 45 })
      .mockRejectedValueOnce(new ApiError('服务繁忙', 503));
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    await waitForLoad();
    expect(shownPageSize()).toBe('20 条/页');
    fireEvent.mouseDown(document.querySelector('.ant-pagination-options .ant-select') as HTMLElement);
    fireEvent.click(await screen.findByTitle('50 条/页'));
    await waitFor(() =>
      expect(api.fetchCommunityMembers).toHaveBeenLastCalledWith({ page: 1, pageSize: 50, keyword: '' }),
    );
    expect(await screen.findByText('服务繁忙')).toBeInTheDocument();
    await waitFor(() => expect(shownPageSize()).toBe('20 条/页'));

    api.removeCommunityMember.mockResolvedValue(true);
    fireEvent.click(buttonOf(rowOf('王阿姨'), '移出社区') as HTMLButtonElement);
    await waitFor(() => expect(dialogText()).toContain('移出社区'));
    fireEvent.click(dialogButton('确定移出'));
    await waitFor(() => expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(3));
    expect(api.fetchCommunityMembers).toHaveBeenLastCalledWith({ page: 1, pageSize: 20, keyword: '' });
  });
});

describe('members: removal', T, () => {
  it('asks, waits for the removal with the dialog open, then reports and reloads', async () => {
    arrange();
    const held = deferred<unknown>();
    api.removeCommunityMember.mockReturnValue(held.promise);
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    fireEvent.click(buttonOf(rowOf('王阿姨'), '移出社区') as HTMLButtonElement);
    await waitFor(() => expect(dialogText()).toContain('确定要将「王阿姨」移出社区吗？此操作不可撤销。'));
    expect(dialogButton('确定移出')).toHaveClass('ant-btn-dangerous');
    expect(dialogButton('取消')).toBeInTheDocument();

    fireEvent.click(dialogButton('确定移出'));
    await waitFor(() => expect(api.removeCommunityMember).toHaveBeenCalledWith(2));
    expect(document.querySelector('.ant-modal')).not.toBeNull();
    held.resolve(true);
    expect(await screen.findByText('已将 王阿姨 移出社区')).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('.ant-modal')).toBeNull());
    expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the back end message', new ApiError('该成员已不在社区', 409), '该成员已不在社区'],
    ['the fallback', new Error(''), '操作失败'],
  ])('a refused removal reports %s, closes the dialog and does not reload', async (_name, failure, text) => {
    arrange();
    api.removeCommunityMember.mockRejectedValue(failure);
    renderPage(<CommunityMembersPage />);
    await screen.findByText('王阿姨');
    fireEvent.click(buttonOf(rowOf('王阿姨'), '移出社区') as HTMLButtonElement);
    await waitFor(() => expect(dialogText()).toContain('移出社区'));
    fireEvent.click(dialogButton('确定移出'));
    expect(await screen.findByText(text)).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('.ant-modal')).toBeNull());
    expect(api.fetchCommunityMembers).toHaveBeenCalledTimes(1);
  });
});
