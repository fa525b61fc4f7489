import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listen, type HostEvent } from '@/host/event';
import { installFakeHost, type FakeHost, type Request } from '@/test/fakeHost';

let host: FakeHost;
let nextEventId: number;

beforeEach(() => {
  host = installFakeHost();
  nextEventId = 100;
  host.on('plugin:event|listen', () => ({ value: nextEventId++ }));
  host.on('plugin:event|unlisten', () => ({ value: null }));
});

afterEach(() => {
  host.close();
  vi.restoreAllMocks();
});

const byCmd = (cmd: string): Request[] => host.requests.filter((r) => r.cmd === cmd);

/** The handler id the page registered for the n-th listen call. */
const handlerOf = (n: number): number => byCmd('plugin:event|listen')[n].args.handler as number;

describe('listen / unlisten', () => {
  it('registers with the host, delivers events to the addressed handler only, and unregisters', async () => {
    const gotA: HostEvent<unknown>[] = [];
    const gotA2: HostEvent<unknown>[] = [];
    const gotB: HostEvent<unknown>[] = [];
    const unlistenA = await listen('order-new', (e) => gotA.push(e));
    const unlistenA2 = await listen('order-new', (e) => gotA2.push(e));
    await listen('chat', (e) => gotB.push(e));

    const registrations = byCmd('plugin:event|listen').map((r) => r.args);
    expect(registrations).toEqual([
      { event: 'order-new', target: { kind: 'Any' }, handler: expect.any(Number) },
      { event: 'order-new', target: { kind: 'Any' }, handler: expect.any(Number) },
      { event: 'chat', target: { kind: 'Any' }, handler: expect.any(Number) },
    ]);
    expect(new Set(registrations.map((a) => a.handler)).size).toBe(3);

    host.emit('order-new', 100, handlerOf(0), { orderId: 7 });
    host.emit('chat', 102, handlerOf(2), 'hello');
    expect(gotA).toEqual([{ event: 'order-new', id: 100, payload: { orderId: 7 } }]);
    expect(gotA2).toEqual([]);
    expect(gotB).toEqual([{ event: 'chat', id: 102, payload: 'hello' }]);

    unlistenA();
    unlistenA(); // a second call is a no-op
    expect(byCmd('plugin:event|unlisten').map((r) => r.args)).toEqual([{ event: 'order-new', eventId: 100 }]);

    host.emit('order-new', 100, handlerOf(0), { orderId: 8 });
    host.emit('order-new', 101, handlerOf(1), { orderId: 9 });
    expect(gotA).toHaveLength(1);
    expect(gotA2).toEqual([{ event: 'order-new', id: 101, payload: { orderId: 9 } }]);

    unlistenA2();
    expect(byCmd('plugin:event|unlisten').map((r) => r.args)).toEqual([
      { event: 'order-new', eventId: 100 },
      { event: 'order-new', eventId: 101 },
    ]);
  });

  it('delivers an event that arrives before the host has answered the registration', async () => {
    host.on('plugin:event|listen', () => 'hold');
    const got: unknown[] = [];
    const pending = listen('early', (e) => got.push(e.payload));
    host.emit('early', 5, handlerOf(0), 'first');
    host.reply(byCmd('plugin:event|listen')[0].id, { value: 5 });
    await pending;
    expect(got).toEqual(['first']);
  });

  it('rejects with the host text when registration fails, and keeps no handler', async () => {
    host.on('plugin:event|listen', () => ({ error: 'Command plugin:event|listen not allowed by ACL' }));
    const handler = vi.fn();
    await expect(listen('x', handler)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    host.emit('x', 1, handlerOf(0), null);
    expect(handler).not.toHaveBeenCalled();
  });

  it('ignores events for another event name, unknown handlers and malformed details', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const handler = vi.fn();
    await listen('mine', handler);
    const id = handlerOf(0);

    host.emit('other', 100, id, 'wrong name');
    host.emit('mine', 100, id + 50, 'unknown handler');
    for (const detail of [
      'not json',
      '{"event":"mine","id":100}',
      JSON.stringify({ event: 'mine', id: 100, handler: String(id) }),
    ]) {
      document.dispatchEvent(new CustomEvent('quenmar-ipc-event', { detail }));
    }
    expect(handler).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(3);

    host.emit('mine', 100, id, 'right');
    expect(handler).toHaveBeenCalledExactlyOnceWith({ event: 'mine', id: 100, payload: 'right' });
  });
});
