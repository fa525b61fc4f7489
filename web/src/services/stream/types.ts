// The shapes the notification stream hands to the rest of the workbench.
import type { Alert } from '@/api/alert';

/** An alert as the stream dispatches it, with what tells two copies of it apart. */
export interface NotificationEvent extends Alert {
  createdAt?: string;
  notificationId?: string | number;
  messageId?: string | number;
}

export type NotificationListener = (event: NotificationEvent) => void;

/** Where the stream reports its connection state. */
export interface StreamStatusSink {
  setConnected: (connected: boolean) => void;
  setConnecting: (connecting: boolean) => void;
  setPollingFallback: (running: boolean) => void;
}

/**
 * What the stream needs from the layers above it: the session's token, the
 * pop-up queue and the status display. Bound once by the app root.
 */
export interface NotificationStreamBindings extends StreamStatusSink {
  token: () => string | null;
  showPopup: (popup: Alert) => void;
  clearPopups: () => void;
}
