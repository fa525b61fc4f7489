// The drawer's user search: one request per change of the search text, and only
// the reply to the latest text is shown.
import { useCallback, useState } from 'react';
import { searchCommunityUsers } from '@/api/station';
import { readList, readNumericId, readText } from '@/shared/read';
import { useLatestRequest } from '@/shared/useLoad';
import type { Id, UserOption } from '@/features/region/types';

/**
 * The search's answer as it enters: not a list finds nobody; a user is chosen by `userId`, so
 * one without a whole-number id, or with the id of a user before it, is left out; a text of the
 * wrong type is missing.
 */
export function readUserOptions(answer: unknown): UserOption[] {
  const seen = new Set<number>();
  return readList(answer, (user) => {
    const userId = readNumericId(user.userId);
    if (userId === undefined || seen.has(userId)) return undefined;
    seen.add(userId);
    return { userId, nickName: readText(user.nickName), phoneNumber: readText(user.phoneNumber) };
  });
}

export interface UserSearch {
  options: UserOption[];
  searching: boolean;
  search: (text: string) => Promise<void>;
  /** Drops the options and any reply still on its way. */
  clear: () => void;
}

export function useUserSearch(stationId: Id, communityId: number | null): UserSearch {
  const [options, setOptions] = useState<UserOption[]>([]);
  const [searching, setSearching] = useState(false);
  const begin = useLatestRequest();

  const clear = useCallback(() => {
    begin();
    setOptions([]);
    setSearching(false);
  }, [begin]);

  const search = useCallback(
    async (text: string) => {
      const isLatest = begin();
      if (communityId === null || !stationId || text.trim() === '') {
        setOptions([]);
        setSearching(false);
        return;
      }
      setSearching(true);
      try {
        const reply = await searchCommunityUsers(stationId, communityId, text);
        if (isLatest()) setOptions(readUserOptions(reply));
      } catch {
        // A failed search just finds nobody.
        if (isLatest()) setOptions([]);
      } finally {
        if (isLatest()) setSearching(false);
      }
    },
    [begin, stationId, communityId],
  );

  return { options, searching, search, clear };
}
