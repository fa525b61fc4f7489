// What the notification stream keeps. Everything learnt for one account sits in
// one object that the end of the account replaces whole: work still running for
// the previous account holds the old object and can tell it is stale.
import type { NotificationListener, NotificationStreamBindings } from '@/services/stream/types';

export const FIRST_RECONNECT_MS = 1_000;

export interface ConnectionState {
  source: EventSource | null;
  reconnectTimer: ReturnType<typeof setTimeout> | null;
  reconnectDelay: number;
  lastDataAt: number;
  connectingSince: number;
  watchdog: ReturnType<typeof setInterval> | null;
}

export interface PollerState {
  running: boolean;
  timer: ReturnType<typeof setInterval> | null;
  emptyCycles: number;
  startedAt: number;
  seenInboxIds: Set<string>;
  seenOrderIds: Set<string>;
  conversationUnread: Map<string, number>;
}

export interface AccountState {
  connection: ConnectionState;
  poller: PollerState;
  /** Keys of the alerts already dispatched, oldest first. */
  dispatchedKeys: Set<string>;
}

function newAccountState(): AccountState {
  return {
    connection: {
      source: null,
      reconnectTimer: null,
      reconnectDelay: FIRST_RECONNECT_MS,
      lastDataAt: 0,
      connectingSince: 0,
      watchdog: null,
    },
    poller: {
      running: false,
      timer: null,
      emptyCycles: 0,
      startedAt: 0,
      seenInboxIds: new Set(),
      seenOrderIds: new Set(),
      conversationUnread: new Map(),
    },
    dispatchedKeys: new Set(),
  };
}

let current = newAccountState();

/** The state of the account the stream serves now. */
export function account(): AccountState {
  return current;
}

/** Starts afresh for the next account; the caller has stopped the old one's timers. */
export function replaceAccount(): void {
  current = newAccountState();
}

const unbound: NotificationStreamBindings = {
  token: () => null,
  showPopup: () => {},
  clearPopups: () => {},
  setConnected: () => {},
  setConnecting: () => {},
  setPollingFallback: () => {},
};

/** What outlives an account: the listeners, the bindings and whether a stream is wanted. */
export const page = {
  listeners: new Set<NotificationListener>(),
  bindings: unbound,
  origin: '',
  // Wanted between a connect and a shutdown; a logout pauses it, the next login resumes it.
  wanted: false,
};
