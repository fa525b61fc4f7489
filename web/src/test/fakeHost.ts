// A host at the DOM-event level: it receives what the page dispatches on
// 'quenmar-ipc' and answers the way the native bridge does.
import { noteUnexpected } from './unexpected';

export interface Request {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

/** What a command answers: a value, a failure text, or nothing yet (the test replies itself). */
export type Answer = { value?: unknown } | { error: string } | 'hold';
export type Responder = (request: Request) => Answer;

export interface FakeHost {
  /** Every request received, in order. */
  requests: Request[];
  /** Sets how a command answers; an unknown command is refused with "unknown command NAME" and fails the test. */
  on(cmd: string, responder: Responder): void;
  /** Sends raw reply detail, exactly as given. */
  replyRaw(detail: unknown): void;
  reply(id: number, body: { value?: unknown } | { error: string }): void;
  emit(event: string, id: number, handler: number, payload: unknown): void;
  close(): void;
}

export function installFakeHost(): FakeHost {
  const requests: Request[] = [];
  const responders = new Map<string, Responder>();

  const replyRaw = (detail: unknown) => {
    document.dispatchEvent(new CustomEvent('quenmar-ipc-reply', { detail }));
  };
  const reply: FakeHost['reply'] = (id, body) => {
    const message = 'error' in body ? { id, ok: false, error: body.error } : { id, ok: true, ...body };
    replyRaw(JSON.stringify(message));
  };

  const onRequest = (event: Event) => {
    const request = JSON.parse((event as CustomEvent<string>).detail) as Request;
    requests.push(request);
    const responder = responders.get(request.cmd);
    if (!responder) noteUnexpected(`fake host: unknown command ${request.cmd}`);
    const answer: Answer = responder ? responder(request) : { error: `unknown command ${request.cmd}` };
    if (answer === 'hold') return;
    // The real bridge answers asynchronously.
    setTimeout(() => reply(request.id, answer), 0);
  };
  document.addEventListener('quenmar-ipc', onRequest);

  return {
    requests,
    on: (cmd, responder) => void responders.set(cmd, responder),
    replyRaw,
    reply,
    emit(event, id, handler, payload) {
      const detail = JSON.stringify({ event, id, handler, payload });
      document.dispatchEvent(new CustomEvent('quenmar-ipc-event', { detail }));
    },
    close: () => document.removeEventListener('quenmar-ipc', onRequest),
  };
}
