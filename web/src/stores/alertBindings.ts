// Ties the alert service and the notification stream to the stores above them:
// the stream reads the session's token, queues pop-up cards and reports its
// state here, and the end of a session reaches both services.
import { forgetAlertAccount } from '@/services/notification/account';
import {
  bindNotificationStream,
  switchNotificationStreamAccount,
  type StreamSession,
} from '@/services/notificationStream';
import { accountKey, useAuthStore, type AuthState } from '@/stores/useAuthStore';
import { usePopupStore } from '@/stores/usePopupStore';
import { useStreamStatusStore } from '@/stores/useStreamStatusStore';

const streamSession = (state: AuthState): StreamSession => ({ token: state.token, account: accountKey(state) });

/** Started once by the app root; answers the function that stops following the session. */
export function startAlertBindings(): () => void {
  bindNotificationStream({
    token: () => useAuthStore.getState().token,
    showPopup: (popup) => usePopupStore.getState().push(popup),
    clearPopups: () => usePopupStore.getState().clear(),
    setConnected: (connected) => useStreamStatusStore.getState().setConnected(connected),
    setConnecting: (connecting) => useStreamStatusStore.getState().setConnecting(connecting),
    setPollingFallback: (running) => useStreamStatusStore.getState().setPollingFallback(running),
  });
  return useAuthStore.subscribe(alertsFollowSession);
}

/** One change of the session, as the alert bindings follow it. */
export function alertsFollowSession(state: AuthState, previous: AuthState): void {
  if (state.token !== previous.token && previous.token !== null) forgetAlertAccount();
  switchNotificationStreamAccount(streamSession(previous), streamSession(state));
}
