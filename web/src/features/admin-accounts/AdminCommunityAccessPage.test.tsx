import { afterEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { backend, ok, refuse } from '@/test/backend';
import { renderPage } from '@/test/pageRender';
import type { CommunityAccessRow } from '@/features/admin-accounts/api';
import AdminCommunityAccessPage from '@/features/admin-accounts/AdminCommunityAccessPage';

const LIST = 'GET /api/v3/admin/community-access';
const communities = (...rows: CommunityAccessRow[]) => ok({ communities: rows });

const community = (fields: Partial<CommunityAccessRow>): CommunityAccessRow => ({
  id: 1,
  name: '东湖花园',
  province: '湖北省',
  city: '武汉市',
  district: '武昌区',
  accessMode: 'grid',
  accessStatus: 'active',
  memberCount: 820,
  ...fields,
});

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

afterEach(() => message.destroy());

describe('AdminCommunityAccessPage', () => {
  it('labels the access mode and status, coloured by status', async () => {
    backend.on(
      LIST,
      communities(
        community({}),
        community({ id: 2, name: '翠竹苑', accessMode: 'beta', accessStatus: 'inactive' }),
        community({ id: 3, name: '老城新村', accessMode: 'manual', accessStatus: 'archived' }),
      ),
    );
    renderPage(<AdminCommunityAccessPage />);
    const row = async (name: string) => (await screen.findByText(name)).closest('tr') as HTMLElement;
    const cells = async (name: string) =>
      within(await row(name))
        .getAllByRole('cell')
        .map((c) => c.textContent);
    expect(await cells('东湖花园')).toEqual([
      '1',
      '东湖花园',
      '湖北省',
      '武汉市',
      '武昌区',
      '格子模式',
      '已启用',
      '820',
    ]);
    expect((await cells('翠竹苑')).slice(5, 7)).toEqual(['未知', '未启用']);
    expect(within(await row('东湖花园')).getByText('已启用')).toHaveClass('ant-tag-green');
    expect(within(await row('翠竹苑')).getByText('未启用')).toHaveClass('ant-tag-red');
    expect(within(await row('老城新村')).getByText('已归档')).toHaveClass('ant-tag-orange');
  });

  it('shows the empty text; "刷新" loads again and a failure keeps the rows', async () => {
    // A refusal the client does not retry.
    for (const answer of [communities(), communities(community({})), refuse(400, '服务繁忙')])
      backend.once(LIST, answer);
    renderPage(<AdminCommunityAccessPage />);
    expect(await screen.findByText('暂无小区接入数据')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('东湖花园')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('加载失败: 服务繁忙')).toBeInTheDocument();
    await waitFor(() => expect(backend.sent(LIST)).toHaveLength(3));
    expect(screen.getByText('东湖花园')).toBeInTheDocument();
  });
});
