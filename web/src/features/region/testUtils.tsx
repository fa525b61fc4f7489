// Test helpers of the region pages, on top of the workbench's page helper: a page at a route,
// with a marker that shows where a navigation went, and a stand-in for the chart (jsdom has
// no canvas) that shows the option it was given.
import type { ReactElement } from 'react';
import { configure } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { ConfigProvider } from 'antd';
import type { EChartProps } from '@/components/EChart';
import { renderPage as renderInLocale } from '@/test/pageRender';

// These pages render large tables: on a loaded machine a first paint can take seconds.
configure({ asyncUtilTimeout: 15_000 });

// The static message holder renders outside the page's providers: without motion there
// too, so a destroyed message leaves the document at once.
ConfigProvider.config({
  holderRender: (children) => <ConfigProvider theme={{ token: { motion: false } }}>{children}</ConfigProvider>,
});

export function ChartStandIn({ option, label }: EChartProps) {
  return <div role="img" aria-label={label} data-option={JSON.stringify(option)} />;
}

/** The option a stand-in chart was given. */
export function chartOption(element: HTMLElement): Record<string, unknown> {
  return JSON.parse(element.getAttribute('data-option') ?? 'null') as Record<string, unknown>;
}

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

export function renderPage(page: ReactElement, path = '/') {
  return renderInLocale(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={path} element={page} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}
