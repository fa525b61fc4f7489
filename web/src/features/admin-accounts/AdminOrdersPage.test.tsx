import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { ApiError } from '@/api/client';
import { deferred, renderPage, waitForLoad } from '@/test/pageRender';
import type { AdminOrderRow, PagedRows } from '@/features/admin-accounts/api';

const api = vi.hoisted(() => ({ fetchAdminOrders: vi.fn(), retryOrderSplit: vi.fn() }));
vi.mock('@/features/admin-accounts/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/features/admin-accounts/api')>()),
  ...api,
}));
const { default: AdminOrdersPage } = await import('@/features/admin-accounts/AdminOrdersPage');

const order = (fields: Partial<AdminOrderRow>): AdminOrderRow => ({
  id: 1,
  orderNo: 'QM1',
  title: '鲜牛奶',
  amount: 3650,
  displayStatus: '已支付',
  splitStatus: 'pending',
  unsettledAmount: 0,
  createdAt: '2026-12-01 08:20:00',
  ...fields,
});
const ROWS = [
  order({ id: 1, orderNo: 'QM-FAILED', splitStatus: 'failed', amount: 5, unsettledAmount: 123456 }),
  order({ id: 2, orderNo: 'QM-PENDING', splitStatus: 'pending' }),
  order({ id: 3, orderNo: 'QM-ODD', splitStatus: 'skipped', displayStatus: '已完成' }),
];

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => {
  api.fetchAdminOrders.mockReset().mockResolvedValue({ items: ROWS, total: 45 });
  api.retryOrderSplit.mockReset();
});
afterEach(() => message.destroy());

const row = (orderNo: string) => screen.getByText(orderNo).closest('tr') as HTMLElement;
const retryButton = (orderNo: string) => within(row(orderNo)).getByRole('button', { name: /重试/ });

const activePage = () => document.querySelector('.ant-pagination-item-active')?.textContent;
/** What the select shows: the chosen label, or its placeholder. */
const shownFilter = (index: number) => screen.getAllByRole('combobox')[index].closest('.ant-select')?.textContent;

async function renderLoaded() {
  renderPage(<AdminOrdersPage />);
  await screen.findByText('QM-FAILED');
  await waitForLoad();
}

describe('AdminOrdersPage', () => {
  it('shows fen as yuan, the split label and the unsettled amount only when positive', async () => {
    await renderLoaded();
    const cells = (orderNo: string) =>
      within(row(orderNo))
        .getAllByRole('cell')
        .map((c) => c.textContent);
    expect(cells('QM-FAILED')).toEqual([
      'QM-FAILED',
      '鲜牛奶',
      '¥0.05',
      '已支付',
      '分账失败',
      '¥1234.56',
      '2026-12-01 08:20:00',
      '重试',
    ]);
    expect(cells('QM-PENDING').slice(2, 6)).toEqual(['¥36.50', '已支付', '待分账', '-']);
    expect(within(row('QM-ODD')).getByText('skipped')).not.toHaveClass(
      'ant-tag-red',
      'ant-tag-green',
      'ant-tag-orange',
    );
    expect(within(row('QM-FAILED')).getByText('分账失败')).toHaveClass('ant-tag-red');
    expect(api.fetchAdminOrders).toHaveBeenCalledWith({ status: undefined, splitStatus: undefined, page: 1 });
  });

  it('offers "重试" for a failed split only; a disabled one never asks', async () => {
    await renderLoaded();
    expect(retryButton('QM-FAILED')).toBeEnabled();
    expect(retryButton('QM-PENDING')).toBeDisabled();
    expect(retryButton('QM-ODD')).toBeDisabled();
    await userEvent.click(retryButton('QM-PENDING'), { pointerEventsCheck: 0 });
    expect(screen.queryByText('确认重试分账？')).not.toBeInTheDocument();
    expect(api.retryOrderSplit).not.toHaveBeenCalled();
  });

  it.each([
    ["the reply's message", { message: '已重新发起分账' }, '已重新发起分账'],
    ['the fixed text without one', {}, '重试分账已提交'],
  ])('a confirmed retry shows %s and loads the list again', async (_name, reply, text) => {
    await renderLoaded();
    const answer = deferred<unknown>();
    api.retryOrderSplit.mockReturnValueOnce(answer.promise);
    await userEvent.click(retryButton('QM-FAILED'));
    const ok = await screen.findByRole('button', { name: /确\s*定/ });
    await userEvent.click(ok);
    expect(api.retryOrderSplit).toHaveBeenCalledWith(1);
    const loadsBefore = api.fetchAdminOrders.mock.calls.length;
    // The confirmation waits for the request.
    await waitFor(() => expect(ok).toHaveClass('ant-btn-loading'));
    answer.resolve(reply);
    expect(await screen.findByText(text)).toBeInTheDocument();
    await waitFor(() => expect(api.fetchAdminOrders.mock.calls.length).toBe(loadsBefore + 1));
  });

  it('a refused retry says why and keeps the rows', async () => {
    await renderLoaded();
    api.retryOrderSplit.mockRejectedValueOnce(new ApiError('只有分账失败的订单可以重试', 409));
    const loadsBefore = api.fetchAdminOrders.mock.calls.length;
    await userEvent.click(retryButton('QM-FAILED'));
    await userEvent.click(await screen.findByRole('button', { name: /确\s*定/ }));
    expect(await screen.findByText('重试失败: 只有分账失败的订单可以重试')).toBeInTheDocument();
    expect(api.fetchAdminOrders.mock.calls.length).toBe(loadsBefore);
    expect(screen.getByText('QM-FAILED')).toBeInTheDocument();
  });

  it('choosing or clearing a filter goes back to page 1', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('button', { name: '页 3' }));
    await waitFor(() =>
      expect(api.fetchAdminOrders).toHaveBeenLastCalledWith({ status: undefined, splitStatus: undefined, page: 3 }),
    );
    await userEvent.click(screen.getAllByRole('combobox')[1]);
    await userEvent.click(await screen.findByTitle('失败'));
    await waitFor(() =>
      expect(api.fetchAdminOrders).toHaveBeenLastCalledWith({ status: undefined, splitStatus: 'failed', page: 1 }),
    );
    await waitForLoad();
    await userEvent.click(screen.getByRole('button', { name: '页 2' }));
    await waitFor(() =>
      expect(api.fetchAdminOrders).toHaveBeenLastCalledWith({ status: undefined, splitStatus: 'failed', page: 2 }),
    );
    const clear = document.querySelectorAll('.ant-select-clear')[0] as HTMLElement;
    await userEvent.click(clear);
    await waitFor(() =>
      expect(api.fetchAdminOrders).toHaveBeenLastCalledWith({ status: undefined, splitStatus: undefined, page: 1 }),
    );
  });

  it('a failed load says why and keeps the rows it had', async () => {
    await renderLoaded();
    api.fetchAdminOrders.mockRejectedValueOnce(new ApiError('', 500));
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('加载订单失败: 未知错误')).toBeInTheDocument();
    expect(screen.getByText('QM-FAILED')).toBeInTheDocument();
  });

  // From page 3, an ask whose answer fails; then the same ask again.
  const asks: [string, () => Promise<void>, Parameters<typeof api.fetchAdminOrders>[0]][] = [
    [
      'page 2',
      () => userEvent.click(screen.getByRole('button', { name: '页 2' })),
      { status: undefined, splitStatus: undefined, page: 2 },
    ],
    [
      'the split filter "失败"',
      async () => {
        await userEvent.click(screen.getAllByRole('combobox')[1]);
        await userEvent.click(await screen.findByTitle('失败'));
      },
      { status: undefined, splitStatus: 'failed', page: 1 },
    ],
  ];
  const cases = asks.flatMap(([what, ask, query]) => [
    [what, 'at once', false, ask, query] as const,
    [what, 'after it was held', true, ask, query] as const,
  ]);
  it.each(cases)(
    '%s failing %s leaves the pager and the filters on the rows shown; asking again asks again',
    async (what, when, held, ask, query) => {
      await renderLoaded();
      api.fetchAdminOrders.mockResolvedValueOnce({ items: [order({ id: 41, orderNo: 'QM-P3' })], total: 45 });
      await userEvent.click(screen.getByRole('button', { name: '页 3' }));
      await screen.findByText('QM-P3');
      await waitForLoad();

      const failure = new ApiError(`网络异常（${what}，${when}）`, 503);
      const answer = deferred<PagedRows<AdminOrderRow>>();
      if (held) api.fetchAdminOrders.mockReturnValueOnce(answer.promise);
      else api.fetchAdminOrders.mockRejectedValueOnce(failure);
      await ask();
      expect(api.fetchAdminOrders).toHaveBeenLastCalledWith(query);
      if (held) await act(async () => answer.reject(failure));
      expect(await screen.findByText(`加载订单失败: ${failure.message}`)).toBeInTheDocument();
      expect(activePage()).toBe('3');
      expect([shownFilter(0), shownFilter(1)]).toEqual(['订单状态', '分账状态']);
      expect(screen.getByText('QM-P3')).toBeInTheDocument();

      await waitForLoad();
      const calls = api.fetchAdminOrders.mock.calls.length;
      await ask();
      await waitFor(() => expect(api.fetchAdminOrders).toHaveBeenCalledTimes(calls + 1));
      expect(api.fetchAdminOrders).toHaveBeenLastCalledWith(query);
      await screen.findByText('QM-FAILED');
      expect(activePage()).toBe(String(query.page));
    },
  );
});
