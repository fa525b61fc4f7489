import { describe, expect, it } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';

import { backend, held, ok, refuse } from '@/test/backend';
import { BIG_ID, readingTable } from '@/test/answers';
import { useUserSearch } from '@/features/region/useUserSearch';
import { readUserOptions } from '@/features/region/api';

// Station 101 searching the users of its community 101.
const SEARCH = 'GET /api/v3/station/101/community/101/search-users';
const searches = () => backend.sent(SEARCH).map((r) => r.query);

const WANG = [{ userId: 1, nickName: '王阿姨', phoneNumber: '139' }];
const WANG_JIAN = [{ userId: 2, nickName: '王建国', phoneNumber: '138' }];

describe('user search: only the latest query is shown', () => {
  it('a reply to an earlier keystroke that arrives last is dropped', async () => {
    const [first, second] = [held(), held()];
    backend.once(SEARCH, first.later);
    backend.once(SEARCH, second.later);
    const { result } = renderHook(() => useUserSearch(101, 101));

    let a!: Promise<void>;
    let b!: Promise<void>;
    act(() => {
      a = result.current.search('王');
    });
    act(() => {
      b = result.current.search('王建');
    });
    // Each keystroke's request reaches the back end a few ticks after it.
    await waitFor(() => expect(searches()).toEqual([{ keyword: '王' }, { keyword: '王建' }]));
    await act(async () => {
      second.release(ok(WANG_JIAN));
      await b;
    });
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
    await act(async () => {
      first.release(ok(WANG));
      await a;
    });
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
  });

  it('an earlier search that fails late neither empties the options nor stops the spinner of the latest', async () => {
    const [first, second] = [held(), held()];
    backend.once(SEARCH, first.later);
    backend.once(SEARCH, second.later);
    const { result } = renderHook(() => useUserSearch(101, 101));
    let a!: Promise<void>;
    act(() => {
      a = result.current.search('王');
    });
    act(() => {
      void result.current.search('王建');
    });
    await act(async () => {
      first.release(refuse(400, 'timeout'));
      await a;
    });
    expect(result.current.searching).toBe(true);
    await act(async () => second.release(ok(WANG_JIAN)));
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
  });

  it.each([
    ['a blank text', '101', '  '],
    ['no community being edited', null, '王'],
  ])('%s clears the options without a request, also dropping a reply on its way', async (_name, community, text) => {
    const late = held();
    backend.once(SEARCH, ok(WANG));
    backend.once(SEARCH, late.later);
    const { result, rerender } = renderHook(({ id }: { id: number | null }) => useUserSearch(101, id), {
      initialProps: { id: 101 as number | null },
    });
    await act(() => result.current.search('王'));
    expect(result.current.options).toEqual(WANG);
    act(() => void result.current.search('王建'));

    rerender({ id: community === null ? null : 101 });
    await act(() => result.current.search(text));
    await act(async () => late.release(ok(WANG_JIAN)));
    expect(result.current).toMatchObject({ options: [], searching: false });
    expect(searches()).toHaveLength(2);
  });

  it('clear drops the options and a reply still on its way', async () => {
    const late = held();
    backend.once(SEARCH, late.later);
    const { result } = renderHook(() => useUserSearch(101, 101));
    act(() => void result.current.search('王'));
    act(() => result.current.clear());
    await act(async () => late.release(ok(WANG)));
    expect(result.current).toMatchObject({ options: [], searching: false });
  });

  it('the options are read from the reply: a null user or one without a whole-number id is left out', async () => {
    backend.once(SEARCH, ok([null, { userId: '3', nickName: '王三' }, ...WANG_JIAN]));
    const { result } = renderHook(() => useUserSearch(101, 101));
    await act(() => result.current.search('王'));
    expect(result.current).toMatchObject({ options: WANG_JIAN, searching: false });
  });

  it('a failed search finds nobody, silently', async () => {
    backend.once(SEARCH, refuse(400, '500'));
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
