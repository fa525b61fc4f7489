import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { ApiError } from '@/api/client';
import { deferred, renderPage } from '@/test/pageRender';
import type { AnnualFeeOrderRow, PendingProfitSharingStation } from '@/features/admin-accounts/api';

const api = vi.hoisted(() => ({
  fetchAnnualFeeOrders: vi.fn(),
  fetchPendingProfitSharingStations: vi.fn(),
  exportFinanceCsv: vi.fn(),
}));
const download = vi.hoisted(() => ({ offerDownload: vi.fn() }));
vi.mock('@/features/admin-accounts/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/features/admin-accounts/api')>()),
  ...api,
}));
vi.mock('@/features/admin-accounts/download', () => download);
const { default: AdminFinanceDashboardPage } = await import('@/features/admin-accounts/AdminFinanceDashboardPage');

const ANNUAL: AnnualFeeOrderRow[] = [
  {
    id: 1,
    orderNo: 'NF-1',
    regionNameSnapshot: '城东运营区',
    stationId: 101,
    annualFeeAmount: 980000,
    status: 'active',
    purchasedAt: '2026-01-05 10:00:00',
    expiresAt: '2027-01-05 10:00:00',
  },
  {
    id: 2,
    orderNo: 'NF-2',
    regionNameSnapshot: '南湖运营区',
    stationId: 105,
    status: 'renewing',
    purchasedAt: '2026-09-19 16:20:00',
    expiresAt: '2027-09-19 16:20:00',
  },
];
const station = (id: number, pendingDays: number, relationType = 'SubMch'): PendingProfitSharingStation => ({
  id,
  stationName: `站点${id}`,
  contactName: '张站长',
  wechatSubMchId: `19000001${id}`,
  relationType,
  pendingDays,
  onboardingActivatedAt: '2026-12-12 09:00:00',
});

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => {
  api.fetchAnnualFeeOrders.mockReset().mockResolvedValue(ANNUAL);
  api.fetchPendingProfitSharingStations.mockReset().mockResolvedValue([station(1, 7), station(2, 8, 'Mixed')]);
  api.exportFinanceCsv.mockReset();
  download.offerDownload.mockReset();
});
afterEach(() => message.destroy());

async function renderLoaded() {
  renderPage(<AdminFinanceDashboardPage />);
  await screen.findByText('NF-1');
}

/** Types a range into the first range picker on the page. */
async function chooseRange(start: string, end: string) {
  const [from, to] = screen.getAllByPlaceholderText(/开始日期|结束日期/);
  await userEvent.click(from);
  await userEvent.type(from, `${start}{Enter}`);
  await userEvent.type(to, `${end}{Enter}`);
}

describe('AdminFinanceDashboardPage', () => {
  it('shows the annual-fee orders and, on its tab, the stations waiting with their days coloured', async () => {
    api.fetchPendingProfitSharingStations.mockResolvedValue([
      station(1, 7),
      station(2, 8, 'Mixed'),
      { ...station(3, 0), pendingDays: undefined },
    ]);
    await renderLoaded();
    const cells = (text: string) =>
      within(screen.getByText(text).closest('tr') as HTMLElement)
        .getAllByRole('cell')
        .map((c) => c.textContent);
    expect(cells('NF-1')).toEqual([
      'NF-1',
      '城东运营区',
      '101',
      '¥9800.00',
      '生效中',
      '2026-01-05 10:00:00',
      '2027-01-05 10:00:00',
    ]);
    expect(cells('NF-2').slice(3, 5)).toEqual(['¥--', 'renewing']);
    await userEvent.click(screen.getByRole('tab', { name: '待分账站点' }));
    expect(cells('站点1')).toEqual(['1', '站点1', '张站长', '190000011', '子商户模式', '7 天', '2026-12-12 09:00:00']);
    expect(screen.getByText('7 天')).toHaveClass('ant-tag-orange');
    expect(screen.getByText('8 天')).toHaveClass('ant-tag-red');
    expect(cells('站点2')[4]).toBe('Mixed');
    // Days the answer did not give are not "undefined 天".
    expect(cells('站点3')[5]).toBe('-');
  });

  it('a new range reloads both lists with its days; clearing it reloads both without dates', async () => {
    await renderLoaded();
    expect(api.fetchAnnualFeeOrders).toHaveBeenCalledWith({});
    expect(api.fetchPendingProfitSharingStations).toHaveBeenCalledTimes(1);
    await chooseRange('2026-03-01', '2026-09-30');
    await waitFor(() =>
      expect(api.fetchAnnualFeeOrders).toHaveBeenLastCalledWith({ startDate: '2026-03-01', endDate: '2026-09-30' }),
    );
    expect(api.fetchPendingProfitSharingStations).toHaveBeenCalledTimes(2);
    await userEvent.click(document.querySelector('.ant-picker-clear') as HTMLElement);
    await waitFor(() => expect(api.fetchAnnualFeeOrders).toHaveBeenLastCalledWith({}));
    expect(api.fetchPendingProfitSharingStations).toHaveBeenCalledTimes(3);
  });

  it('each "刷新" reloads its own list; load failures say which list failed', async () => {
    await renderLoaded();
    api.fetchAnnualFeeOrders.mockRejectedValueOnce(new ApiError('需要平台管理员权限', 403));
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('加载年费订单失败: 需要平台管理员权限')).toBeInTheDocument();
    expect(screen.getByText('NF-1')).toBeInTheDocument();
    expect(api.fetchPendingProfitSharingStations).toHaveBeenCalledTimes(1);

    await userEvent.click(screen.getByRole('tab', { name: '待分账站点' }));
    api.fetchPendingProfitSharingStations.mockRejectedValueOnce(new ApiError('', 500));
    const panel = screen.getByRole('tabpanel', { name: '待分账站点' });
    await userEvent.click(within(panel).getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('加载待分账站点失败: 未知错误')).toBeInTheDocument();
    expect(api.fetchAnnualFeeOrders).toHaveBeenCalledTimes(2);
  });

  it('exports the chosen type over the shared range and offers the bytes as the dated file', async () => {
    await renderLoaded();
    await chooseRange('2026-03-01', '2026-09-30');
    await userEvent.click(screen.getByRole('tab', { name: '财务导出' }));
    const panel = screen.getByRole('tabpanel', { name: '财务导出' });
    expect(within(panel).getByDisplayValue('2026-03-01')).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole('combobox'));
    await userEvent.click(await screen.findByTitle('年费数据'));
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, 0x61]).buffer;
    api.exportFinanceCsv.mockResolvedValueOnce(bytes);
    await userEvent.click(within(panel).getByRole('button', { name: /导出 CSV/ }));
    expect(await screen.findByText('导出成功')).toBeInTheDocument();
    expect(api.exportFinanceCsv).toHaveBeenCalledWith('annual', { startDate: '2026-03-01', endDate: '2026-09-30' });
    expect(download.offerDownload).toHaveBeenCalledWith(
      bytes,
      expect.stringMatching(/^finance_export_\d{8}\.csv$/),
      'text/csv;charset=utf-8;',
    );
  });

  it('a failed export says why and offers no file; without a range only the type is sent', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('tab', { name: '财务导出' }));
    api.exportFinanceCsv.mockRejectedValueOnce(new ApiError('请求失败 (500)', 500));
    await userEvent.click(screen.getByRole('button', { name: /导出 CSV/ }));
    expect(await screen.findByText('导出失败: 请求失败 (500)')).toBeInTheDocument();
    expect(api.exportFinanceCsv).toHaveBeenCalledWith('orders', {});
    expect(download.offerDownload).not.toHaveBeenCalled();
  });

  it('a double click on "导出 CSV" sends one export and offers one file', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('tab', { name: '财务导出' }));
    const answer = deferred<ArrayBuffer>();
    api.exportFinanceCsv.mockReturnValueOnce(answer.promise);
    await userEvent.dblClick(screen.getByRole('button', { name: /导出 CSV/ }));
    answer.resolve(new ArrayBuffer(1));
    expect(await screen.findByText('导出成功')).toBeInTheDocument();
    expect(api.exportFinanceCsv).toHaveBeenCalledTimes(1);
    expect(download.offerDownload).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['first then second', [0, 1]],
    ['second then first', [1, 0]],
  ])("two reloads of the annual list answering %s show the second's rows", async (_name, order) => {
    await renderLoaded();
    const held = [deferred<AnnualFeeOrderRow[]>(), deferred<AnnualFeeOrderRow[]>()];
    api.fetchAnnualFeeOrders.mockReturnValueOnce(held[0].promise).mockReturnValueOnce(held[1].promise);
    const refresh = screen.getByRole('button', { name: /刷新/ });
    await userEvent.click(refresh);
    await userEvent.click(refresh);
    const answers = [[{ ...ANNUAL[0], orderNo: 'NF-OLD' }], [{ ...ANNUAL[0], orderNo: 'NF-NEW' }]];
    for (const i of order) {
      await act(async () => {
        held[i].resolve(answers[i]);
        await held[i].promise;
      });
    }
    expect(await screen.findByText('NF-NEW')).toBeInTheDocument();
    expect(screen.queryByText('NF-OLD')).toBeNull();
  });
});
