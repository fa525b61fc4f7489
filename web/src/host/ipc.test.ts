import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '@/host/ipc';
import { installFakeHost, type Answer, type FakeHost } from '@/test/fakeHost';

let host: FakeHost;
let listenerErrors: unknown[];
const recordError = (event: ErrorEvent) => listenerErrors.push(event.error);

beforeEach(() => {
  host = installFakeHost();
  listenerErrors = [];
  window.addEventListener('error', recordError);
});

afterEach(() => {
  host.close();
  window.removeEventListener('error', recordError);
  vi.restoreAllMocks();
});

/** Resolves to 'pending' when the promise has not settled within a few ticks. */
async function stateOf(promise: Promise<unknown>): Promise<unknown> {
  const tick = new Promise((resolve) => setTimeout(() => resolve('pending'), 5));
  return Promise.race([
    promise.then(
      (value) => ({ value }),
      (error) => ({ error }),
    ),
    tick,
  ]);
}

describe('invoke', () => {
  it('sends one request per call with a fresh positive id, the command and its arguments', async () => {
    host.on('a', () => ({ value: 1 }));
    host.on('b', () => ({ value: 2 }));
    await Promise.all([invoke('a'), invoke('b', { x: [1, 'y'] }), invoke('a', {})]);

    expect(host.requests.map(({ cmd, args }) => ({ cmd, args }))).toEqual([
      { cmd: 'a', args: {} },
      { cmd: 'b', args: { x: [1, 'y'] } },
      { cmd: 'a', args: {} },
    ]);
    const ids = host.requests.map((r) => r.id);
    for (const id of ids) expect(Number.isInteger(id) && id > 0).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each<[string, Answer, { value: unknown } | { error: unknown }]>([
    ['a string value', { value: '6.1.68' }, { value: '6.1.68' }],
    ['an object value', { value: { n: 1, list: [true, null] } }, { value: { n: 1, list: [true, null] } }],
    ['false, which is not "no value"', { value: false }, { value: false }],
    ['zero, which is not "no value"', { value: 0 }, { value: 0 }],
    ['an explicit null', { value: null }, { value: null }],
    ['no value at all, as null', {}, { value: null }],
    [
      'a failure, as its bare text',
      { error: 'Command x not allowed by ACL' },
      { error: 'Command x not allowed by ACL' },
    ],
    ['a failure with empty text', { error: '' }, { error: '' }],
  ])('settles with %s', async (_name, answer, expected) => {
    host.on('cmd', () => answer);
    const outcome = await invoke('cmd').then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
    expect(outcome).toStrictEqual(expected);
  });

  it('rejects with a string, not an Error, so callers can show it', async () => {
    host.on('boom', () => ({ error: 'disk full' }));
    const error = await invoke('boom').catch((e: unknown) => e);
    expect(typeof error).toBe('string');
  });

  it('matches replies to calls by id when the host answers out of order', async () => {
    host.on('slow', () => 'hold');
    const first = invoke('slow');
    const second = invoke('slow');
    const [a, b] = host.requests;
    host.reply(b.id, { value: 'second' });
    host.reply(a.id, { value: 'first' });
    await expect(first).resolves.toBe('first');
    await expect(second).resolves.toBe('second');
  });

  it('settles once: a repeated reply and a reply for an unknown id change nothing', async () => {
    host.on('once', () => 'hold');
    const call = invoke('once');
    const { id } = host.requests[0];
    host.reply(id, { value: 'kept' });
    host.reply(id, { error: 'late failure' });
    host.reply(id, { value: 'late value' });
    host.reply(id + 1000, { value: 'stray' });
    await expect(call).resolves.toBe('kept');

    // A stray reply must not be taken up by a later call either.
    const next = invoke('once');
    expect(await stateOf(next)).toBe('pending');
    host.reply(host.requests[1].id, { value: 'next' });
    await expect(next).resolves.toBe('next');
    expect(listenerErrors).toEqual([]);
  });

  it.each<[string, unknown]>([
    ['text that is not JSON', '{"id": 1, "ok": tru'],
    ['a JSON value that is not an object', '42'],
    ['a JSON array', '[1, true]'],
    ['JSON null', 'null'],
    ['an object without id', '{"ok":true,"value":"x"}'],
    ['an id that is a string', '{"id":"1","ok":true,"value":"x"}'],
    ['an id that is zero', '{"id":0,"ok":true,"value":"x"}'],
    ['a detail that is an object, not text', { id: 1, ok: true, value: 'x' }],
    ['no detail', undefined],
  ])('ignores a malformed reply (%s) with a warning and keeps the call open', async (_name, detail) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.on('wait', () => 'hold');
    const call = invoke('wait');

    host.replyRaw(detail);
    expect(warn).toHaveBeenCalled();
    expect(listenerErrors).toEqual([]);
    expect(await stateOf(call)).toBe('pending');

    host.reply(host.requests[0].id, { value: 'late but fine' });
    await expect(call).resolves.toBe('late but fine');
  });

  it('rejects with text when the arguments cannot be sent', async () => {
    const error = await invoke('x', { big: 1n }).catch((e: unknown) => e);
    expect(typeof error).toBe('string');
    expect(host.requests).toEqual([]);
  });
});
