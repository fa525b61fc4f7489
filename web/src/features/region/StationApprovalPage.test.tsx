import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { renderPage } from '@/test/pageRender';

const grid = vi.hoisted(() => ({ fetchPendingStations: vi.fn(), releaseGridReservations: vi.fn() }));
const station = vi.hoisted(() => ({ approveStation: vi.fn(), rejectStation: vi.fn() }));
// The answers pass through the endpoints' own readers, as they do in the app.
vi.mock('@/features/region/api', async () => {
  const { readPendingStations } = await import('@/features/region/rules');
  return {
    ...grid,
    ...station,
    fetchPendingStations: async () => readPendingStations(await grid.fetchPendingStations()),
  };
});

const { ApiError } = await import('@/api/client');
const { default: StationApprovalPage } = await import('@/features/region/StationApprovalPage');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };

const GROUPS = {
  grids: [
    {
      purchaseId: 9,
      gridName: '东湖片区',
      pendingCount: 2,
      stations: [
        { stationId: 201, stationName: '东湖四号站', address: '东湖路 88 号', createdAt: '2026-03-04 05:06:07' },
        { stationId: 202, stationName: '沙湖驿站' },
      ],
    },
    {
      purchaseId: 12,
      gridName: '湖畔片区',
      pendingCount: 1,
      stations: [{ stationId: 203, stationName: '湖畔三号站' }],
    },
  ],
};

const rowOf = (stationName: string) => screen.getByText(stationName).closest('tr') as HTMLElement;

beforeEach(() => {
  vi.resetAllMocks();
});
afterEach(() => message.destroy());

describe('station approval', T, () => {
  it('shows one card per grid with its applications', async () => {
    grid.fetchPendingStations.mockResolvedValue(GROUPS);
    renderPage(<StationApprovalPage />);
    expect(await screen.findByText('东湖片区（待审 2 个）')).toBeInTheDocument();
    expect(screen.getByText('湖畔片区（待审 1 个）')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: '建站审核（区域运营视角）' })).toBeInTheDocument();
    expect(
      within(rowOf('东湖四号站'))
        .getAllByRole('cell')
        .map((c) => c.textContent)
        .slice(0, 4),
    ).toEqual(['#201', '东湖四号站', '东湖路 88 号', '2026-03-04 13:06']);
    expect(
      within(rowOf('沙湖驿站'))
        .getAllByRole('cell')
        .map((c) => c.textContent)
        .slice(2, 4),
    ).toEqual(['—', '—']);
  });

  it.each([
    ['an empty list', { grids: [] }],
    ['a reply without grids', {}],
  ])('%s reads "当前没有待审批的建站申请"', async (_name, reply) => {
    grid.fetchPendingStations.mockResolvedValue(reply);
    renderPage(<StationApprovalPage />);
    expect(await screen.findByText('当前没有待审批的建站申请')).toBeInTheDocument();
  });

  it.each([
    ['the back end message', new ApiError('无权访问', 403), '无权访问'],
    ['the fallback', new TypeError(''), '加载失败'],
  ])('a failed load reports %s and still shows the heading', async (_name, failure, text) => {
    grid.fetchPendingStations.mockRejectedValue(failure);
    renderPage(<StationApprovalPage />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: '建站审核（区域运营视角）' })).toBeInTheDocument();
    expect(screen.queryByText('当前没有待审批的建站申请')).not.toBeInTheDocument();
  });

  it('approving marks the station while it runs, then reports and reloads', async () => {
    grid.fetchPendingStations.mockResolvedValueOnce(GROUPS).mockResolvedValueOnce({ grids: [GROUPS.grids[1]] });
    const held = deferred<unknown>();
    station.approveStation.mockReturnValue(held.promise);
    renderPage(<StationApprovalPage />);

    fireEvent.click(
      within(await screen.findByText('东湖四号站').then((n) => n.closest('tr') as HTMLElement)).getByRole('button', {
        name: /通过/,
      }),
    );
    const row = within(rowOf('东湖四号站'));
    await waitFor(() => expect(row.getByRole('button', { name: /通过/ })).toHaveClass('ant-btn-loading'));
    expect(row.getByRole('button', { name: '拒绝' })).toBeDisabled();
    expect(within(rowOf('沙湖驿站')).getByRole('button', { name: '拒绝' })).toBeEnabled();
    expect(station.approveStation).toHaveBeenCalledWith(201);

    held.resolve({});
    expect(await screen.findByText('已通过')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('东湖四号站')).not.toBeInTheDocument());
    expect(grid.fetchPendingStations).toHaveBeenCalledTimes(2);
  });

  const approveButton = (stationName: string) => within(rowOf(stationName)).getByRole('button', { name: /通过/ });

  it('a station stays marked until the reload after its approval ends: a second click sends nothing', async () => {
    const reload = deferred<unknown>();
    grid.fetchPendingStations.mockResolvedValueOnce(GROUPS).mockReturnValueOnce(reload.promise);
    station.approveStation.mockResolvedValue({});
    renderPage(<StationApprovalPage />);
    await screen.findByText('东湖四号站');
    fireEvent.click(approveButton('东湖四号站'));
    fireEvent.click(approveButton('东湖四号站'));
    expect(await screen.findByText('已通过')).toBeInTheDocument();
    await waitFor(() => expect(grid.fetchPendingStations).toHaveBeenCalledTimes(2));
    expect(approveButton('东湖四号站')).toHaveClass('ant-btn-loading');
    fireEvent.click(approveButton('东湖四号站'));
    reload.resolve({ grids: [GROUPS.grids[1]] });
    await waitFor(() => expect(screen.queryByText('东湖四号站')).not.toBeInTheDocument());
    expect(station.approveStation).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the first ends first', 0],
    ['the second ends first', 1],
  ])('two stations approved at once keep a mark each: %s', async (_name, first) => {
    grid.fetchPendingStations.mockResolvedValueOnce(GROUPS).mockReturnValue(new Promise(() => {}));
    const held = [deferred<unknown>(), deferred<unknown>()];
    station.approveStation.mockReturnValueOnce(held[0].promise).mockReturnValueOnce(held[1].promise);
    renderPage(<StationApprovalPage />);
    await screen.findByText('东湖四号站');
    const names = ['东湖四号站', '沙湖驿站'];
    for (const name of names) fireEvent.click(approveButton(name));
    await waitFor(() => expect(station.approveStation).toHaveBeenCalledTimes(2));
    held[first].resolve({});
    expect(await screen.findByText('已通过')).toBeInTheDocument();
    const other = names[1 - first];
    expect(approveButton(other)).toHaveClass('ant-btn-loading');
    expect(within(rowOf(other)).getByRole('button', { name: '拒绝' })).toBeDisabled();
    fireEvent.click(approveButton(other));
    expect(station.approveStation).toHaveBeenCalledTimes(2);
  });

  it('rejecting asks first, then rejects and reloads', async () => {
    grid.fetchPendingStations.mockResolvedValue(GROUPS);
    station.rejectStation.mockResolvedValue({});
    renderPage(<StationApprovalPage />);
    fireEvent.click(
      within(await screen.findByText('湖畔三号站').then((n) => n.closest('tr') as HTMLElement)).getByRole('button', {
        name: '拒绝',
      }),
    );
    expect(await screen.findByText('确认拒绝该建站申请？')).toBeInTheDocument();
    expect(station.rejectStation).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '确定' }));
    expect(await screen.findByText('已拒绝')).toBeInTheDocument();
    expect(station.rejectStation).toHaveBeenCalledWith(203);
    await waitFor(() => expect(grid.fetchPendingStations).toHaveBeenCalledTimes(2));
  });

  it.each([
    ['the back end message', new ApiError('该建站申请不存在或已处理', 409), '该建站申请不存在或已处理'],
    ['the fallback', new Error(''), '操作失败'],
  ])('a refused approval reports %s, clears the mark and does not reload', async (_name, failure, text) => {
    grid.fetchPendingStations.mockResolvedValue(GROUPS);
    station.approveStation.mockRejectedValue(failure);
    renderPage(<StationApprovalPage />);
    fireEvent.click(
      within(await screen.findByText('沙湖驿站').then((n) => n.closest('tr') as HTMLElement)).getByRole('button', {
        name: /通过/,
      }),
    );
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(within(rowOf('沙湖驿站')).getByRole('button', { name: '拒绝' })).toBeEnabled();
    expect(grid.fetchPendingStations).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      'the released count',
      () => grid.releaseGridReservations.mockResolvedValue({ releasedCount: 2 }),
      '占位已释放（2 个）',
    ],
    ['0 without a count', () => grid.releaseGridReservations.mockResolvedValue({}), '占位已释放（0 个）'],
    [
      'the back end message',
      () => grid.releaseGridReservations.mockRejectedValue(new ApiError('没有可释放的占位', 409)),
      '没有可释放的占位',
    ],
    ['the fallback', () => grid.releaseGridReservations.mockRejectedValue(new Error('')), '释放失败'],
  ])('"释放我的占位" reports %s without asking and without reloading', async (_name, arrange, text) => {
    grid.fetchPendingStations.mockResolvedValue(GROUPS);
    arrange();
    renderPage(<StationApprovalPage />);
    fireEvent.click(await screen.findByRole('button', { name: '释放我的占位' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(grid.releaseGridReservations).toHaveBeenCalledTimes(1);
    expect(grid.fetchPendingStations).toHaveBeenCalledTimes(1);
  });
});
