// The drawer's user search: one request per change of the search text, and only
// the reply to the latest text is shown.
import { useCallback, useState } from 'react';
import { useLatestRequest } from '@/shared/useLoad';
import { searchCommunityUsers } from '@/features/region/api';
import type { Id, UserOption } from '@/features/region/types';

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
        const found = await searchCommunityUsers(stationId, communityId, text);
        if (isLatest()) setOptions(found);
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
