// Donut of residents per bound community.
import { useMemo } from 'react';
import { Empty } from 'antd';
import * as echarts from 'echarts/core';
import { PieChart } from 'echarts/charts';
import { LegendComponent, TooltipComponent } from 'echarts/components';
import { CanvasRenderer } from 'echarts/renderers';
import EChart, { type EChartOption } from '@/components/EChart';
import type { ChartEntry } from '@/features/region/rules';

echarts.use([PieChart, TooltipComponent, LegendComponent, CanvasRenderer]);

export function residentsOption(data: readonly ChartEntry[]): EChartOption {
  return {
    tooltip: { trigger: 'item', formatter: '{b}: {c} ({d}%)' },
    legend: { type: 'scroll', orient: 'vertical', right: 0, top: 'middle', textStyle: { fontSize: 12 } },
    series: [
      {
        type: 'pie',
        radius: ['42%', '70%'],
        center: ['38%', '50%'],
        avoidLabelOverlap: true,
        itemStyle: { borderRadius: 6, borderColor: '#fff', borderWidth: 2 },
        label: { show: false },
        emphasis: { label: { show: true, fontSize: 13, fontWeight: 600 } },
        data: data.map((entry) => ({ ...entry })),
      },
    ],
    animationDuration: 600,
  };
}

export interface CommunityResidentsChartProps {
  data: readonly ChartEntry[];
  height?: number;
}

export default function CommunityResidentsChart({ data, height = 240 }: CommunityResidentsChartProps) {
  const shown = useMemo(() => data.filter((entry) => entry.value > 0), [data]);
  const option = useMemo(() => residentsOption(shown), [shown]);
  if (shown.length === 0) return <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无已绑定小区数据" />;
  return <EChart option={option} style={{ height }} label="已绑定小区居民数" />;
}
