// Command bridge to the native host. The host relays DOM events on the top
// document; requests and replies carry JSON text in CustomEvent.detail.

const REQUEST_EVENT = 'quenmar-ipc';
const REPLY_EVENT = 'quenmar-ipc-reply';

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
}

const pending = new Map<number, Pending>();
let lastId = 0;

/** Parses a host message; null (after a warning) when it is not a JSON object. */
export function parseHostMessage(kind: string, detail: unknown): Record<string, unknown> | null {
  if (typeof detail !== 'string') {
    console.warn(`[host] ${kind}: detail is not a JSON string`, detail);
    return null;
  }
  let message: unknown;
  try {
    message = JSON.parse(detail);
  } catch {
    console.warn(`[host] ${kind}: detail is not JSON`, detail);
    return null;
  }
  if (typeof message !== 'object' || message === null || Array.isArray(message)) {
    console.warn(`[host] ${kind}: detail is not an object`, detail);
    return null;
  }
  return message as Record<string, unknown>;
}

function isId(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value > 0;
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error === undefined || error === null) return 'host reported an error without text';
  return JSON.stringify(error);
}

function onReply(event: Event): void {
  const message = parseHostMessage('reply', (event as CustomEvent).detail);
  if (message === null) return;
  if (!isId(message.id)) {
    console.warn('[host] reply: missing or invalid id', message);
    return;
  }
  const call = pending.get(message.id);
  if (call === undefined) return; // already settled, or not ours
  pending.delete(message.id);
  if (message.ok === true) {
    call.resolve(message.value === undefined ? null : message.value);
  } else {
    call.reject(errorText(message.error));
  }
}

document.addEventListener(REPLY_EVENT, onReply);

/**
 * Calls a host command. Resolves with the command's value (null when it has
 * none); rejects with the host's error text as a plain string.
 */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const id = ++lastId;
    let detail: string;
    try {
      detail = JSON.stringify({ id, cmd, args });
    } catch (error) {
      reject(error instanceof Error ? error.message : String(error));
      return;
    }
    // Registered before dispatch: a host may answer synchronously.
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail }));
  });
}
