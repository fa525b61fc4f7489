// @ts-nocheck -- the '@/' modules are typed by the app's own config, not the node one that lists e2e/.
// Test build only: the real stream client, alert toasts, pop-up queue and
// session store over the real host bridge, handed to the browser test through one global.
import { apiBaseUrl } from '@/api/client';
import * as stream from '@/services/notificationStream';
import * as toasts from '@/services/notification/toasts';
import { startAlertBindings } from '@/stores/alertBindings';
import { useAuthStore } from '@/stores/useAuthStore';
import { usePopupStore } from '@/stores/usePopupStore';

// As the app root does at start: the stream follows the session and queues pop-up cards.
startAlertBindings();

// When each pop-up card was queued, for the benchmark.
const queuedAt = [];
usePopupStore.subscribe((state, previous) => {
  if (state.items.length > 0 && state.items[state.items.length - 1] !== previous.items[previous.items.length - 1]) {
    queuedAt.push({ title: state.items[state.items.length - 1].title, at: performance.timeOrigin + performance.now() });
  }
});

// The stores and the pop-up host come in a chunk of their own, loaded only by the tests that use them.
const loadWorkbench = () => import('./workbench.js');

window.__quenmarStream = { apiBaseUrl, stream, toasts, useAuthStore, usePopupStore, queuedAt, loadWorkbench };
