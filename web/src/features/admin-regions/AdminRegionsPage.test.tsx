import { afterEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useParams } from 'react-router';
import { message } from 'antd';
import { backend, held, ok, refuse, type Outcome } from '@/test/backend';
import { renderPage, waitForLoad } from '@/test/pageRender';
import type { AdminRegionRow } from '@/features/admin-regions/api';
import AdminRegionsPage from '@/features/admin-regions/AdminRegionsPage';

const LIST = 'GET /api/v3/admin/region-list';
const CREATE = 'POST /api/v3/admin/region-config/create';
const regions = (items: AdminRegionRow[]): Outcome => ok({ items });

const region = (fields: Partial<AdminRegionRow>): AdminRegionRow => ({
  id: 1,
  name: '城东运营区',
  province: '广东省',
  city: '深圳市',
  communityCount: 12,
  operatorName: '王区域',
  activeOperator: true,
  ...fields,
});

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

afterEach(() => message.destroy());

function Detail() {
  return <p>detail of {useParams().id}</p>;
}

function renderList() {
  renderPage(
    <MemoryRouter initialEntries={['/admin/regions']}>
      <Routes>
        <Route path="/admin/regions" element={<AdminRegionsPage />} />
        <Route path="/admin/regions/:id" element={<Detail />} />
      </Routes>
    </MemoryRouter>,
  );
}

const row = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;
const dialog = () => screen.getByRole('dialog');

describe('AdminRegionsPage', () => {
  it('shows the operator and status by whether the region has an active operator', async () => {
    backend.on(
      LIST,
      regions([
        region({}),
        region({ id: 2, name: '城西', operatorName: undefined, activeOperator: false }),
        region({ id: 3, name: '滨江', operatorName: '刘运营', activeOperator: false }),
        region({ id: 4, name: '南湖', operatorName: '', activeOperator: true }),
      ]),
    );
    renderList();
    await screen.findByText('城东运营区');
    const cells = (name: string) =>
      within(row(name))
        .getAllByRole('cell')
        .map((c) => c.textContent);
    expect(cells('城东运营区')).toEqual(['1', '城东运营区', '广东省', '深圳市', '12', '王区域', '正常', '编辑']);
    expect(cells('城西').slice(5, 7)).toEqual(['未分配', '待分配']);
    expect(cells('滨江').slice(5, 7)).toEqual(['刘运营', '待分配']);
    expect(cells('南湖').slice(5, 7)).toEqual(['-', '正常']);
    expect(within(row('滨江')).getByText('刘运营')).not.toHaveClass('ant-tag-green');
    expect(within(row('滨江')).getByText('待分配')).toHaveClass('ant-tag-orange');
    expect(within(row('南湖')).getByText('-')).toHaveClass('ant-tag-green');
    // While a load runs, the table's spinner covers the rows and takes no clicks.
    await waitForLoad();
    await userEvent.click(within(row('滨江')).getByRole('button', { name: /编辑/ }));
    expect(await screen.findByText('detail of 3')).toBeInTheDocument();
  });

  // A reply without items arrives here as an empty list too (api.test).
  it('an empty list shows the empty text', async () => {
    backend.on(LIST, regions([]));
    renderList();
    expect(await screen.findByText('暂无区域数据')).toBeInTheDocument();
  });

  it('a failed load says why; "刷新" loads again', async () => {
    backend.once(LIST, refuse(403, '需要平台管理员权限'));
    backend.once(LIST, regions([region({})]));
    renderList();
    expect(await screen.findByText('加载区域列表失败: 需要平台管理员权限')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('城东运营区')).toBeInTheDocument();
  });

  it('creates a region from the four required texts and what was filled in, then reloads', async () => {
    backend.on(LIST, regions([]));
    renderList();
    await screen.findByText('暂无区域数据');
    await userEvent.click(screen.getByRole('button', { name: /新建区域/ }));
    await userEvent.click(within(dialog()).getByRole('button', { name: /确\s*定/ }));
    for (const text of ['请输入区域名称', '请输入省份', '请输入城市', '请输入区县']) {
      expect(await within(dialog()).findByText(text)).toBeInTheDocument();
    }
    expect(backend.sent(CREATE)).toHaveLength(0);

    await userEvent.type(within(dialog()).getByPlaceholderText('如：城东运营区'), '城北运营区');
    await userEvent.type(within(dialog()).getByPlaceholderText('如：广东省'), '广东省');
    await userEvent.type(within(dialog()).getByPlaceholderText('如：深圳市'), '深圳市');
    await userEvent.type(within(dialog()).getByPlaceholderText('如：南山区'), '龙华区');
    await userEvent.type(within(dialog()).getByPlaceholderText('输入用户 ID'), '3');
    await userEvent.type(within(dialog()).getByPlaceholderText('如：22.5431'), '22.6');
    await userEvent.clear(within(dialog()).getByPlaceholderText('如：22.5431'));
    const answer = held();
    backend.once(CREATE, answer.later);
    const okButton = within(dialog()).getByRole('button', { name: /确\s*定/ });
    await userEvent.click(okButton);
    await waitFor(() => expect(okButton).toHaveClass('ant-btn-loading'));
    expect(backend.sent(CREATE).map((r) => r.json)).toEqual([
      {
        name: '城北运营区',
        province: '广东省',
        city: '深圳市',
        district: '龙华区',
        operatorUserId: 3,
      },
    ]);
    answer.release(ok({ id: 6 }));
    expect(await screen.findByText('区域创建成功')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(backend.sent(LIST)).toHaveLength(2);

    await userEvent.click(screen.getByRole('button', { name: /新建区域/ }));
    expect(within(dialog()).getByPlaceholderText('如：城东运营区')).toHaveValue('');
  });

  it('a refused create says why and keeps the dialog with what was typed; cancel closes and resets it', async () => {
    backend.on(LIST, regions([]));
    backend.once(CREATE, refuse(404, '用户不存在'));
    renderList();
    await screen.findByText('暂无区域数据');
    await userEvent.click(screen.getByRole('button', { name: /新建区域/ }));
    for (const [placeholder, text] of [
      ['如：城东运营区', '城北运营区'],
      ['如：广东省', '广东省'],
      ['如：深圳市', '深圳市'],
      ['如：南山区', '龙华区'],
      ['输入用户 ID', '999'],
    ]) {
      await userEvent.type(within(dialog()).getByPlaceholderText(placeholder), text);
    }
    await userEvent.click(within(dialog()).getByRole('button', { name: /确\s*定/ }));
    expect(await screen.findByText('创建失败: 用户不存在')).toBeInTheDocument();
    expect(within(dialog()).getByPlaceholderText('如：城东运营区')).toHaveValue('城北运营区');
    expect(backend.sent(LIST)).toHaveLength(1);

    await userEvent.click(within(dialog()).getByRole('button', { name: /取\s*消/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await userEvent.click(screen.getByRole('button', { name: /新建区域/ }));
    expect(within(dialog()).getByPlaceholderText('如：城东运营区')).toHaveValue('');
  });
});
