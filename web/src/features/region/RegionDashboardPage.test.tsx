import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { renderPage } from '@/test/pageRender';

const grid = vi.hoisted(() => ({ fetchMyGrids: vi.fn() }));
const region = vi.hoisted(() => ({ fetchRegionIncome: vi.fn(), renameRegion: vi.fn() }));
// The answers pass through the endpoints' own readers, as they do in the app.
vi.mock('@/features/region/api', async () => {
  const { readRegionId, readRegionIncome } = await import('@/features/region/rules');
  return {
    fetchMyRegionId: async () => readRegionId(await grid.fetchMyGrids()),
    fetchRegionIncome: async (id: string | number) => readRegionIncome(await region.fetchRegionIncome(id)),
    renameRegion: region.renameRegion,
  };
});
vi.mock('@/components/EChart', async () => ({ default: (await import('@/features/region/testUtils')).ChartStandIn }));

const { ApiError } = await import('@/api/client');
const { default: RegionDashboardPage } = await import('@/features/region/RegionDashboardPage');
const { chartOption } = await import('@/features/region/testUtils');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };

const INCOME = {
  gridName: '东湖片区',
  monthlyRegionFee: 1286.4,
  cumulativeRegionFee: 15230.75,
  pendingAmount: 342.6,
  pendingCount: 5,
  details: [
    {
      stationId: 1,
      stationName: '东湖一号站',
      sysOrderNo: 'SO1',
      orderId: 11,
      totalAmount: 100,
      toolUsageFeeAmount: 3,
      toolUsageFeeRate: 3,
      executionStatus: 'success',
      createdAt: '2026-03-04 05:06:07',
    },
    {
      stationId: 1,
      stationName: '东湖一号站',
      orderId: 12,
      totalAmount: 50.5,
      toolUsageFeeAmount: 1.5,
      executionStatus: 'split_deferred',
    },
    // Two orders with nothing to tell them apart but their amounts: both are rows of their own.
    { stationId: 2, totalAmount: 20, toolUsageFeeAmount: 0.6, executionStatus: 'weird' },
    { stationId: 2, totalAmount: 30, toolUsageFeeAmount: 0.9, executionStatus: 'weird' },
  ],
};

function arrange(income: unknown = INCOME) {
  grid.fetchMyGrids.mockResolvedValue({ purchases: [{ id: 9 }, { id: 12 }] });
  region.fetchRegionIncome.mockResolvedValue(income);
}

const detailsTable = () => within(screen.getByText('已结算明细').closest('.ant-card') as HTMLElement);

beforeEach(() => {
  vi.resetAllMocks();
});
afterEach(() => message.destroy());

describe('region dashboard', T, () => {
  it('shows the figures, the chart by station and every settled order in its own row', async () => {
    arrange();
    const errors = vi.spyOn(console, 'error');
    renderPage(<RegionDashboardPage />);

    expect(await screen.findByRole('heading', { name: '区域仪表盘' })).toBeInTheDocument();
    expect(region.fetchRegionIncome).toHaveBeenCalledWith(9);
    expect(screen.getByDisplayValue('东湖片区')).toHaveAttribute('placeholder', '新区域名称');
    for (const [title, value] of [
      ['本月区域收益(元)', '1,286.40'],
      ['累计区域收益(元)', '15,230.75'],
      ['处理中(元)', '342.60'],
    ]) {
      const card = screen.getByText(title).closest('.ant-statistic') as HTMLElement;
      expect(card.textContent?.replace(/\s/g, '')).toContain(value);
    }
    expect(screen.getByText('/5笔')).toBeInTheDocument();

    const option = chartOption(screen.getByRole('img', { name: '收入按站点构成' })) as {
      xAxis: { data: string[] };
      series: { data: number[] }[];
    };
    expect(option.xAxis.data).toEqual(['东湖一号站', '未知站点']);
    expect(option.series.map((s) => s.data)).toEqual([
      [150.5, 50],
      [4.5, 1.5],
    ]);

    const rows = detailsTable().getAllByRole('row').slice(1);
    expect(rows).toHaveLength(4);
    expect(
      rows.map((row) =>
        within(row)
          .getAllByRole('cell')
          .map((cell) => cell.textContent),
      ),
    ).toEqual([
      ['东湖一号站', 'SO1', '¥100.00', '¥3.00', '3%', '已结算', '2026-03-04 13:06'],
      ['东湖一号站', '—', '¥50.50', '¥1.50', '—', '分账挂起', '—'],
      ['', '—', '¥20.00', '¥0.60', '—', 'weird', '—'],
      ['', '—', '¥30.00', '¥0.90', '—', 'weird', '—'],
    ]);
    expect(errors.mock.calls.flat().join(' ')).not.toMatch(/same key/);
  });

  it('without a region in the grids reply says so, shows no figures and asks nothing more', async () => {
    grid.fetchMyGrids.mockResolvedValue({ purchases: [] });
    renderPage(<RegionDashboardPage />);
    expect(await screen.findByText('未找到您管理的区域')).toBeInTheDocument();
    expect(screen.queryByText('本月区域收益(元)')).not.toBeInTheDocument();
    expect(region.fetchRegionIncome).not.toHaveBeenCalled();
  });

  it('a purchase without an id is no region: nothing is asked for an undefined region', async () => {
    grid.fetchMyGrids.mockResolvedValue({ purchases: [{ gridName: 'x' }] });
    renderPage(<RegionDashboardPage />);
    expect(await screen.findByText('未找到您管理的区域')).toBeInTheDocument();
    expect(region.fetchRegionIncome).not.toHaveBeenCalled();
  });

  it.each([
    ['the back end message', new ApiError('区域不存在', 404), '区域不存在'],
    ['the fallback', new TypeError(''), '加载区域数据失败'],
  ])('a failed load shows %s in red', async (_name, failure, text) => {
    grid.fetchMyGrids.mockResolvedValue({ purchases: [{ id: 9 }] });
    region.fetchRegionIncome.mockRejectedValue(failure);
    renderPage(<RegionDashboardPage />);
    expect(await screen.findByTestId('region-error')).toHaveTextContent(text);
    expect(screen.getByRole('heading', { name: '区域仪表盘' })).toBeInTheDocument();
  });

  it('renames with the trimmed text, reloads, and keeps the figures above a failed reload', async () => {
    arrange();
    region.renameRegion.mockResolvedValue(null);
    renderPage(<RegionDashboardPage />);
    const input = await screen.findByDisplayValue('东湖片区');

    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: /改名/ }));
    expect(region.renameRegion).not.toHaveBeenCalled();

    region.fetchRegionIncome.mockRejectedValueOnce(new ApiError('服务繁忙', 503));
    fireEvent.change(input, { target: { value: '  东湖新区 ' } });
    fireEvent.click(screen.getByRole('button', { name: /改名/ }));
    await waitFor(() => expect(region.renameRegion).toHaveBeenCalledWith(9, '东湖新区'));
    expect(await screen.findByText('区域名称已更新')).toBeInTheDocument();
    expect(await screen.findByTestId('region-error')).toHaveTextContent('服务繁忙');
    expect(region.fetchRegionIncome).toHaveBeenCalledTimes(2);
    expect(screen.getByText('本月区域收益(元)')).toBeInTheDocument();
  });

  it.each([
    ['the back end message', new ApiError('名称已被占用', 409), '名称已被占用'],
    ['the fallback', new Error(''), '改名失败'],
  ])('a refused rename shows %s and keeps what was typed', async (_name, failure, text) => {
    arrange();
    const held = deferred<unknown>();
    region.renameRegion.mockReturnValue(held.promise);
    renderPage(<RegionDashboardPage />);
    const input = await screen.findByDisplayValue('东湖片区');
    fireEvent.change(input, { target: { value: '新名字' } });
    fireEvent.click(screen.getByRole('button', { name: /改名/ }));
    await waitFor(() => expect(screen.getByRole('button', { name: /改名/ })).toHaveClass('ant-btn-loading'));
    held.reject(failure);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /改名/ })).not.toHaveClass('ant-btn-loading');
    expect(input).toHaveValue('新名字');
    expect(region.fetchRegionIncome).toHaveBeenCalledTimes(1);
  });

  it('"查看覆盖小区" opens the covered communities', async () => {
    arrange();
    renderPage(<RegionDashboardPage />, { path: '/region-dashboard' });
    fireEvent.click(await screen.findByRole('button', { name: /查看覆盖小区/ }));
    expect(await screen.findByTestId('where')).toHaveTextContent('/covered-communities');
  });

  it('money is rounded to the cent, never cut, and an all-digit name is not grouped as a number', async () => {
    arrange({
      ...INCOME,
      gridName: '2024',
      monthlyRegionFee: 59.99999999999999,
      cumulativeRegionFee: 1234.567,
      pendingAmount: undefined,
    });
    renderPage(<RegionDashboardPage />);
    const statistic = async (title: string) =>
      ((await screen.findByText(title)).closest('.ant-statistic') as HTMLElement).textContent?.replace(/\s/g, '');
    expect(await statistic('区域名称')).toBe('区域名称2024');
    expect(await statistic('本月区域收益(元)')).toBe('本月区域收益(元)60.00');
    expect(await statistic('累计区域收益(元)')).toBe('累计区域收益(元)1,234.57');
    expect(await statistic('处理中(元)')).toBe('处理中(元)0.00/5笔');
  });

  it.each([
    ['in order', [0, 1]],
    ['the later first', [1, 0]],
  ])('reloads after two renames answered %s: the later reload stands', async (_name, order) => {
    arrange();
    region.renameRegion.mockResolvedValue(null);
    renderPage(<RegionDashboardPage />);
    const input = await screen.findByDisplayValue('东湖片区');
    const reloads = [deferred<unknown>(), deferred<unknown>()];
    region.fetchRegionIncome.mockReturnValueOnce(reloads[0].promise).mockReturnValueOnce(reloads[1].promise);
    for (const name of ['东湖一区', '东湖二区']) {
      fireEvent.change(input, { target: { value: name } });
      fireEvent.click(screen.getByRole('button', { name: /改名/ }));
      await waitFor(() => expect(region.renameRegion).toHaveBeenLastCalledWith(9, name));
      await waitFor(() => expect(screen.getByRole('button', { name: /改名/ })).not.toHaveClass('ant-btn-loading'));
    }
    await waitFor(() => expect(region.fetchRegionIncome).toHaveBeenCalledTimes(3));
    for (const i of order) {
      reloads[i].resolve({ ...INCOME, gridName: ['东湖一区', '东湖二区'][i] });
      await act(async () => {});
    }
    await waitFor(() => expect(input).toHaveValue('东湖二区'));
    expect((screen.getByText('区域名称').closest('.ant-statistic') as HTMLElement).textContent).toBe(
      '区域名称东湖二区',
    );
  });

  it('shows the empty chart text without settled orders', async () => {
    arrange({ ...INCOME, details: [] });
    renderPage(<RegionDashboardPage />);
    expect(await screen.findByText('暂无已结算明细')).toBeInTheDocument();
  });
});
