// Grouped bars of order amount and operating income per station.
import { useMemo } from 'react';
import { Empty } from 'antd';
import * as echarts from 'echarts/core';
import { BarChart } from 'echarts/charts';
import { GridComponent, LegendComponent, TooltipComponent } from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import EChart, { type EChartOption } from '@/components/EChart';
import { axisValueLabel, incomeByStation, tooltipMoney, type StationIncome } from '@/features/region/rules';
import type { RegionIncomeDetail } from '@/features/region/types';
import { themeColorValue } from '@/shared/themeColors';

echarts.use([BarChart, GridComponent, TooltipComponent, LegendComponent, CanvasRenderer]);

const AXIS_GREY = '#8c8c8c';
const BAR_CORNERS: [number, number, number, number] = [4, 4, 0, 0];

export function stationIncomeOption(stations: readonly StationIncome[]): EChartOption {
  return {
    grid: { left: 8, right: 16, top: 36, bottom: 4, outerBoundsMode: 'same', outerBoundsContain: 'axisLabel' },
    tooltip: { trigger: 'axis', axisPointer: { type: 'shadow' }, valueFormatter: tooltipMoney },
    legend: { top: 0, right: 0, textStyle: { fontSize: 12 }, data: ['订单金额', '运营收益'] },
    xAxis: {
      type: 'category',
      data: stations.map((s) => s.name),
      axisTick: { alignWithLabel: true },
      axisLabel: { interval: 0, color: AXIS_GREY, rotate: stations.length > 4 ? 30 : 0 },
    },
    yAxis: {
      type: 'value',
      axisLabel: { color: AXIS_GREY, formatter: axisValueLabel },
      splitLine: { lineStyle: { color: '#f0f0f0' } },
    },
    series: [
      {
        name: '订单金额',
        type: 'bar',
        barMaxWidth: 28,
        itemStyle: { borderRadius: BAR_CORNERS, color: '#bae0ff' },
        data: stations.map((s) => s.totalAmount),
      },
      {
        name: '运营收益',
        type: 'bar',
        barMaxWidth: 28,
        itemStyle: {
          borderRadius: BAR_CORNERS,
          color: {
            type: 'linear',
            x: 0,
            y: 0,
            x2: 0,
            y2: 1,
            colorStops: [
              { offset: 0, color: themeColorValue.primary },
              { offset: 1, color: '#69b1ff' },
            ],
          },
        },
        data: stations.map((s) => s.income),
      },
    ],
    animationDuration: 600,
    animationEasing: 'cubicOut',
  };
}

export interface StationIncomeChartProps {
  details: readonly RegionIncomeDetail[];
  height?: number;
}

export default function StationIncomeChart({ details, height = 260 }: StationIncomeChartProps) {
  const option = useMemo(() => stationIncomeOption(incomeByStation(details)), [details]);
  if (details.length === 0) return <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无已结算明细" />;
  return <EChart option={option} style={{ height }} label="收入按站点构成" />;
}
