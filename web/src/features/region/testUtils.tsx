// Test helpers of the region pages: the providers a page runs under, a stand-in for
// the chart (jsdom has no canvas) that shows the option it was given, and held promises.
import type { ReactElement } from 'react';
import { configure, render } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import type { EChartProps } from '@/components/EChart';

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
  return render(
    // Without motion: jsdom never ends a CSS animation.
    <ConfigProvider locale={zhCN} theme={{ token: { motion: false } }}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path={path} element={page} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </ConfigProvider>,
  );
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
