// The notification stream: one event-source connection to the back end per
// page (stream/connection), an HTTP polling fallback beside it (stream/poller),
// and the dispatch of each new alert, once, to toast or pop-up, voice and
// listeners (stream/dispatch). Alerts are made well-typed where they enter
// (stream/normalize). A session's connection and polling are one state object
// that the end of the session replaces; what an account was told is kept for
// it (stream/state).
import { clearPendingTarget } from '@/services/notification/pendingTarget';
import { connectNotificationStream, disconnect, stopStreamWatchdog } from '@/services/stream/connection';
import { stopPollingFallback } from '@/services/stream/poller';
import { FIRST_RECONNECT_MS, account, page, replaceAccount } from '@/services/stream/state';
import type { NotificationListener, NotificationStreamBindings } from '@/services/stream/types';

export { STREAM_PATH, connectNotificationStream, isNotificationStreamOpen } from '@/services/stream/connection';
export { SEEN_CAPACITY, dispatchNotificationEvent, notificationEventKey } from '@/services/stream/dispatch';
export { isPollingFallbackRunning, runFallbackPoll } from '@/services/stream/poller';
export type {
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

/** Whom the stream serves: the session's token, and the account once the session is established. */
export interface StreamSession {
  token: string | null;
  /** A key of the logged-in account; null while nobody is logged in or the session is being checked. */
  account: string | null;
}

/**
 * Follows the session. Whatever ran for the previous session stops; the
 * stream runs again, at once rather than at the end of a back-off, only for an
 * established account, and only with what that account was already told. A
 * token still being checked gets no stream, so nothing is announced before it
 * is known whose alerts they are.
 */
export function switchNotificationStreamAccount(previous: StreamSession, next: StreamSession): void {
  if (previous.token === next.token && previous.account === next.account) return;
  halt();
  replaceAccount(next.token !== null ? next.account : null);
  if (previous.account !== null && previous.account !== next.account) {
    page.bindings.clearPopups();
    clearPendingTarget();
  }
  if (next.token !== null && next.account !== null && page.wanted) void connectNotificationStream(page.origin);
}

/** Sizes of the bounded sets, for the memory check of the benchmark and tests. */
export function notificationStreamSizes() {
  const { memory } = account();
  return {
    dispatchedKeys: memory.dispatched.size,
    seenInboxIds: memory.seenInboxIds.size,
    seenOrderIds: memory.seenOrderIds.size,
    conversations: memory.conversationUnread.size,
  };
}
