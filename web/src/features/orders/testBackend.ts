// A back end for the order pages' tests, behind the host's HTTP facility: answers by
// method and path, records every request, and answers what it does not know with a
// 404 that the test can see in `unknown`.
import { apiBaseUrl } from '@/api/client';
import { deferred } from '@/test/pageRender';
import { noteUnexpected } from '@/test/unexpected';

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
  const { promise, resolve } = deferred<Answer>();
  return { promise, release: resolve };
}

export function createTestBackend(): TestBackend {
  const routes = new Map<string, Handler>();
  const requests: SeenRequest[] = [];
  const unknown: string[] = [];

  const fetch: TestBackend['fetch'] = async (input, init) => {
    const url = new URL(String(input));
    const path = url.href.slice(apiBaseUrl.length).split('?')[0];
    let body: unknown = null;
    if (typeof init?.body === 'string') body = JSON.parse(init.body);
    const request: SeenRequest = {
      method: init?.method ?? 'GET',
      path,
      query: Object.fromEntries(url.searchParams),
      body,
    };
    requests.push(request);
    const route = `${request.method} ${path}`;
    const handler = routes.get(route);
    if (handler === undefined) {
      unknown.push(route);
      noteUnexpected(`test back end: no route for ${route}`);
      return new Response(JSON.stringify({ code: 404, msg: `no route ${route}` }), { status: 404 });
    }
    const answer = await handler(request);
    if ('data' in answer) return new Response(JSON.stringify({ code: 0, msg: 'ok', data: answer.data }), { status: 200 });
    const text = answer.msg === undefined ? '' : JSON.stringify({ code: answer.status, msg: answer.msg });
    return new Response(text, { status: answer.status });
  };

  return {
    fetch,
    requests,
    unknown,
    on: (route, answer) => void routes.set(route, typeof answer === 'function' ? answer : () => answer),
    sent: (route) => requests.filter((r) => `${r.method} ${r.path}` === route),
  };
}

// The page's in-page messages and dialogs stay in the document while they leave (jsdom
// never ends their animation); only the ones not leaving are shown.
const shown = (selector: string) =>
  [...document.querySelectorAll<HTMLElement>(selector)].filter((node) => !node.className.includes('-leave'));

/** The texts of the in-page messages now shown. */
export const shownMessages = (): string[] => shown('.ant-message-notice').map((node) => node.textContent ?? '');

/** The confirmation dialogs now open. */
export const openDialogs = (): HTMLElement[] => shown('.ant-modal[role="dialog"]');
