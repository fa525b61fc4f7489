import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { deferred, type Deferred } from '@/test/pageRender';
import { useAction, useCurrent } from '@/shared/useAction';

function heldAction() {
  const held = new Map<string, Deferred<string>[]>();
  const perform = vi.fn((key: string) => {
    const d = deferred<string>();
    held.set(key, [...(held.get(key) ?? []), d]);
    return d.promise;
  });
  return { held, perform };
}

describe('useAction sends one request per key', () => {
  it('a second run of a busy key sends nothing; another key goes out at once', async () => {
    const { held, perform } = heldAction();
    const onDone = vi.fn();
    const { result } = renderHook(() => useAction(perform, { onDone }));
    let second: unknown;
    act(() => {
      void result.current.run('A');
      second = result.current.run('A');
      void result.current.run('B');
    });
    await expect(second).resolves.toEqual({ status: 'skipped' });
    expect(perform.mock.calls.map(([k]) => k)).toEqual(['A', 'B']);
    expect([result.current.isBusy('A'), result.current.isBusy('B'), result.current.busy]).toEqual([true, true, true]);

    // A ends first: B keeps its busy state.
    await act(async () => held.get('A')![0]!.resolve('a'));
    expect([result.current.isBusy('A'), result.current.isBusy('B')]).toEqual([false, true]);
    expect(onDone).toHaveBeenCalledWith('a', 'A');

    await act(async () => held.get('B')![0]!.reject(new Error('409')));
    expect(result.current.busy).toBe(false);
    expect(onDone).toHaveBeenCalledTimes(1);

    // Once settled, the key can be acted on again.
    act(() => void result.current.run('A'));
    expect(perform).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['done', (d: Deferred<string>) => d.resolve('ok'), { status: 'done', value: 'ok' }],
    ['failed', (d: Deferred<string>) => d.reject('Command x failed'), { status: 'failed', error: 'Command x failed' }],
  ])('after unmount a %s request runs no follow-up', async (_name, settle, outcome) => {
    const { held, perform } = heldAction();
    const onDone = vi.fn();
    const onFailed = vi.fn();
    const { result, unmount } = renderHook(() => useAction(perform, { onDone, onFailed }));
    let pending!: Promise<unknown>;
    act(() => {
      pending = result.current.run('A');
    });
    unmount();
    settle(held.get('A')![0]!);
    await expect(pending).resolves.toEqual(outcome);
    expect(onDone).not.toHaveBeenCalled();
    expect(onFailed).not.toHaveBeenCalled();
  });

  it('useCurrent reads the latest render after an await', async () => {
    const { result, rerender } = renderHook(({ open }) => useCurrent(open), { initialProps: { open: 'row 1' } });
    const read = result.current;
    rerender({ open: 'row 2' });
    expect(read()).toBe('row 2');
  });
});
