import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { renderPage } from '@/test/pageRender';

const api = vi.hoisted(() => ({ fetchCommunity: vi.fn(), updateCommunity: vi.fn() }));
vi.mock('@/features/community/api', () => api);

const { ApiError } = await import('@/api/client');
const { default: CommunitySettingsPage } = await import('@/features/community/CommunitySettingsPage');
const { buttonOf } = await import('@/features/community/testUtils');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };
const COMMUNITY = {
  id: 101,
  name: '东湖花园',
  description: '始建于 2008 年',
  memberCount: 23,
  servicePointCount: 3,
  createdAt: '2025-01-10T02:00:00Z',
};

const nameBox = () => screen.getByPlaceholderText('请输入社区名称');
const descriptionBox = () => screen.getByPlaceholderText('请输入社区简介');
const saveButton = () => buttonOf(document.body, '保存修改') as HTMLButtonElement;
const overview = () =>
  (screen.queryByText('社区信息概览')?.closest('.ant-card') as HTMLElement | null)?.textContent ?? null;

beforeEach(() => vi.resetAllMocks());
afterEach(() => message.destroy());

describe('community settings', T, () => {
  it('shows a skeleton while loading, then the form and the overview', async () => {
    const held = deferred<unknown>();
    api.fetchCommunity.mockReturnValue(held.promise);
    renderPage(<CommunitySettingsPage />);
    expect(document.querySelector('.ant-skeleton-active')).not.toBeNull();
    held.resolve({ ...COMMUNITY, description: undefined });
    expect(await screen.findByDisplayValue('东湖花园')).toBe(nameBox());
    expect(descriptionBox()).toHaveValue('');
    expect(descriptionBox()).toHaveAttribute('maxlength', '500');
    const text = overview();
    for (const line of ['社区 ID：101', '成员数：23', '服务点数：3', '创建时间：2025-01-10']) {
      expect(text).toContain(line);
    }
  });

  it('a save sends the name and the description and reports, without a reload', async () => {
    api.fetchCommunity.mockResolvedValue(COMMUNITY);
    api.updateCommunity.mockResolvedValue(true);
    renderPage(<CommunitySettingsPage />);
    await screen.findByDisplayValue('东湖花园');
    fireEvent.change(nameBox(), { target: { value: '东湖花园二期' } });
    fireEvent.change(descriptionBox(), { target: { value: '新简介' } });
    fireEvent.click(saveButton());
    expect(await screen.findByText('社区信息已更新')).toBeInTheDocument();
    expect(api.updateCommunity).toHaveBeenCalledWith({ name: '东湖花园二期', description: '新简介' });
    expect(api.fetchCommunity).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['empty', ''],
    ['blank', '   '],
  ])('an %s name is stopped by the form and nothing is sent', async (_name, value) => {
    api.fetchCommunity.mockResolvedValue(COMMUNITY);
    renderPage(<CommunitySettingsPage />);
    await screen.findByDisplayValue('东湖花园');
    fireEvent.change(nameBox(), { target: { value } });
    fireEvent.click(saveButton());
    expect(await screen.findByText('请输入社区名称', { selector: '.ant-form-item-explain *' })).toBeInTheDocument();
    expect(api.updateCommunity).not.toHaveBeenCalled();
  });

  it('a refused save shows the back end message and keeps what was typed', async () => {
    api.fetchCommunity.mockResolvedValue(COMMUNITY);
    api.updateCommunity.mockRejectedValue(new ApiError('社区名称不能为空', 400));
    renderPage(<CommunitySettingsPage />);
    await screen.findByDisplayValue('东湖花园');
    fireEvent.change(descriptionBox(), { target: { value: '写了一半的简介' } });
    fireEvent.click(saveButton());
    expect(await screen.findByText('社区名称不能为空')).toBeInTheDocument();
    await waitFor(() => expect(saveButton()).not.toHaveClass('ant-btn-loading'));
    expect(descriptionBox()).toHaveValue('写了一半的简介');
  });

  it.each([
    ['the back end message', new ApiError('当前账号不是社区管理员', 403), '当前账号不是社区管理员'],
    ['the fallback', new Error(''), '加载社区信息失败'],
  ])('a failed load reports %s and leaves an empty form without the overview', async (_name, failure, text) => {
    api.fetchCommunity.mockRejectedValue(failure);
    renderPage(<CommunitySettingsPage />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(nameBox()).toHaveValue('');
    expect(overview()).toBeNull();
  });
});
