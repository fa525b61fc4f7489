import { afterEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { ConfigProvider, message } from 'antd';
import StationGuidePage from '@/features/settings/StationGuidePage';

ConfigProvider.config({
  holderRender: (children) => <ConfigProvider theme={{ token: { motion: false } }}>{children}</ConfigProvider>,
});
afterEach(() => act(() => message.destroy()));

const HINT = '请先勾选"我已阅读并同意以上条款"';

describe('the station guide', () => {
  it('shows the five sections; confirming needs the agreement, which toggles back and brings the hint again', async () => {
    render(<StationGuidePage />);
    expect(screen.getAllByRole('heading', { level: 5 }).map((h) => h.textContent)).toEqual([
      '一、服务声明',
      '二、站长职责',
      '三、费用与结算',
      '四、违规处理',
      '五、数据与隐私',
    ]);
    const confirm = screen.getByRole('button', { name: '确认' });
    expect(confirm).toBeDisabled();
    expect(screen.getByText(HINT)).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: '我已阅读并同意以上条款' }));
    expect(screen.getByRole('button', { name: /已阅读并同意/ })).toHaveClass('ant-btn-primary');
    expect(screen.queryByText(HINT)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '确认' }));
    await screen.findByText('您已确认阅读经营须知');

    fireEvent.click(screen.getByRole('button', { name: /已阅读并同意/ }));
    expect(screen.getByRole('button', { name: '确认' })).toBeDisabled();
    expect(screen.getByText(HINT)).toBeInTheDocument();
  });

  it('starts unticked at every visit', () => {
    const first = render(<StationGuidePage />);
    fireEvent.click(screen.getByRole('button', { name: '我已阅读并同意以上条款' }));
    first.unmount();
    render(<StationGuidePage />);
    expect(screen.getByRole('button', { name: '确认' })).toBeDisabled();
  });
});
