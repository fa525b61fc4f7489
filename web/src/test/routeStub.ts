// A back end for page tests, answered by method and path instead of by arrival order,
// since a page may start several loads at once. Every request is recorded as sent.
import { apiBaseUrl } from '@/api/client';

export interface RouteRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  /** The JSON body parsed, or undefined when none was sent. */
  body: unknown;
}

export type RouteOutcome =
  | { status: number; body?: unknown }
  | { fail: string }
  /** Answers when the promise settles, so a test can hold a request open. */
  | { later: Promise<RouteOutcome> };

type Answer = RouteOutcome | ((request: RouteRequest) => RouteOutcome);

export interface RouteStub {
  fetch: (input: string | URL | Request, init?: RequestInit) => Promise<Response>;
  sent: RouteRequest[];
  /** Answers every request to method and path with this, until replaced. */
  on: (method: string, path: string, answer: Answer) => void;
  /** Answers the next request to method and path with this, before any standing answer. */
  once: (method: string, path: string, answer: Answer) => void;
  sentTo: (method: string, path: string) => RouteRequest[];
}

export const ok = (data: unknown = true): RouteOutcome => ({ status: 200, body: { code: 0, msg: 'ok', data } });
export const refuse = (status: number, msg: string): RouteOutcome => ({ status, body: { code: status, msg } });

function parseBody(body: BodyInit | null | undefined): unknown {
  if (body === undefined || body === null) return undefined;
  return typeof body === 'string' ? JSON.parse(body) : body;
}

export function createRouteStub(): RouteStub {
  const sent: RouteRequest[] = [];
  const standing = new Map<string, Answer>();
  const queued = new Map<string, Answer[]>();
  const key = (method: string, path: string) => `${method.toUpperCase()} ${path}`;

  const fetch: RouteStub['fetch'] = async (input, init) => {
    const url = new URL(String(input));
    const request: RouteRequest = {
      method: init?.method ?? 'GET',
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      body: parseBody(init?.body),
    };
    if (!String(input).startsWith(apiBaseUrl)) throw new Error(`routeStub: not the back end: ${String(input)}`);
    sent.push(request);
    const k = key(request.method, request.path);
    const answer = queued.get(k)?.shift() ?? standing.get(k);
    // An unknown route fails at once (a 4xx is not retried), naming itself.
    let outcome: RouteOutcome = answer === undefined ? refuse(404, `routeStub: no answer for ${k}`) : typeof answer === 'function' ? answer(request) : answer;
    while ('later' in outcome) outcome = await outcome.later;
    if ('fail' in outcome) throw new Error(outcome.fail);
    return new Response(outcome.body === undefined ? '' : JSON.stringify(outcome.body), { status: outcome.status });
  };

  return {
    fetch,
    sent,
    on: (method, path, answer) => void standing.set(key(method, path), answer),
    once: (method, path, answer) => {
      const k = key(method, path);
      queued.set(k, [...(queued.get(k) ?? []), answer]);
    },
    sentTo: (method, path) => sent.filter((r) => key(r.method, r.path) === key(method, path)),
  };
}
