import { describe, expect, it } from 'vitest';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import MiniProgramPlaceholder, { desktopFeatures } from '@/components/MiniProgramPlaceholder';

const SENTENCE = '暂未在 PC 端提供，请打开微信小程序「Orvane」完成。';

function renderAt(feature?: string) {
  return render(
    <MemoryRouter initialEntries={['/batch/7']}>
      <Routes>
        <Route path="/" element={<p>home</p>} />
        <Route path="*" element={<MiniProgramPlaceholder feature={feature} />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('MiniProgramPlaceholder', () => {
  it.each([
    ['with a feature', '周期采购', `「周期采购」${SENTENCE}`],
    ['without a feature', undefined, `该操作${SENTENCE}`],
    ['with an empty feature', '', `该操作${SENTENCE}`],
  ])('%s', (_name, feature, subtitle) => {
    renderAt(feature);
    expect(screen.getByText('此功能请在微信小程序处理')).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
  });

  it('lists the desktop features in order under its lead line', () => {
    renderAt('内容审核');
    expect(screen.getByText('PC 端当前聚焦以下已闭环的能力：')).toBeInTheDocument();
    const items = within(screen.getByRole('list'))
      .getAllByRole('listitem')
      .map((li) => li.textContent);
    expect(items).toEqual([
      '新订单 / 新消息实时通知（弹窗 + 语音）',
      '聊天沟通与派单',
      '订单详情查看（接单 / 指派）',
      '覆盖小区与范围可视化',
    ]);
    expect(desktopFeatures).toEqual(items);
  });

  it('"返回工作台" goes to the workbench home', async () => {
    renderAt('周期采购');
    await userEvent.click(screen.getByRole('button', { name: '返回工作台' }));
    expect(await screen.findByText('home')).toBeInTheDocument();
  });
});
