// The counters, the inbox and the conversations belong to the account that
// loaded them: when it ends they are forgotten, and the next account's are
// polled at once instead of after the previous account's back-off.
import { accountKey, useAuthStore, type AuthState } from '@/stores/useAuthStore';
import { useChatStore } from '@/stores/useChatStore';
import { useNotificationStore } from '@/stores/useNotificationStore';
import { useOrderStore } from '@/stores/useOrderStore';

const stores = [useOrderStore, useNotificationStore, useChatStore];

/** Started once by the app root; answers the function that stops following the session. */
export function startAccountReset(): () => void {
  return useAuthStore.subscribe(resetFollowsSession);
}

/** One change of the session, as the account reset follows it. */
export function resetFollowsSession(state: AuthState, previous: AuthState): void {
  const next = accountKey(state);
  const before = accountKey(previous);
  if (next === before) return;
  if (before !== null) for (const store of stores) store.getState().reset();
  if (next !== null) for (const store of stores) store.getState().pollNow();
}
