// The shapes the notification stream hands to the rest of the workbench.

export interface NotificationEvent {
  type: string;
  title?: string;
  content?: string;
  targetKind?: string;
  targetId?: string | number;
  sceneKey?: string;
  createdAt?: string;
  notificationId?: string | number;
  messageId?: string | number;
}

export type NotificationListener = (event: NotificationEvent) => void;

/** An in-app pop-up card as the stream asks for it. */
export interface AlertPopup {
  type: string;
  title?: string;
  content?: string;
  targetKind?: string;
  targetId?: string | number;
  sceneKey?: string;
}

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
  showPopup: (popup: AlertPopup) => void;
  clearPopups: () => void;
}
