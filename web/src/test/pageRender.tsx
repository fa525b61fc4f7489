// Test helpers of the pages: a page at a route of a router, under the workbench's locale with
// motion off; the wait for its loads; replies a test settles when it chooses.
import type { ReactElement, ReactNode } from 'react';
import { render, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';

// The static message holder renders outside the page's providers: without motion there
// too, so a destroyed message leaves the document at once.
ConfigProvider.config({
  holderRender: (children) => <ConfigProvider theme={{ token: { motion: false } }}>{children}</ConfigProvider>,
});

let location = '';

// Notes where the router is, whatever route shows.
function Probe() {
  location = useLocation().pathname;
  return null;
}

// What shows at any other route: where a navigation went.
function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

export interface PageAt {
  /** Where the router starts ("/orders/7?tab=mine"); "/" unless given. */
  path?: string;
  /** The route the page answers ("/orders/:id"); the path without its query unless given. */
  route?: string;
}

/**
 * Renders a page at `path` of a memory router, under the workbench's locale, with motion off
 * (without it a closed dialog leaves the page at once; jsdom never ends an animation). Any
 * other route shows a marker with its path (`data-testid="where"`); `currentPath()` tells
 * where the router is. A test that brings a router of its own (a `MemoryRouter` element) gets
 * only the locale and the motion around it.
 */
export function renderPage(page: ReactElement, { path = '/', route = path.split('?')[0] }: PageAt = {}) {
  location = '';
  const ownRouter = page.type === MemoryRouter;
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ConfigProvider locale={zhCN} theme={{ token: { motion: false } }}>
      {ownRouter ? (
        children
      ) : (
        <MemoryRouter initialEntries={[path]}>
          <Probe />
          {children}
        </MemoryRouter>
      )}
    </ConfigProvider>
  );
  const at = (shown: ReactElement) =>
    ownRouter ? (
      shown
    ) : (
      <Routes>
        <Route path={route} element={shown} />
        <Route path="*" element={<Where />} />
      </Routes>
    );
  const view = render(at(page), { wrapper });
  return { ...view, rerender: (next: ReactElement) => view.rerender(at(next)) };
}

/** The path the router of the last `renderPage` is at. */
export const currentPath = () => location;

// A table or card's spinner while it loads, and the skeletons that stand for a page's parts.
const LOADING = '.ant-spin-spinning, .ant-skeleton-active';

/**
 * Waits until no spinner turns and no skeleton shows in `within` (the document unless given).
 * While a table loads its spinner covers the rows and the pager and takes no clicks: a test
 * clicks there after this.
 */
export function waitForLoad(within: ParentNode = document): Promise<void> {
  return waitFor(() => {
    const loading = within.querySelector(LOADING);
    if (loading !== null) throw new Error(`still loading: ${loading.className}`);
  });
}

export { deferred, type Deferred } from './deferred';
