// What follows the session for the whole life of the window once it has started: the alert
// bindings, the account's resets, the tray badge, the counters' polling and the notification
// stream. The login page needs none of it, so it comes in a chunk of its own, which the app root
// loads once there is a session to check or the restore has ended (App.tsx).
import { alertsFollowSession, startAlertBindings } from '@/stores/alertBindings';
import { resetFollowsSession, startAccountReset } from '@/stores/accountReset';
import type { AuthState } from '@/stores/useAuthStore';
import { useChatStore } from '@/stores/useChatStore';
import { dashboardFollowsSession, startDashboardReset } from '@/stores/useDashboardStore';
import { startTrayBadge, useNotificationStore } from '@/stores/useNotificationStore';
import { useOrderStore } from '@/stores/useOrderStore';

/** The changes of the session since the start, in order (state, previous), kept by the app root until this starts. */
export interface SessionRecording {
  steps: [AuthState, AuthState][];
  stop: () => void;
}

/** Started once by the app root; answers the function that stops it all. */
export function startShell(recording: SessionRecording): () => void {
  // First what follows the session and the counters, so that nothing the restore changes from
  // here on goes unseen; the recording ends in the same task, so no change falls between them.
  const stops = [startAlertBindings(), startAccountReset(), startDashboardReset(), startTrayBadge()];
  recording.stop();
  // In this order, none waiting for another: polling and the stream pick the token up once the
  // restore has it.
  useOrderStore.getState().startPolling();
  useNotificationStore.getState().startPolling();
  useChatStore.getState().startPolling();
  useNotificationStore.getState().startSse();
  useChatStore.getState().startSse();
  // The restore starts first, not waiting for this chunk, and may have gone some way: each change
  // so far is told now, in the order the subscriptions above take it, as if they had seen it
  // happen after the stream's start.
  for (const [state, previous] of recording.steps.splice(0)) {
    alertsFollowSession(state, previous);
    resetFollowsSession(state, previous);
    dashboardFollowsSession(state, previous);
  }
  return () => {
    useNotificationStore.getState().stopSse();
    useChatStore.getState().stopSse();
    for (const stop of stops) stop();
  };
}
