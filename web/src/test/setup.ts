import '@testing-library/jest-dom/vitest';
import { act, cleanup, configure } from '@testing-library/react';
import { message, Modal, notification } from 'antd';
import { afterAll, afterEach, vi } from 'vitest';
import { backend } from './backend';
import { takeUnexpected } from './unexpected';

// Every request through the host's HTTP facility reaches the test back end (./backend.ts); the
// rest of the module (the multipart helpers) is the real one. The facility's own tests undo this
// (vi.unmock) and answer its commands through the fake host.
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: (input: string | URL | Request, init?: RequestInit) => backend.fetch(input, init),
}));

// The stores a test may have changed, back to how they were made. Imported only now, after the
// test file loaded them under its own mocks: imported here at the start, they would be loaded
// ahead of those mocks and keep the real endpoints.
async function resetStores() {
  const stores = await Promise.all([
    import('@/stores/useAuthStore').then((m) => m.useAuthStore),
    import('@/stores/useChatStore').then((m) => m.useChatStore),
    import('@/stores/useDashboardStore').then((m) => m.useDashboardStore),
    import('@/stores/useNotificationStore').then((m) => m.useNotificationStore),
    import('@/stores/useOrderStore').then((m) => m.useOrderStore),
    import('@/stores/usePopupStore').then((m) => m.usePopupStore),
    import('@/stores/useStreamStatusStore').then((m) => m.useStreamStatusStore),
  ]);
  for (const store of stores as { setState: (state: object, replace: true) => void; getInitialState: () => object }[]) {
    store.setState(store.getInitialState(), true);
  }
}

afterEach(async () => {
  cleanup();
  const unexpected = takeUnexpected();
  backend.reset();
  await resetStores();
  if (unexpected.length > 0)
    throw new Error(`the test's seams were asked what they do not know:\n${unexpected.join('\n')}`);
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

// findBy* and waitFor give a loaded machine more than the default second: the pages with large
// tables and dialogs can take seconds to paint in jsdom.
configure({ asyncUtilTimeout: 15_000 });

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
