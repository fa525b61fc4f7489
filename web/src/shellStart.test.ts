// What follows the session starts when its chunk has come, which may be after the restore has gone
// some way or all the way. Started late, it must end where it would have been had it started
// before the restore: the same stream open (or none), the same counters polled at once.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backend, ok } from '@/test/backend';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import type { AuthState } from '@/stores/useAuthStore';

class FakeEventSource {
  static instances: FakeEventSource[] = [];
  readyState = 0;
  onopen: (() => void) | null = null;
  onmessage: ((m: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
  }
  addEventListener() {}
  close() {
    this.readyState = 2;
  }
}

let host: FakeHost;
let stop: (() => void) | null = null;

// The counters polled at once: the station's figures and the unread notices.
const OVERVIEW = 'GET /api/v3/station/overview';
const UNREAD = 'GET /api/v3/messages/unread-count';

const CHECKING = { token: 'tok-1', loading: true };
const ESTABLISHED = { token: 'tok-1', loading: false, isLoggedIn: true, user: { id: 'u-1' } };
const NOBODY = { token: null, loading: false };

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('EventSource', FakeEventSource);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/**
 * A fresh page: the app root records the session from the start, the restore takes its steps and
 * what follows the session starts before step `at` (0: before the first, as if its chunk were
 * there at once). Answers the streams left open (by their query) and the counters polled so far.
 */
async function run(steps: object[], at: number) {
  vi.resetModules();
  FakeEventSource.instances = [];
  backend.reset();
  backend.on(OVERVIEW, ok({}));
  backend.on('GET /api/v3/station/disputes', ok({ total: 0 }));
  backend.on(UNREAD, ok({ count: 0 }));
  backend.on('GET /api/v3/messages', ok({ list: [], total: 0 }));
  backend.on('GET /api/v3/chat/conversations', ok({ items: [] }));
  backend.on('GET /api/v3/orders', ok({ list: [] }));
  host = installFakeHost();
  host.on('set_tray_badge', () => ({ value: null }));
  const { useAuthStore } = await import('@/stores/useAuthStore');
  const { startShell } = await import('@/shellStart');
  const recorded: [AuthState, AuthState][] = [];
  const recording = {
    steps: recorded,
    stop: useAuthStore.subscribe((state, previous) => void recorded.push([state, previous])),
  };
  try {
    for (let i = 0; i <= steps.length; i++) {
      if (i === at) stop = startShell(recording);
      if (i < steps.length) useAuthStore.setState(steps[i]);
    }
    // Less than the first poll's delay: only what polls at once has polled.
    await vi.advanceTimersByTimeAsync(1_000);
    return {
      open: FakeEventSource.instances
        .filter((source) => source.readyState !== 2)
        .map((source) => source.url.replace(/^[^?]*/, '')),
      polled: [backend.sent(OVERVIEW).length, backend.sent(UNREAD).length],
    };
  } finally {
    stop?.();
    stop = null;
    host.close();
  }
}

describe('startShell', () => {
  it.each([
    { name: 'a stored session restored', steps: [CHECKING, ESTABLISHED], open: ['?token=tok-1'], polled: 1 },
    { name: 'a stored session still being checked', steps: [CHECKING], open: [], polled: 0 },
    { name: 'no stored session', steps: [NOBODY], open: [''], polled: 0 },
    {
      name: 'a stored session that failed',
      steps: [CHECKING, { ...NOBODY, sessionExpired: true }],
      open: [],
      polled: 0,
    },
  ])('started at any step of $name, ends as if started before it', async ({ steps, open, polled }) => {
    for (let at = 0; at <= steps.length; at++) {
      expect(await run(steps, at), `started before step ${at}`).toEqual({ open, polled: [polled, polled] });
    }
  });
});
