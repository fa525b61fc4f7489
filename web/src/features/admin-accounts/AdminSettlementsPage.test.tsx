import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { backend, held, ok, refuse } from '@/test/backend';
import { renderPage, waitForLoad } from '@/test/pageRender';
import type { SettlementAuditRow } from '@/features/admin-accounts/api';
import AdminSettlementsPage from '@/features/admin-accounts/AdminSettlementsPage';

const LIST = 'GET /api/v3/admin/settlement-audits';
const DECIDE = 'POST /api/v3/admin/settlement-slips/9001/decision';

const slip = (fields: Partial<SettlementAuditRow>): SettlementAuditRow => ({
  id: 9001,
  settlementNo: 'JS-PENDING',
  supplierName: '鲜丰农场',
  amount: 50000,
  settlementAmount: 49500,
  actualAmount: 49495,
  status: 'pending',
  productName: '生鲜代买',
  createdAt: '2026-11-01 14:00:00',
  ...fields,
});
const ROWS = [
  slip({}),
  slip({ id: 9002, settlementNo: 'JS-PAID', status: 'paid', settlementAmount: undefined, actualAmount: undefined }),
  slip({ id: 9003, settlementNo: 'JS-APPROVED', status: 'approved' }),
];

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

// The queries the list was asked with, in order: the status only when one is chosen.
type Query = { status?: string; page: number };
const asked = () => backend.sent(LIST).map((r) => r.query);
const query = ({ status, page }: Query) => ({ ...(status ? { status } : {}), page: String(page), pageSize: '20' });
const decisions = () => backend.sent(DECIDE).map((r) => r.json);

beforeEach(() => backend.on(LIST, ok({ items: ROWS, total: 26 })));
afterEach(() => message.destroy());

const row = (no: string) => screen.getByText(no).closest('tr') as HTMLElement;
const auditButton = (no: string) => within(row(no)).getByRole('button', { name: '审核' });
const dialog = () => screen.getByRole('dialog');
const okButton = () => within(dialog()).getByRole('button', { name: /确\s*定/ });

const activePage = () => document.querySelector('.ant-pagination-item-active')?.textContent;
/** What the status select shows: the chosen label, or its placeholder. */
const shownFilter = () => screen.getByRole('combobox').closest('.ant-select')?.textContent;

async function renderLoaded() {
  renderPage(<AdminSettlementsPage />);
  await screen.findByText('JS-PENDING');
  await waitForLoad();
}

describe('AdminSettlementsPage', () => {
  it('shows amounts as yuan or "¥--", the status label, and "审核" for pending slips only', async () => {
    await renderLoaded();
    const cells = (no: string) =>
      within(row(no))
        .getAllByRole('cell')
        .map((c) => c.textContent);
    expect(cells('JS-PENDING')).toEqual([
      'JS-PENDING',
      '鲜丰农场',
      '¥500.00',
      '¥495.00',
      '¥494.95',
      '待审核',
      '生鲜代买',
      '2026-11-01 14:00:00',
      '审核',
    ]);
    expect(cells('JS-PAID').slice(2, 6)).toEqual(['¥500.00', '¥--', '¥--', '已打款']);
    expect(within(row('JS-APPROVED')).getByText('已通过')).toHaveClass('ant-tag-green');
    expect(within(row('JS-PAID')).getByText('已打款')).toHaveClass('ant-tag-orange');
    expect(auditButton('JS-PENDING')).toBeEnabled();
    expect(auditButton('JS-PAID')).toBeDisabled();
    expect(auditButton('JS-APPROVED')).toBeDisabled();
  });

  it('a rejection with a note is sent for the row, then "审核完成", the dialog closes and the list reloads', async () => {
    await renderLoaded();
    await userEvent.click(auditButton('JS-PENDING'));
    expect(within(dialog()).getByText('审核决策')).toBeInTheDocument();
    expect(within(dialog()).getByRole('radio', { name: '批准' })).toBeChecked();
    await userEvent.click(within(dialog()).getByRole('radio', { name: '驳回' }));
    await userEvent.type(within(dialog()).getByPlaceholderText('审核备注（可选）'), '金额不符');
    const answer = held();
    backend.once(DECIDE, answer.later);
    const loadsBefore = asked().length;
    await userEvent.click(okButton());
    await waitFor(() => expect(okButton()).toHaveClass('ant-btn-loading'));
    answer.release(ok({}));
    expect(await screen.findByText('审核完成')).toBeInTheDocument();
    expect(decisions()).toEqual([{ status: 'rejected', decisionNote: '金额不符' }]);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(asked().length).toBe(loadsBefore + 1);
  });

  it('a refused decision says why and keeps the dialog with its inputs; the next opening starts afresh', async () => {
    await renderLoaded();
    backend.once(DECIDE, refuse(409, '该结算单已审核'));
    await userEvent.click(auditButton('JS-PENDING'));
    await userEvent.click(within(dialog()).getByRole('radio', { name: '驳回' }));
    await userEvent.type(within(dialog()).getByPlaceholderText('审核备注（可选）'), '重复');
    await userEvent.click(okButton());
    expect(await screen.findByText('操作失败: 该结算单已审核')).toBeInTheDocument();
    expect(within(dialog()).getByRole('radio', { name: '驳回' })).toBeChecked();
    expect(within(dialog()).getByPlaceholderText('审核备注（可选）')).toHaveValue('重复');

    await userEvent.click(within(dialog()).getByRole('button', { name: /取\s*消/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    backend.once(DECIDE, ok({}));
    await userEvent.click(auditButton('JS-PENDING'));
    expect(within(dialog()).getByRole('radio', { name: '批准' })).toBeChecked();
    expect(within(dialog()).getByPlaceholderText('审核备注（可选）')).toHaveValue('');
    await userEvent.click(okButton());
    await waitFor(() => expect(decisions().at(-1)).toEqual({ status: 'approved' }));
  });

  it('choosing a status filter goes back to page 1; a failed load keeps the rows', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('button', { name: '页 2' }));
    await waitFor(() => expect(asked().at(-1)).toEqual(query({ page: 2 })));
    backend.once(LIST, refuse(403, '需要平台管理员权限'));
    await userEvent.click(screen.getByRole('combobox'));
    await userEvent.click(await screen.findByTitle('已驳回'));
    await waitFor(() => expect(asked().at(-1)).toEqual(query({ status: 'rejected', page: 1 })));
    expect(await screen.findByText('加载失败: 需要平台管理员权限')).toBeInTheDocument();
    expect(screen.getByText('JS-PENDING')).toBeInTheDocument();
  });

  it("a double click on the dialog's OK sends one decision", async () => {
    await renderLoaded();
    backend.once(DECIDE, held().later);
    await userEvent.click(auditButton('JS-PENDING'));
    await userEvent.dblClick(okButton());
    expect(decisions()).toHaveLength(1);
  });

  // From page 2, an ask whose answer fails; then the same ask again.
  const asks: [string, () => Promise<void>, Query][] = [
    ['page 1', () => userEvent.click(screen.getByRole('button', { name: '页 1' })), { status: undefined, page: 1 }],
    [
      'the status "已驳回"',
      async () => {
        await userEvent.click(screen.getByRole('combobox'));
        await userEvent.click(await screen.findByTitle('已驳回'));
      },
      { status: 'rejected', page: 1 },
    ],
  ];
  const cases = asks.flatMap(([what, ask, query]) => [
    [what, 'at once', false, ask, query] as const,
    [what, 'after it was held', true, ask, query] as const,
  ]);
  it.each(cases)(
    '%s failing %s leaves the pager and the filter on the rows shown; asking again asks again',
    async (what, when, isHeld, ask, shown) => {
      await renderLoaded();
      backend.once(LIST, ok({ items: [slip({ id: 9021, settlementNo: 'JS-P2' })], total: 26 }));
      await userEvent.click(screen.getByRole('button', { name: '页 2' }));
      await screen.findByText('JS-P2');
      await waitForLoad();

      // A refusal the client does not retry, so that the page hears of it at once.
      const failure = refuse(400, `网络异常（${what}，${when}）`);
      const answer = held();
      backend.once(LIST, isHeld ? answer.later : failure);
      await ask();
      expect(asked().at(-1)).toEqual(query(shown));
      if (isHeld) await act(async () => answer.release(failure));
      expect(await screen.findByText(`加载失败: 网络异常（${what}，${when}）`)).toBeInTheDocument();
      expect(activePage()).toBe('2');
      expect(shownFilter()).toBe('状态');
      expect(screen.getByText('JS-P2')).toBeInTheDocument();

      await waitForLoad();
      const calls = asked().length;
      await ask();
      await waitFor(() => expect(asked()).toHaveLength(calls + 1));
      expect(asked().at(-1)).toEqual(query(shown));
      await screen.findByText('JS-PENDING');
      expect(activePage()).toBe('1');
    },
  );
});
