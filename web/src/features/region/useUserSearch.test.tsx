import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';

const station = vi.hoisted(() => ({ searchCommunityUsers: vi.fn() }));
// The answers pass through the endpoints' own readers, as they do in the app.
vi.mock('@/features/region/api', async (original) => {
  const { readUserOptions } = await original<typeof import('@/features/region/api')>();
  return {
    readUserOptions,
    searchCommunityUsers: async (...args: [string | number, string | number, string]) =>
      readUserOptions(await station.searchCommunityUsers(...args)),
  };
});

const { useUserSearch } = await import('@/features/region/useUserSearch');
const { readUserOptions } = await import('@/features/region/api');
const { deferred } = await import('@/test/pageRender');
const { BIG_ID, readingTable } = await import('@/test/answers');

const WANG = [{ userId: 1, nickName: '王阿姨', phoneNumber: '139' }];
const WANG_JIAN = [{ userId: 2, nickName: '王建国', phoneNumber: '138' }];

beforeEach(() => vi.resetAllMocks());

describe('user search: only the latest query is shown', () => {
  it('a reply to an earlier keystroke that arrives last is dropped', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    station.searchCommunityUsers.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { result } = renderHook(() => useUserSearch(101, 101));

    let a!: Promise<void>;
    let b!: Promise<void>;
    act(() => {
      a = result.current.search('王');
    });
    act(() => {
      b = result.current.search('王建');
    });
    expect(station.searchCommunityUsers.mock.calls).toEqual([
      [101, 101, '王'],
      [101, 101, '王建'],
    ]);
    await act(async () => {
      second.resolve(WANG_JIAN);
      await b;
    });
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
    await act(async () => {
      first.resolve(WANG);
      await a;
    });
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
  });

  it('an earlier search that fails late neither empties the options nor stops the spinner of the latest', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    station.searchCommunityUsers.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { result } = renderHook(() => useUserSearch(101, 101));
    let a!: Promise<void>;
    act(() => {
      a = result.current.search('王');
    });
    act(() => {
      void result.current.search('王建');
    });
    await act(async () => {
      first.reject(new Error('timeout'));
      await a;
    });
    expect(result.current.searching).toBe(true);
    await act(async () => second.resolve(WANG_JIAN));
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
  });

  it.each([
    ['a blank text', '101', '  '],
    ['no community being edited', null, '王'],
  ])('%s clears the options without a request, also dropping a reply on its way', async (_name, community, text) => {
    const late = deferred<unknown>();
    station.searchCommunityUsers.mockResolvedValueOnce(WANG).mockReturnValueOnce(late.promise);
    const { result, rerender } = renderHook(({ id }: { id: number | null }) => useUserSearch(101, id), {
      initialProps: { id: 101 as number | null },
    });
    await act(() => result.current.search('王'));
    expect(result.current.options).toEqual(WANG);
    act(() => void result.current.search('王建'));

    rerender({ id: community === null ? null : 101 });
    await act(() => result.current.search(text));
    await act(async () => late.resolve(WANG_JIAN));
    expect(result.current).toMatchObject({ options: [], searching: false });
    expect(station.searchCommunityUsers).toHaveBeenCalledTimes(2);
  });

  it('clear drops the options and a reply still on its way', async () => {
    const late = deferred<unknown>();
    station.searchCommunityUsers.mockReturnValueOnce(late.promise);
    const { result } = renderHook(() => useUserSearch(101, 101));
    act(() => void result.current.search('王'));
    act(() => result.current.clear());
    await act(async () => late.resolve(WANG));
    expect(result.current).toMatchObject({ options: [], searching: false });
  });

  it('the options are read from the reply: a null user or one without a whole-number id is left out', async () => {
    station.searchCommunityUsers.mockResolvedValueOnce([null, { userId: '3', nickName: '王三' }, ...WANG_JIAN]);
    const { result } = renderHook(() => useUserSearch(101, 101));
    await act(() => result.current.search('王'));
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
  });

  it('a failed search finds nobody, silently', async () => {
    station.searchCommunityUsers.mockRejectedValueOnce(new Error('500'));
    const { result } = renderHook(() => useUserSearch(101, 101));
    await act(() => result.current.search('王'));
    expect(result.current).toMatchObject({ options: [], searching: false });
  });
});

// The reply is the list itself: it sits under `reply` here so that the table can change it.
readingTable(
  'the user search',
  (answer) => readUserOptions((answer as { reply: unknown }).reply),
  { reply: [...WANG, ...WANG_JIAN] },
  [
    ['reply[0]', null, 2, '[0].userId'],
    ['reply[0]', '王阿姨', 2, '[0].userId'],
    ['reply[0].userId', '1', 2, '[0].userId'],
    ['reply[0].userId', BIG_ID, 2, '[0].userId'],
    ['reply[0].userId', 1.5, 2, '[0].userId'],
    // One user twice would be two options with one value.
    ['reply[1].userId', 1, undefined, '[1]'],
    ['reply[0].nickName', { name: '王阿姨' }, undefined, '[0].nickName'],
    ['reply[0].phoneNumber', 13900000000, undefined, '[0].phoneNumber'],
  ],
);
