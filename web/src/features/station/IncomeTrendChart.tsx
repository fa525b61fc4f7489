// The station's revenue of the last days as bars.
import { useMemo } from 'react';
import { Empty } from 'antd';
import * as echarts from 'echarts/core';
import { BarChart } from 'echarts/charts';
import { GridComponent, TooltipComponent } from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import EChart, { type EChartOption } from '@/components/EChart';
import { themeColorValue } from '@/shared/themeColors';

echarts.use([BarChart, GridComponent, TooltipComponent, CanvasRenderer]);

export interface TrendItem {
  period: string;
  revenue: number;
}

export interface IncomeTrendChartProps {
  data: readonly TrendItem[];
  height?: number;
}

const GREY = '#8c8c8c';
const BLUE = themeColorValue.primary;

/** Value-axis labels: from 10,000 on in units of 10,000 ("w"). */
export function axisValueLabel(value: number): string {
  return value >= 10_000 ? `${(value / 10_000).toFixed(1)}w` : String(value);
}

export function tooltipValue(value: unknown): string {
  return `¥${(Number(value) || 0).toFixed(2)}`;
}

export function barLabel(value: unknown): string {
  const amount = Number(value) || 0;
  return amount > 0 ? `¥${amount.toFixed(0)}` : '';
}

export function incomeTrendOption(data: readonly TrendItem[]): EChartOption {
  return {
    grid: { left: 8, right: 16, top: 24, bottom: 4, containLabel: true },
    tooltip: {
      trigger: 'axis',
      axisPointer: { type: 'shadow' },
      valueFormatter: (value) => tooltipValue(value),
    },
    xAxis: {
      type: 'category',
      data: data.map((item) => item.period),
      axisTick: { alignWithLabel: true },
      axisLabel: { color: GREY },
    },
    yAxis: {
      type: 'value',
      axisLabel: { color: GREY, formatter: (value: number) => axisValueLabel(value) },
      splitLine: { lineStyle: { color: '#f0f0f0' } },
    },
    series: [
      {
        type: 'bar',
        data: data.map((item) => item.revenue),
        barMaxWidth: 36,
        itemStyle: {
          borderRadius: [4, 4, 0, 0],
          color: {
            type: 'linear',
            x: 0,
            y: 0,
            x2: 0,
            y2: 1,
            colorStops: [
              { offset: 0, color: BLUE },
              { offset: 1, color: '#69b1ff' },
            ],
          },
        },
        label: {
          show: true,
          position: 'top',
          color: BLUE,
          fontSize: 11,
          formatter: (params) => barLabel((params as { value?: unknown }).value),
        },
      },
    ],
    animationDuration: 600,
    animationEasing: 'cubicOut',
  };
}

export default function IncomeTrendChart({ data, height = 220 }: IncomeTrendChartProps) {
  // A new option redraws the chart with its animation: only new data may do that, not a
  // render of the page around it (an order event updating a counter).
  const option = useMemo(() => incomeTrendOption(data), [data]);
  if (data.length === 0) return <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无趋势数据" />;
  return <EChart option={option} style={{ height }} label="收入趋势" />;
}
