// The notification stream: one event-source connection to the back end per
// page (stream/connection), an HTTP polling fallback beside it (stream/poller),
// and the dispatch of each new alert, once per key, to toast or pop-up, voice
// and listeners (stream/dispatch). What they learn for an account is one state
// object (stream/state) that the end of the account replaces.
import { clearPendingTarget } from '@/services/notificationService';
import { connectNotificationStream, disconnect, stopStreamWatchdog } from '@/services/stream/connection';
import { stopPollingFallback } from '@/services/stream/poller';
import { FIRST_RECONNECT_MS, account, page, replaceAccount } from '@/services/stream/state';
import type { NotificationListener, NotificationStreamBindings } from '@/services/stream/types';

export { STREAM_PATH, connectNotificationStream, isNotificationStreamOpen } from '@/services/stream/connection';
export { SEEN_CAPACITY, dispatchNotificationEvent, notificationEventKey } from '@/services/stream/dispatch';
export { runFallbackPoll } from '@/services/stream/poller';
export type {
  AlertPopup,
  NotificationEvent,
  NotificationListener,
  NotificationStreamBindings,
  StreamStatusSink,
} from '@/services/stream/types';

/** Connects the stream to the session, the pop-up queue and the status display. */
export function bindNotificationStream(bindings: NotificationStreamBindings): void {
  page.bindings = bindings;
}

export function subscribeNotificationEvents(listener: NotificationListener): () => void {
  page.listeners.add(listener);
  return () => {
    page.listeners.delete(listener);
  };
}

function halt(): void {
  disconnect();
  stopPollingFallback();
  stopStreamWatchdog();
  const connection = account().connection;
  connection.reconnectDelay = FIRST_RECONNECT_MS;
  connection.lastDataAt = 0;
  connection.connectingSince = 0;
  page.bindings.setConnected(false);
}

export function shutdownNotificationStream(): void {
  page.wanted = false;
  halt();
}

/**
 * Follows a change of the session token: what the previous account received
 * is not the next one's, and a new token connects at once rather than at the
 * end of a back-off.
 */
export function switchNotificationStreamAccount(previousToken: string | null, token: string | null): void {
  if (token === previousToken) return;
  if (previousToken !== null) {
    halt();
    replaceAccount();
    page.bindings.clearPopups();
    clearPendingTarget();
  }
  if (token !== null && page.wanted) {
    account().connection.reconnectDelay = FIRST_RECONNECT_MS;
    disconnect();
    void connectNotificationStream(page.origin);
  }
}

/** Sizes of the bounded sets, for the memory check of the benchmark and tests. */
export function notificationStreamSizes() {
  const { dispatchedKeys, poller } = account();
  return {
    dispatchedKeys: dispatchedKeys.size,
    seenInboxIds: poller.seenInboxIds.size,
    seenOrderIds: poller.seenOrderIds.size,
    conversations: poller.conversationUnread.size,
  };
}
