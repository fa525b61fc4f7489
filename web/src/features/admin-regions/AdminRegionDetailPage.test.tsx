import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import { message } from 'antd';
import { ApiError } from '@/api/client';
import { findMessage } from '@/test/messages';
import { deferred, renderPage } from '@/test/pageRender';
import type { RegionConfig, RegionFeeRule, RegionInviteConfig } from '@/features/admin-regions/api';

const api = vi.hoisted(() => ({
  fetchRegionConfig: vi.fn(),
  saveRegionConfig: vi.fn(),
  fetchRegionRule: vi.fn(),
  saveRegionRule: vi.fn(),
  assignRegionOperator: vi.fn(),
  mergeRegionConfigs: vi.fn(),
  fetchRegionInviteConfig: vi.fn(),
  saveRegionInviteConfig: vi.fn(),
}));
vi.mock('@/features/admin-regions/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/features/admin-regions/api')>()),
  ...api,
}));
const { default: AdminRegionDetailPage } = await import('@/features/admin-regions/AdminRegionDetailPage');
const { default: RegionInviteShareCard } = await import('@/features/admin-regions/RegionInviteShareCard');

const CONFIG: RegionConfig = {
  name: '城东运营区',
  province: '广东省',
  city: '深圳市',
  district: '南山区',
  anchorLatitude: 22.5431,
  anchorLongitude: 113.9382,
  coverageRadiusKm: 0,
  minStationSpacingMeters: 500,
  navTitleOverride: '城东社区服务',
  note: '首批试点',
  communityCount: 12,
  stationCount: 4,
  memberCount: 5230,
  cellCount: 36,
  isAutoCreated: false,
  createdAt: '2026-01-10T09:00:00Z',
  updatedAt: '2026-12-01 18:30:00',
};
const EDITABLE = {
  name: '城东运营区',
  province: '广东省',
  city: '深圳市',
  district: '南山区',
  anchorLatitude: 22.5431,
  anchorLongitude: 113.9382,
  coverageRadiusKm: 0,
  minStationSpacingMeters: 500,
  navTitleOverride: '城东社区服务',
  note: '首批试点',
};
const RULE: RegionFeeRule = {
  systemServiceFeeRate: 0.05,
  personalGoodsAgentFeeRate: 0.03,
  personalServiceAgentFeeRate: 0.08,
};
const invite = (ratio: number, floor: number): RegionInviteConfig => ({
  inviteRatioOfMgmtOverride: ratio,
  inviteFloorRateOverride: floor,
  platformInviteRatioOfMgmt: 0.05,
  platformInviteFloorRate: 0.02,
  effectiveInviteRatioOfMgmt: ratio > 0 ? ratio : 0.05,
  effectiveInviteFloorRate: floor > 0 ? floor : 0.02,
});

// Pages of the component library render slowly on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => {
  for (const fn of Object.values(api)) fn.mockReset();
  // A fresh object per reply, as from the network.
  api.fetchRegionConfig.mockImplementation(async () => ({ ...CONFIG }));
  api.fetchRegionRule.mockResolvedValue(RULE);
  api.fetchRegionInviteConfig.mockResolvedValue(invite(0, 0));
});
afterEach(() => message.destroy());

function GoTo({ to }: { to: string }) {
  const navigate = useNavigate();
  return <button onClick={() => void navigate(to)}>go {to}</button>;
}

function renderDetail(id = 1) {
  renderPage(
    <MemoryRouter initialEntries={[`/admin/regions/${id}`]}>
      <Routes>
        <Route
          path="/admin/regions/:id"
          element={
            <>
              <GoTo to="/admin/regions/2" />
              <AdminRegionDetailPage />
            </>
          }
        />
        <Route path="/admin/regions" element={<p>the list</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

async function renderLoaded() {
  renderDetail();
  await screen.findByText('编辑区域: 城东运营区');
}

const dialog = () => screen.getByRole('dialog');
const okButton = () => within(dialog()).getByRole('button', { name: /确\s*定/ });
const field = (label: string) => screen.getByLabelText(label);
/** The content cell beside a label of a bordered description list. */
const described = (label: string) =>
  screen.getByText(label).closest('tr')?.querySelector('.ant-descriptions-item-content');

describe('AdminRegionDetailPage: basic information', () => {
  it('shows only a spinner until the configuration arrives, then fills the form and the statistics', async () => {
    const config = deferred<RegionConfig>();
    api.fetchRegionConfig.mockReturnValueOnce(config.promise);
    renderDetail();
    expect(await screen.findByText('加载中...')).toBeInTheDocument();
    expect(screen.queryByText('返回区域列表')).not.toBeInTheDocument();
    await act(async () => config.resolve({ ...CONFIG, cellCount: undefined }));
    expect(await screen.findByText('编辑区域: 城东运营区')).toBeInTheDocument();
    expect(field('区域名称')).toHaveValue('城东运营区');
    expect(field('导航标题覆盖')).toHaveValue('城东社区服务');
    expect(field('锚点纬度')).toHaveValue('22.5431');
    const stats = within(screen.getByText('统计概览').closest('.ant-card') as HTMLElement);
    const value = (label: string) => stats.getByText(label).nextElementSibling?.textContent;
    expect(value('小区数')).toBe('12');
    expect(value('覆盖格数')).toBe('-');
    expect(value('自动创建')).toBe('否');
    // Shown as the back end sent it.
    expect(value('创建时间')).toBe('2026-01-10T09:00:00Z');
    expect(api.fetchRegionConfig).toHaveBeenCalledWith(1);
    expect(api.fetchRegionRule).toHaveBeenCalledWith(1);
  });

  it('a failed load says why and leaves the form empty under a bare title', async () => {
    api.fetchRegionConfig.mockRejectedValueOnce(new ApiError('区域不存在', 404));
    renderDetail();
    expect(await screen.findByText('加载区域详情失败: 区域不存在')).toBeInTheDocument();
    expect(await screen.findByText(/^编辑区域:\s*$/)).toBeInTheDocument();
    expect(field('区域名称')).toHaveValue('');
  });

  it('saves the ten fields, says so and loads the configuration again over the edits', async () => {
    await renderLoaded();
    await userEvent.clear(field('区域名称'));
    await userEvent.click(screen.getByRole('button', { name: /保\s*存/ }));
    expect(await screen.findByText('请输入区域名称')).toBeInTheDocument();
    expect(api.saveRegionConfig).not.toHaveBeenCalled();

    await userEvent.type(field('区域名称'), '城东新区');
    await userEvent.clear(field('锚点纬度'));
    api.saveRegionConfig.mockResolvedValueOnce({ id: 1 });
    await userEvent.click(screen.getByRole('button', { name: /保\s*存/ }));
    expect(await screen.findByText('区域配置已保存')).toBeInTheDocument();
    expect(api.saveRegionConfig).toHaveBeenCalledWith(1, { ...EDITABLE, name: '城东新区', anchorLatitude: null });
    await waitFor(() => expect(api.fetchRegionConfig).toHaveBeenCalledTimes(2));
    await waitFor(() => expect(field('区域名称')).toHaveValue('城东运营区'));
  });

  it('a failed save says why and keeps the edits', async () => {
    await renderLoaded();
    await userEvent.type(field('备注'), '，二期');
    api.saveRegionConfig.mockRejectedValueOnce(new ApiError('coverageRadiusKm 无效', 400));
    await userEvent.click(screen.getByRole('button', { name: /保\s*存/ }));
    expect(await screen.findByText('保存失败: coverageRadiusKm 无效')).toBeInTheDocument();
    expect(field('备注')).toHaveValue('首批试点，二期');
    expect(api.fetchRegionConfig).toHaveBeenCalledTimes(1);
  });

  it('loads the new region when the id changes; "返回区域列表" goes to the list', async () => {
    await renderLoaded();
    api.fetchRegionConfig.mockResolvedValueOnce({ ...CONFIG, name: '城西运营区' });
    await userEvent.click(screen.getByRole('button', { name: 'go /admin/regions/2' }));
    expect(await screen.findByText('编辑区域: 城西运营区')).toBeInTheDocument();
    expect(api.fetchRegionConfig).toHaveBeenLastCalledWith(2);
    expect(api.fetchRegionRule).toHaveBeenLastCalledWith(2);
    await userEvent.click(screen.getByRole('button', { name: /返回区域列表/ }));
    expect(await screen.findByText('the list')).toBeInTheDocument();
  });
});

describe('AdminRegionDetailPage: fee rule', () => {
  it('saves the three rates as they stand, a cleared one as 0, without loading the rule again', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('tab', { name: '费率规则' }));
    const system = screen.getByRole('spinbutton', { name: '系统服务费率' });
    expect(system).toHaveValue('0.050');
    await userEvent.clear(system);
    await userEvent.clear(screen.getByRole('spinbutton', { name: '个代服务费率' }));
    await userEvent.type(screen.getByRole('spinbutton', { name: '个代服务费率' }), '0.125');
    api.saveRegionRule.mockResolvedValueOnce({});
    await userEvent.click(screen.getByRole('button', { name: /保存费率/ }));
    expect(await screen.findByText('费率规则已保存')).toBeInTheDocument();
    expect(api.saveRegionRule).toHaveBeenCalledWith(1, {
      systemServiceFeeRate: 0,
      personalGoodsAgentFeeRate: 0.03,
      personalServiceAgentFeeRate: 0.125,
    });
    expect(api.fetchRegionRule).toHaveBeenCalledTimes(1);

    api.saveRegionRule.mockRejectedValueOnce(new ApiError('personalServiceAgentFeeRate 应为 0 到 1 之间的数', 400));
    await userEvent.click(screen.getByRole('button', { name: /保存费率/ }));
    expect(
      await screen.findByText('保存费率失败: personalServiceAgentFeeRate 应为 0 到 1 之间的数'),
    ).toBeInTheDocument();
  });

  it('a region without a rule says so and "保存费率" sends nothing', async () => {
    api.fetchRegionRule.mockReset().mockRejectedValue(new ApiError('暂无费率规则', 404));
    await renderLoaded();
    await userEvent.click(screen.getByRole('tab', { name: '费率规则' }));
    expect(screen.getByText('暂无费率规则数据')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /保存费率/ }));
    expect(api.saveRegionRule).not.toHaveBeenCalled();
    expect(screen.queryByText(/暂无费率规则$/)).not.toBeInTheDocument();
  });
});

describe('AdminRegionDetailPage: operator and merge', () => {
  it('assigning needs a user id; a refusal keeps the dialog; success closes it and reloads the configuration', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('button', { name: '分配运营负责人' }));
    await userEvent.click(okButton());
    expect(await screen.findByText('请输入用户 ID')).toBeInTheDocument();
    await userEvent.type(within(dialog()).getByPlaceholderText('输入运营人员用户 ID'), '0');
    await userEvent.click(okButton());
    await waitFor(() => expect(screen.getAllByText('请输入用户 ID')).toHaveLength(2));
    expect(api.assignRegionOperator).not.toHaveBeenCalled();

    await userEvent.clear(within(dialog()).getByPlaceholderText('输入运营人员用户 ID'));
    await userEvent.type(within(dialog()).getByPlaceholderText('输入运营人员用户 ID'), '999');
    api.assignRegionOperator.mockRejectedValueOnce(new ApiError('用户不存在', 404));
    await userEvent.click(okButton());
    expect(await screen.findByText('分配失败: 用户不存在')).toBeInTheDocument();
    expect(dialog()).toBeInTheDocument();

    await userEvent.clear(within(dialog()).getByPlaceholderText('输入运营人员用户 ID'));
    await userEvent.type(within(dialog()).getByPlaceholderText('输入运营人员用户 ID'), '3');
    const answer = deferred<unknown>();
    api.assignRegionOperator.mockReturnValueOnce(answer.promise);
    await userEvent.click(okButton());
    await waitFor(() => expect(okButton()).toHaveClass('ant-btn-loading'));
    answer.resolve({});
    expect(await screen.findByText('运营负责人已分配')).toBeInTheDocument();
    expect(api.assignRegionOperator).toHaveBeenLastCalledWith(1, 3);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(api.fetchRegionConfig).toHaveBeenCalledTimes(2);
  });

  it('merging warns on missing ids, sends the cleaned list, reports the count and keeps the inputs', async () => {
    await renderLoaded();
    await userEvent.click(screen.getByRole('button', { name: '合并区域' }));
    await userEvent.click(okButton());
    expect(await screen.findByText('请输入目标区域 ID')).toBeInTheDocument();
    await userEvent.type(within(dialog()).getByPlaceholderText('输入目标区域 ID'), '1');
    await userEvent.type(within(dialog()).getByPlaceholderText('如：2,3,5'), '2，3');
    await userEvent.click(okButton());
    expect(await screen.findByText('请输入待合并区域 ID')).toBeInTheDocument();
    expect(api.mergeRegionConfigs).not.toHaveBeenCalled();

    await userEvent.clear(within(dialog()).getByPlaceholderText('如：2,3,5'));
    await userEvent.type(within(dialog()).getByPlaceholderText('如：2,3,5'), '2, 3,,x,0,1,2');
    api.mergeRegionConfigs.mockRejectedValueOnce(new ApiError('区域 3 不存在', 404)).mockResolvedValueOnce({});
    await userEvent.click(okButton());
    expect(await screen.findByText('合并失败: 区域 3 不存在')).toBeInTheDocument();
    expect(api.mergeRegionConfigs).toHaveBeenLastCalledWith({ targetRegionId: 1, sourceRegionIds: [2, 3] });

    await userEvent.type(within(dialog()).getByPlaceholderText('留空则沿用目标区域名称'), '城区');
    await userEvent.click(okButton());
    expect(await screen.findByText('合并完成：2 个区域并入')).toBeInTheDocument();
    expect(api.mergeRegionConfigs).toHaveBeenLastCalledWith({
      targetRegionId: 1,
      sourceRegionIds: [2, 3],
      newName: '城区',
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(api.fetchRegionConfig).toHaveBeenCalledTimes(1);

    await userEvent.click(screen.getByRole('button', { name: '合并区域' }));
    expect(within(dialog()).getByPlaceholderText('如：2,3,5')).toHaveValue('2, 3,,x,0,1,2');
  });
});

describe('RegionInviteShareCard', () => {
  it('without overrides holds the platform defaults, and saving at once sends them as overrides', async () => {
    await renderLoaded();
    // The card is made when its tab first opens, and then stays.
    expect(api.fetchRegionInviteConfig).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('tab', { name: '拉新分成配置' }));
    const ratio = await screen.findByLabelText('辖区管理费占比（%）');
    expect(ratio).toHaveValue('5.0');
    expect(screen.getByLabelText('辖区无管理费兜底率（%）')).toHaveValue('2.0');
    expect(described('系统默认·管理费占比')).toHaveTextContent('5.0%');
    expect(described('当前生效·无管理费兜底率')).toHaveTextContent('2.0%');
    api.saveRegionInviteConfig.mockResolvedValueOnce({});
    const card = screen.getByText('拉新分成配置（辖区覆盖）').closest('.ant-card') as HTMLElement;
    await userEvent.click(within(card).getByRole('button', { name: /保\s*存/ }));
    expect(await screen.findByText('拉新分成配置已保存')).toBeInTheDocument();
    expect(api.saveRegionInviteConfig).toHaveBeenCalledWith(1, {
      inviteRatioOfMgmtOverride: 0.05,
      inviteFloorRateOverride: 0.02,
    });
    await userEvent.click(screen.getByRole('tab', { name: '基本信息' }));
    await userEvent.click(screen.getByRole('tab', { name: '拉新分成配置' }));
    expect(api.fetchRegionInviteConfig).toHaveBeenCalledTimes(1);
  });

  it('an entered percentage is held as a fraction and a cleared input as 0; a failed save says why', async () => {
    api.fetchRegionInviteConfig.mockResolvedValue(invite(0.08, 0.03));
    renderPage(<RegionInviteShareCard regionId={2} />);
    const ratio = await screen.findByLabelText('辖区管理费占比（%）');
    expect(ratio).toHaveValue('8.0');
    await userEvent.clear(ratio);
    await userEvent.type(ratio, '14.3');
    await userEvent.clear(screen.getByLabelText('辖区无管理费兜底率（%）'));
    api.saveRegionInviteConfig
      .mockRejectedValueOnce(new ApiError('', 500))
      .mockRejectedValueOnce(new ApiError('inviteFloorRateOverride 应为 0 到 1 之间的数', 400));
    await userEvent.click(screen.getByRole('button', { name: /保\s*存/ }));
    expect(await screen.findByText('保存失败')).toBeInTheDocument();
    expect(api.saveRegionInviteConfig).toHaveBeenCalledWith(2, {
      inviteRatioOfMgmtOverride: 0.143,
      inviteFloorRateOverride: 0,
    });
    await userEvent.click(screen.getByRole('button', { name: /保\s*存/ }));
    expect(await screen.findByText('inviteFloorRateOverride 应为 0 到 1 之间的数')).toBeInTheDocument();
  });

  it('a reply for a previous region is dropped; a failed load says so and shows dashes', async () => {
    const first = deferred<RegionInviteConfig>();
    const second = deferred<RegionInviteConfig>();
    api.fetchRegionInviteConfig
      .mockReturnValueOnce(first.promise)
      .mockReturnValueOnce(second.promise)
      .mockRejectedValueOnce(new Error('x'));
    const view = renderPage(<RegionInviteShareCard regionId={1} />);
    view.rerender(<RegionInviteShareCard regionId={2} />);
    await act(async () => second.resolve(invite(0.1, 0.04)));
    await act(async () => first.resolve(invite(0.2, 0.09)));
    expect(await screen.findByLabelText('辖区管理费占比（%）')).toHaveValue('10.0');
    expect(described('当前生效·管理费占比')).toHaveTextContent('10.0%');

    view.unmount();
    renderPage(<RegionInviteShareCard regionId={3} />);
    expect(await screen.findByText('加载拉新分成配置失败')).toBeInTheDocument();
    expect(described('系统默认·管理费占比')).toHaveTextContent('—');
  });

  // Saving the inputs before this region's configuration arrived would store 0/0 (or another
  // region's values) as its overrides.
  it.each([
    ['its first load failed', null],
    ['the load after a change of region failed', 1],
  ])('when %s, "保存" sends nothing until "重试" has loaded the region', async (_, previous) => {
    if (previous !== null) api.fetchRegionInviteConfig.mockResolvedValueOnce(invite(0.2, 0.09));
    api.fetchRegionInviteConfig.mockRejectedValueOnce(new Error('x')).mockResolvedValueOnce(invite(0.08, 0.03));
    api.saveRegionInviteConfig.mockResolvedValue({});
    const view = renderPage(<RegionInviteShareCard regionId={previous ?? 2} />);
    if (previous !== null) {
      expect(await screen.findByLabelText('辖区管理费占比（%）')).toHaveValue('20.0');
      view.rerender(<RegionInviteShareCard regionId={2} />);
    }
    await findMessage('加载拉新分成配置失败');
    const save = await screen.findByRole('button', { name: /保\s*存/ });
    expect(save).toBeDisabled();
    fireEvent.click(save);
    expect(screen.queryByLabelText('辖区管理费占比（%）')).toBeNull();
    expect(described('当前生效·管理费占比')).toHaveTextContent('—');

    await userEvent.click(screen.getByRole('button', { name: /重试/ }));
    expect(await screen.findByLabelText('辖区管理费占比（%）')).toHaveValue('8.0');
    expect(api.fetchRegionInviteConfig).toHaveBeenLastCalledWith(2);
    await userEvent.click(screen.getByRole('button', { name: /保\s*存/ }));
    await findMessage('拉新分成配置已保存');
    expect(api.saveRegionInviteConfig.mock.calls).toEqual([
      [2, { inviteRatioOfMgmtOverride: 0.08, inviteFloorRateOverride: 0.03 }],
    ]);
  });
});
