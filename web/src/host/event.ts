// Host events: the host delivers each emitted event to every registration,
// addressed by the handler id the page chose when it registered.
import { invoke, parseHostMessage } from '@/host/ipc';

const HOST_EVENT = 'quenmar-ipc-event';

export interface HostEvent<T> {
  event: string;
  /** Id of the registration, as answered by plugin:event|listen. */
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => void;

interface Registration {
  event: string;
  callback: EventCallback<unknown>;
}

const registrations = new Map<number, Registration>();
let lastHandlerId = 0;

function onHostEvent(domEvent: Event): void {
  const message = parseHostMessage('event', (domEvent as CustomEvent).detail);
  if (message === null) return;
  const { event, id, handler, payload } = message;
  if (typeof event !== 'string' || typeof handler !== 'number' || typeof id !== 'number') {
    console.warn('[host] event: missing event, id or handler', message);
    return;
  }
  const registration = registrations.get(handler);
  if (registration === undefined || registration.event !== event) return;
  registration.callback({ event, id, payload: payload === undefined ? null : payload });
}

document.addEventListener(HOST_EVENT, onHostEvent);

/** Ends a registration on the host side. */
export function unlisten(event: string, eventId: number): Promise<void> {
  return invoke<void>('plugin:event|unlisten', { event, eventId });
}

/** Registers handler for a host event; resolves once the host has accepted it. */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const handlerId = ++lastHandlerId;
  // Stored first so an event emitted before the reply arrives is not lost.
  registrations.set(handlerId, { event, callback: handler as EventCallback<unknown> });
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: handlerId,
    });
  } catch (error) {
    registrations.delete(handlerId);
    throw error;
  }
  return () => {
    if (!registrations.delete(handlerId)) return;
    unlisten(event, eventId).catch((error: unknown) => {
      console.warn(`[host] unlisten ${event} failed:`, error);
    });
  };
}
