// @ts-nocheck -- the '@/' modules are typed by the app's own config, not the node one that lists e2e/.
// Test build only, loaded on demand so the stream tests and benchmark run without it:
// the three polling stores, started the way the workbench starts them at mount, and
// the pop-up host in a React root of its own under a memory router, with the orders' part of
// the cards handed to it as the app root hands it.
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, useLocation } from 'react-router';
import { popupOrders } from '@/features/orders/popupOrders';
import { PopupHost } from '@/layout/PopupHost';
import { PopupOrdersContext } from '@/layout/popupOrders';
import { startAccountReset } from '@/stores/accountReset';
import { useChatStore } from '@/stores/useChatStore';
import { startTrayBadge, useNotificationStore } from '@/stores/useNotificationStore';
import { useOrderStore } from '@/stores/useOrderStore';

export { useChatStore, useNotificationStore, useOrderStore };
export { POLL_DELAYS_MS } from '@/stores/polling';

// As the app root does at start: the tray badge follows the unread count, and an
// account change resets the stores and polls them at once.
startTrayBadge();
startAccountReset();

/** Same order as the workbench's mount: the polling of all three stores, then the stream subscriptions. */
export function startStores() {
  useOrderStore.getState().startPolling();
  useNotificationStore.getState().startPolling();
  useChatStore.getState().startPolling();
  useNotificationStore.getState().startSse();
  useChatStore.getState().startSse();
}

// Where the card navigated to, for the test to read.
function Location() {
  return h('output', { 'data-testid': 'location' }, useLocation().pathname);
}

export function mountPopups() {
  const container = document.createElement('div');
  document.body.appendChild(container);
  createRoot(container).render(
    h(
      PopupOrdersContext.Provider,
      { value: popupOrders },
      h(MemoryRouter, { initialEntries: ['/'] }, h(Location), h(PopupHost)),
    ),
  );
}
