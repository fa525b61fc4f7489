// What the notification stream keeps. The connection and the polling of one
// logged-in session sit in one object that the end of the session replaces
// whole: work still running for an ended session holds the old object and can
// tell it is stale. What an account was told sits in its memory, which outlives
// the session: the same account logging in again is not told it twice, and
// another account starts with a memory of its own.
import type { NotificationListener, NotificationStreamBindings } from '@/services/stream/types';

export const FIRST_RECONNECT_MS = 1_000;
// Accounts whose memory is kept, most recent last; more are forgotten oldest first.
const REMEMBERED_ACCOUNTS = 10;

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
}

/** What one alert is, to tell two copies of it apart from two alerts. */
export interface AlertIdentity {
  type: string;
  /** "n:" or "m:" and the id of the inbox or chat message behind it. */
  own?: string;
  targetId?: string;
  targetKind?: string;
  sceneKey?: string;
}

export interface AccountMemory {
  /** Key of each alert already dispatched, with what it was; oldest first. */
  dispatched: Map<string, AlertIdentity>;
  seenInboxIds: Set<string>;
  seenOrderIds: Set<string>;
  conversationUnread: Map<string, number>;
}

export interface AccountState {
  connection: ConnectionState;
  poller: PollerState;
  memory: AccountMemory;
}

export function newAccountMemory(): AccountMemory {
  return { dispatched: new Map(), seenInboxIds: new Set(), seenOrderIds: new Set(), conversationUnread: new Map() };
}

function newAccountState(memory: AccountMemory): AccountState {
  return {
    connection: {
      source: null,
      reconnectTimer: null,
      reconnectDelay: FIRST_RECONNECT_MS,
      lastDataAt: 0,
      connectingSince: 0,
      watchdog: null,
    },
    poller: { running: false, timer: null, emptyCycles: 0, startedAt: 0 },
    memory,
  };
}

let current = newAccountState(newAccountMemory());
const memories = new Map<string, AccountMemory>();

/** The state of the session the stream serves now. */
export function account(): AccountState {
  return current;
}

/**
 * Starts afresh for the next session; the caller has stopped the old one's
 * timers. An account key brings back what that account was already told;
 * without one (nobody logged in) the session remembers nothing for later.
 */
export function replaceAccount(accountKey: string | null = null): void {
  let memory: AccountMemory | undefined;
  if (accountKey !== null) {
    memory = memories.get(accountKey);
    memories.delete(accountKey);
    memory ??= newAccountMemory();
    memories.set(accountKey, memory);
    while (memories.size > REMEMBERED_ACCOUNTS) memories.delete(memories.keys().next().value as string);
  }
  current = newAccountState(memory ?? newAccountMemory());
}

const unbound: NotificationStreamBindings = {
  token: () => null,
  showPopup: () => {},
  clearPopups: () => {},
  setConnected: () => {},
  setConnecting: () => {},
  setPollingFallback: () => {},
};

/** What outlives a session: the listeners, the bindings and whether a stream is wanted. */
export const page = {
  listeners: new Set<NotificationListener>(),
  bindings: unbound,
  origin: '',
  // Wanted between a connect and a shutdown; a logout pauses it, the next login resumes it.
  wanted: false,
};
