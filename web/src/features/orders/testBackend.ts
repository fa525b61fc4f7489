// The order back end's former interface, kept for the pop-up card's request tests, on top of the
// one test back end (src/test/backend.ts): answers by "METHOD /path", a request's body as JSON or
// null. New tests use src/test/backend.ts itself.
import { createBackend, held as heldOutcome, type Outcome, type SentRequest } from '@/test/backend';

export { openDialogs, shownMessages } from '@/test/messages';

export interface SeenRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  /** The JSON body, or null (none, or not JSON: an upload). */
  body: unknown;
}

/** What a route answers: data for a 200, or a status with the back end's message. */
export type Answer = { data: unknown } | { status: number; msg?: string };
type Handler = (request: SeenRequest) => Answer | Promise<Answer>;

export interface TestBackend {
  fetch: (input: string | URL | Request, init?: RequestInit) => Promise<Response>;
  requests: SeenRequest[];
  unknown: string[];
  /** Sets the answer of "METHOD /path" (no query); a later call replaces it. */
  on: (route: string, answer: Answer | Handler) => void;
  /** The requests of "METHOD /path", in order. */
  sent: (route: string) => SeenRequest[];
}

export const ok = (data: unknown): Answer => ({ data });
export const refused = (status: number, msg?: string): Answer => ({ status, msg });

/** A promise the test settles: holds a request open until `release`. */
export function held(): { promise: Promise<Answer>; release: (answer: Answer) => void } {
  const { promise, release } = heldOutcome();
  return { promise: promise as unknown as Promise<Answer>, release: release as unknown as (answer: Answer) => void };
}

const outcome = (answer: Answer): Outcome =>
  'data' in answer
    ? { status: 200, body: { code: 0, msg: 'ok', data: answer.data } }
    : answer.msg === undefined
      ? { status: answer.status }
      : { status: answer.status, body: { code: answer.status, msg: answer.msg } };

const seen = (request: SentRequest): SeenRequest => ({
  method: request.method,
  path: request.path,
  query: request.query,
  body: request.json ?? null,
});

export function createTestBackend(): TestBackend {
  const inner = createBackend();
  return {
    fetch: inner.fetch,
    get requests() {
      return inner.requests.map(seen);
    },
    unknown: inner.unknown,
    on: (route, answer) =>
      inner.on(route, async (request) => outcome(typeof answer === 'function' ? await answer(seen(request)) : answer)),
    sent: (route) => inner.sent(route).map(seen),
  };
}
