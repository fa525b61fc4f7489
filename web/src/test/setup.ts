import '@testing-library/jest-dom/vitest';
import { act, cleanup, configure } from '@testing-library/react';
import { message, Modal, notification } from 'antd';
import { afterAll, afterEach } from 'vitest';
import { takeUnexpected } from './unexpected';

afterEach(() => {
  cleanup();
  const unexpected = takeUnexpected();
  if (unexpected.length > 0) throw new Error(`the test's seams were asked what they do not know:\n${unexpected.join('\n')}`);
});

// React runs queued work on setImmediate; let it run while the document still exists, or a
// render left over from the file's last test meets a torn-down environment ("window is not defined").
// The component library's static message, notification and confirm calls render in roots of their
// own, which cleanup() does not know; they go first.
// Inside act() React flushes what they schedule before returning, not on a later tick.
afterAll(async () => {
  await act(async () => {
    message.destroy();
    notification.destroy();
    Modal.destroyAll();
  });
  cleanup();
  await new Promise((resolve) => setTimeout(resolve, 50));
});

// findBy* and waitFor give a loaded machine more than the default second.
configure({ asyncUtilTimeout: 5_000 });

// jsdom has no matchMedia; the component library's responsive hooks need it.
if (typeof window.matchMedia !== 'function') {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

// jsdom has no ResizeObserver; the menu's overflow handling and the drop-downs observe sizes.
if (typeof globalThis.ResizeObserver !== 'function') {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
