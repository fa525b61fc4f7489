// Test helpers of the region pages (rendered with renderPage of @/test/pageRender): a stand-in
// for the chart (jsdom has no canvas) that shows the option it was given.
import type { EChartProps } from '@/components/EChart';

export function ChartStandIn({ option, label }: EChartProps) {
  return <div role="img" aria-label={label} data-option={JSON.stringify(option)} />;
}

/** The option a stand-in chart was given. */
export function chartOption(element: HTMLElement): Record<string, unknown> {
  return JSON.parse(element.getAttribute('data-option') ?? 'null') as Record<string, unknown>;
}
