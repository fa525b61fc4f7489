// Test helpers of the pages: a page under the workbench's locale, and replies a test
// settles when it chooses.
import type { ReactElement } from 'react';
import { render } from '@testing-library/react';
import { ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';

export function renderPage(page: ReactElement) {
  // Without motion a closed dialog leaves the page at once; jsdom never ends an animation.
  return render(
    <ConfigProvider locale={zhCN} theme={{ token: { motion: false } }}>
      {page}
    </ConfigProvider>,
  );
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
