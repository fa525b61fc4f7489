import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { deferred, type Deferred } from '@/test/pageRender';
import { useLoad } from '@/shared/useLoad';

type Step = ['answer' | 'fail', number] | ['unmount'];

// Two requests held open (the first on mount, the second a reload), then released in the
// table's order: what the hook shows afterwards.
describe('useLoad keeps the latest request only', () => {
  it.each<[string, Step[], { data: string; error: string | undefined }]>([
    [
      'first then second',
      [
        ['answer', 0],
        ['answer', 1],
      ],
      { data: 'B', error: undefined },
    ],
    [
      'second then first',
      [
        ['answer', 1],
        ['answer', 0],
      ],
      { data: 'B', error: undefined },
    ],
    [
      'overtaken failure is dropped',
      [
        ['answer', 1],
        ['fail', 0],
      ],
      { data: 'B', error: undefined },
    ],
    [
      'latest failure after an overtaken answer',
      [
        ['answer', 0],
        ['fail', 1],
      ],
      { data: 'initial', error: 'down' },
    ],
    [
      'failure after an overtaken answer',
      [
        ['fail', 1],
        ['answer', 0],
      ],
      { data: 'initial', error: 'down' },
    ],
  ])('%s', async (_name, steps, shown) => {
    const held: Deferred<string>[] = [];
    const fetcher = vi.fn(() => {
      const d = deferred<string>();
      held.push(d);
      return d.promise;
    });
    const onError = vi.fn();
    const { result } = renderHook(() => useLoad(fetcher, { initial: 'initial', onError }));
    act(() => void result.current.reload());
    expect(held).toHaveLength(2);
    for (const step of steps) {
      await act(async () => {
        if (step[0] === 'answer') held[step[1]]!.resolve(step[1] === 0 ? 'A' : 'B');
        else if (step[0] === 'fail') held[step[1]]!.reject(new Error('down'));
      });
    }
    expect(result.current.data).toBe(shown.data);
    expect(result.current.error instanceof Error ? result.current.error.message : undefined).toBe(shown.error);
    expect(result.current.loading).toBe(false);
    expect(onError).toHaveBeenCalledTimes(shown.error === undefined ? 0 : 1);
  });

  it('drops what arrives after the component is gone', async () => {
    const held = deferred<string>();
    const onData = vi.fn();
    const onError = vi.fn();
    const { result, unmount } = renderHook(() => useLoad(() => held.promise, { initial: '', onData, onError }));
    const first = result.current;
    unmount();
    await act(async () => held.resolve('late'));
    expect(first.data).toBe('');
    expect(onData).not.toHaveBeenCalled();
  });

  it('loads again when the fetcher changes, and not while disabled', async () => {
    const fetch = vi.fn((query: string) => Promise.resolve(`rows of ${query}`));
    const { result, rerender } = renderHook(
      ({ query, enabled }) => useLoad(useFetcher(fetch, query), { initial: '', enabled }),
      { initialProps: { query: 'a', enabled: false } },
    );
    expect(fetch).not.toHaveBeenCalled();
    expect(result.current.loading).toBe(false);
    rerender({ query: 'a', enabled: true });
    await act(async () => {});
    rerender({ query: 'b', enabled: true });
    await act(async () => {});
    expect(fetch.mock.calls.map(([q]) => q)).toEqual(['a', 'b']);
    expect(result.current.data).toBe('rows of b');
  });

  it('a silent reload leaves the loading flag as it is; a failure keeps the data', async () => {
    const held: Deferred<number>[] = [];
    const fetcher = () => {
      const d = deferred<number>();
      held.push(d);
      return d.promise;
    };
    const { result } = renderHook(() => useLoad(fetcher, { initial: 0 }));
    await act(async () => held[0]!.resolve(1));
    act(() => void result.current.reload({ silent: true }));
    expect(result.current.loading).toBe(false);
    await act(async () => held[1]!.reject(new Error('down')));
    // A failure keeps what was shown.
    expect([result.current.data, result.current.loading]).toEqual([1, false]);
    act(() => void result.current.reload());
    expect(result.current.loading).toBe(true);
    await act(async () => held[2]!.resolve(2));
    expect([result.current.data, result.current.error]).toEqual([2, undefined]);
  });
});

// A fetcher whose identity follows its query, as pages build them with useCallback.
function useFetcher(fetch: (query: string) => Promise<string>, query: string) {
  const cache = useFetcher.cache;
  const key = query;
  if (!cache.has(key)) cache.set(key, () => fetch(query));
  return cache.get(key)!;
}
useFetcher.cache = new Map<string, () => Promise<string>>();
