// The test back end: the one stand-in for the host's HTTP facility. The setup file routes
// every test's httpFetch here (src/test/setup.ts), so a page or a store under test goes through
// its real endpoint functions and their readers, and the test answers on the wire.
//
// A request is answered by, in this order: the answers queued for its method and path (`once`),
// the standing answer of its method and path (`on`), the answers queued for any request in
// arrival order (`answer`). A request none of these knows is recorded in `unknown`, answered
// with a 404, and fails the test at its end. Every request is recorded as it was sent. The
// setup file empties the back end after each test.
import { vi, type Mock } from 'vitest';
import { deferred } from './deferred';
import { noteUnexpected } from './unexpected';

// The back end's origin, as @/api/client has it; not imported from there, so that the setup file
// does not load the client ahead of a test's own mocks.
const apiBaseUrl: string = __BACKEND_ORIGIN__;

export type FetchFn = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export interface SentRequest {
  url: string;
  method: string;
  /** The back end's path ("/api/v3/..."), or the whole address without its query for another host. */
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  /** The body exactly as the client passed it. */
  body: BodyInit | null | undefined;
  /** The body read as JSON; undefined when none was sent or it is not JSON (an upload). */
  json: unknown;
}

/** One outcome: an answer (status and JSON body, or a raw text), or a transport failure. */
export type Outcome =
  | { status: number; body?: unknown; raw?: string }
  | { fail: string }
  /** Answers when the promise settles, so a test can hold a request open. */
  | { later: Promise<Outcome> };

export type Handler = (request: SentRequest) => Outcome | Promise<Outcome>;
type Answer = Outcome | Handler;

/** The back end's envelope around data. */
export const ok = (data: unknown = true): Outcome => ({ status: 200, body: { code: 0, msg: 'ok', data } });
/** A refusal: the status with the back end's message, or with an empty body when there is none. */
export const refuse = (status: number, msg?: string): Outcome =>
  msg === undefined ? { status } : { status, body: { code: status, msg } };

/** An answer the test gives when it chooses: the request stays open until `release`. */
export function held(): { promise: Promise<Outcome>; release: (outcome: Outcome) => void; later: Outcome } {
  const { promise, resolve } = deferred<Outcome>();
  return { promise, release: resolve, later: { later: promise } };
}

export interface Backend {
  fetch: Mock<FetchFn>;
  /** Every request, in order. */
  requests: SentRequest[];
  /** "METHOD /path" of every request nothing answered. */
  unknown: string[];
  /** Answers every request to "METHOD /path" (no query) with this, until replaced. */
  on(route: string, answer: Answer): void;
  on(method: string, path: string, answer: Answer): void;
  /** Answers the next request to "METHOD /path", before any standing answer. */
  once(route: string, answer: Answer): void;
  once(method: string, path: string, answer: Answer): void;
  /** Queues outcomes for any request, answered in arrival order after the routes. */
  answer(...outcomes: Outcome[]): void;
  /** The requests to "METHOD /path", in order. */
  sent(route: string): SentRequest[];
  sent(method: string, path: string): SentRequest[];
  /** Forgets every answer and request. */
  reset(): void;
}

function headerRecord(headers: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  new Headers(headers).forEach((value, name) => (out[name] = value));
  return out;
}

function readJson(body: BodyInit | null | undefined): unknown {
  if (typeof body !== 'string') return undefined;
  try {
    return JSON.parse(body);
  } catch {
    return undefined;
  }
}

function response(outcome: { status: number; body?: unknown; raw?: string }): Response {
  const text = outcome.raw !== undefined ? outcome.raw : outcome.body === undefined ? '' : JSON.stringify(outcome.body);
  // Response refuses a body on these statuses.
  const bodyless = [204, 205, 304].includes(outcome.status);
  return new Response(bodyless ? null : text, { status: outcome.status });
}

const routeKey = (method: string, path: string) => `${method.toUpperCase()} ${path}`;
// "GET /x" or ("GET", "/x").
const keyOf = (first: string, path?: string) => {
  if (path !== undefined) return routeKey(first, path);
  const space = first.indexOf(' ');
  return routeKey(first.slice(0, space), first.slice(space + 1));
};

export function createBackend(): Backend {
  const requests: SentRequest[] = [];
  const unknown: string[] = [];
  const standing = new Map<string, Answer>();
  const queued = new Map<string, Answer[]>();
  const inOrder: Outcome[] = [];

  const fetch = vi.fn<FetchFn>(async (input, init) => {
    const address = String(input);
    const url = new URL(address);
    const request: SentRequest = {
      url: address,
      method: init?.method ?? 'GET',
      path: address.startsWith(apiBaseUrl) ? url.pathname : `${url.origin}${url.pathname}`,
      query: Object.fromEntries(url.searchParams),
      headers: headerRecord(init?.headers),
      body: init?.body,
      json: readJson(init?.body),
    };
    requests.push(request);
    const key = routeKey(request.method, request.path);
    const answer = queued.get(key)?.shift() ?? standing.get(key) ?? inOrder.shift();
    if (answer === undefined) {
      unknown.push(key);
      noteUnexpected(`test back end: no answer for ${key}`);
      return response(refuse(404, `test back end: no answer for ${key}`) as { status: number; body: unknown });
    }
    let outcome = typeof answer === 'function' ? await answer(request) : answer;
    while ('later' in outcome) outcome = await outcome.later;
    if ('fail' in outcome) throw new Error(outcome.fail);
    return response(outcome);
  });

  function on(first: string, second: string | Answer, third?: Answer) {
    if (typeof second === 'string') standing.set(keyOf(first, second), third as Answer);
    else standing.set(keyOf(first), second);
  }
  function once(first: string, second: string | Answer, third?: Answer) {
    const [key, answer] = typeof second === 'string' ? [keyOf(first, second), third as Answer] : [keyOf(first), second];
    queued.set(key, [...(queued.get(key) ?? []), answer]);
  }
  function sent(first: string, path?: string) {
    const key = keyOf(first, path);
    return requests.filter((r) => routeKey(r.method, r.path) === key);
  }

  return {
    fetch,
    requests,
    unknown,
    on,
    once,
    answer: (...outcomes) => void inOrder.push(...outcomes),
    sent,
    reset() {
      requests.length = 0;
      unknown.length = 0;
      standing.clear();
      queued.clear();
      inOrder.length = 0;
      fetch.mockReset();
    },
  };
}

/** The back end every test's httpFetch reaches (see src/test/setup.ts). */
export const backend: Backend = createBackend();

/**
 * What one endpoint call sends: its method, its path with the query, and its body read as JSON.
 * The call gets a plain success; the endpoint tables of each area use it.
 */
export async function sentBy(call: () => Promise<unknown>): Promise<{ method: string; path: string; body: unknown }> {
  backend.answer(ok({ done: true }));
  await call();
  const [request] = backend.requests;
  return {
    method: request.method,
    path: request.url.slice(apiBaseUrl.length),
    body: request.body === undefined ? undefined : JSON.parse(String(request.body)),
  };
}
