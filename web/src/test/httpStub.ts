// What a test's httpFetch answers: a scripted queue of outcomes, with every
// request the client handed to the host recorded as it was sent.
import { vi, type Mock } from 'vitest';
import { noteUnexpected } from './unexpected';

export type FetchFn = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  /** The body exactly as the client passed it. */
  body: BodyInit | null | undefined;
}

/** One outcome: an answer (status and body), or a transport failure. */
export type Outcome =
  | { status: number; body?: unknown; raw?: string }
  | { fail: string }
  /** Answers when the promise settles, so a test can hold a request open. */
  | { later: Promise<Outcome> };

export interface HttpStub {
  fetch: Mock<FetchFn>;
  sent: SentRequest[];
  /** Queues outcomes, answered in order; with the queue empty a request fails the test. */
  answer: (...outcomes: Outcome[]) => void;
  reset: () => void;
}

function headerRecord(headers: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  new Headers(headers).forEach((value, name) => (out[name] = value));
  return out;
}

function response(outcome: { status: number; body?: unknown; raw?: string }): Response {
  const text =
    outcome.raw !== undefined ? outcome.raw : outcome.body === undefined ? '' : JSON.stringify(outcome.body);
  // Response refuses a body on these statuses.
  const bodyless = [204, 205, 304].includes(outcome.status);
  return new Response(bodyless ? null : text, { status: outcome.status });
}

export function createHttpStub(): HttpStub {
  const sent: SentRequest[] = [];
  const queue: Outcome[] = [];
  const fetch = vi.fn<FetchFn>(async (input, init) => {
    sent.push({
      url: String(input),
      method: init?.method ?? 'GET',
      headers: headerRecord(init?.headers),
      body: init?.body,
    });
    let next = queue.shift();
    if (next === undefined) {
      noteUnexpected(`httpStub: no answer queued for ${String(input)}`);
      throw new Error(`httpStub: no answer queued for ${String(input)}`);
    }
    while ('later' in next) next = await next.later;
    if ('fail' in next) throw new Error(next.fail);
    return response(next);
  });
  return {
    fetch,
    sent,
    answer: (...outcomes) => void queue.push(...outcomes),
    reset() {
      sent.length = 0;
      queue.length = 0;
      fetch.mockClear();
    },
  };
}
