// The notification stream's connection state, as the stream reports it.
import { create } from 'zustand';
import type { StreamStatusSink } from '@/services/notificationStream';

export interface StreamStatus extends StreamStatusSink {
  connected: boolean;
  connecting: boolean;
  pollingFallback: boolean;
  connectedAt: number;
  disconnectedAt: number;
}

export const useStreamStatusStore = create<StreamStatus>()((set) => ({
  connected: false,
  connecting: false,
  pollingFallback: false,
  connectedAt: 0,
  disconnectedAt: 0,
  setConnected: (connected) =>
    set(
      connected
        ? { connected, connecting: false, pollingFallback: false, connectedAt: Date.now(), disconnectedAt: 0 }
        : { connected, connecting: false, disconnectedAt: Date.now() },
    ),
  setConnecting: (connecting) => set({ connecting }),
  setPollingFallback: (pollingFallback) => set({ pollingFallback }),
}));
