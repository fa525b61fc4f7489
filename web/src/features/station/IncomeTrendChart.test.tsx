import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

const chart = vi.hoisted(() => ({ setOption: vi.fn(), resize: vi.fn(), dispose: vi.fn() }));
vi.mock('echarts/core', () => ({ use: vi.fn(), init: vi.fn(() => chart) }));

const { default: IncomeTrendChart } = await import('@/features/station/IncomeTrendChart');

describe('IncomeTrendChart', () => {
  it('draws once per data: renders of the page around it leave the chart (and its animation) alone', () => {
    const data = [{ period: '周一', revenue: 12 }];
    const view = render(<IncomeTrendChart data={data} height={200} />);
    view.rerender(<IncomeTrendChart data={data} height={200} />);
    expect(chart.setOption).toHaveBeenCalledTimes(1);
    view.rerender(<IncomeTrendChart data={[...data, { period: '周二', revenue: 30 }]} height={200} />);
    expect(chart.setOption).toHaveBeenCalledTimes(2);
  });
});
