// Inbox list and unread count: back-off polling of the count, raised by stream events.
import { create } from 'zustand';
import { ApiError, apiBaseUrl } from '@/api/client';
import {
  getMessages,
  getUnreadCount,
  markAllMessagesRead,
  markMessageRead,
  type InboxMessage,
  type MessageQuery,
} from '@/api/inbox';
import { setTrayBadge } from '@/host/commands';
import { resolveNotificationRoute } from '@/services/notificationRoute';
import {
  connectNotificationStream,
  isNotificationStreamOpen,
  shutdownNotificationStream,
  subscribeNotificationEvents,
  type NotificationEvent,
} from '@/services/notificationStream';
import { restartBackoffPolling, startBackoffPolling } from '@/stores/polling';

export type InboxItem = InboxMessage & { linkUrl: string };

const SSE_MIRROR_MS = 5_000;
// Every this many stream events the loaded page is reloaded.
const REFETCH_EVERY_EVENTS = 15;

export interface NotificationState {
  notifications: InboxItem[];
  unreadCount: number;
  sseEventCount: number;
  total: number;
  page: number;
  pageSize: number;
  loading: boolean;
  error: string | null;
  pollingTimer: ReturnType<typeof setTimeout> | null;
  pollingFailCount: number;
  sseConnected: boolean;
  _sseCleanup?: () => void;
  fetchNotifications: (params?: MessageQuery & Record<string, unknown>) => Promise<void>;
  markAsRead: (id: string | number) => Promise<void>;
  markAllRead: () => Promise<void>;
  startPolling: () => void;
  startSse: () => void;
  stopSse: () => void;
  handleSseEvent: (event: NotificationEvent) => void;
  /** Forgets the inbox of the account that ended; answers still under way for it are dropped. */
  reset: () => void;
  /** Polls the unread count at once, with the back-off forgotten. */
  pollNow: () => void;
}

const initialInbox = {
  notifications: [] as InboxItem[],
  unreadCount: 0,
  sseEventCount: 0,
  total: 0,
  page: 1,
  pageSize: 20,
  loading: false,
  error: null,
};

// Bumped by reset, so an answer for the previous account is not stored for the next one.
let generation = 0;
// Counts the list loads, so an overtaken answer is not stored over a later one.
let latestLoad = 0;
// Counts what sets the unread count: each poll, and each change made here (a mark, a stream
// raise), which is newer than any poll started before it; only the latest one's figure stands.
let latestCount = 0;
// Marks made since the latest list load began: its answer may have been read before them.
const readSinceLoad = new Set<string>();
let allReadSinceLoad = false;
// Ids of the messages whose read mark is on its way.
const marking = new Set<string>();

const present = (value: unknown) => value !== null && value !== undefined;

async function pollUnreadCount(
  set: (partial: Partial<NotificationState> | ((state: NotificationState) => Partial<NotificationState>)) => void,
): Promise<void> {
  const mine = generation;
  const turn = ++latestCount;
  try {
    const answer = await getUnreadCount();
    if (mine !== generation) return;
    // An overtaken figure is dropped; the poll itself went well all the same.
    if (turn !== latestCount) set({ pollingFailCount: 0 });
    else set({ unreadCount: typeof answer?.count === 'number' ? answer.count : 0, pollingFailCount: 0 });
  } catch {
    if (mine === generation) set((state) => ({ pollingFailCount: state.pollingFailCount + 1 }));
  }
}

export const useNotificationStore = create<NotificationState>()((set, get) => ({
  ...initialInbox,
  pollingTimer: null,
  pollingFailCount: 0,
  sseConnected: false,
  async fetchNotifications(params = {}) {
    const mine = generation;
    const load = ++latestLoad;
    // Only the latest load's answer or failure is kept; an overtaken one is dropped.
    const current = () => mine === generation && load === latestLoad;
    readSinceLoad.clear();
    allReadSinceLoad = false;
    set({ loading: true, error: null });
    try {
      const answer = await getMessages(params);
      if (!current()) return;
      console.log('[notificationStore] fetchNotifications result:', answer.total, answer.list.length, answer.page);
      set({
        notifications: answer.list.map((item) => ({
          ...item,
          ...(allReadSinceLoad || (present(item.id) && readSinceLoad.has(String(item.id))) ? { isRead: true } : {}),
          linkUrl: resolveNotificationRoute({
            sceneKey: item.sceneKey,
            targetKind: item.targetKind,
            targetId: item.targetId,
            type: item.type,
          }),
        })),
        total: answer.total,
        page: answer.page ?? params.page ?? 1,
        pageSize: answer.pageSize ?? params.pageSize ?? 20,
        loading: false,
      });
    } catch (error) {
      if (!current()) return;
      const message = error instanceof ApiError ? error.message : '加载通知失败';
      console.error('[notificationStore] fetchNotifications error:', error instanceof Error ? error.message : error);
      set({ error: message, loading: false });
    }
  },
  async markAsRead(id) {
    // A page may hold the id as text (from a route) while the list holds a number, or the reverse.
    const key = String(id);
    const mine = generation;
    // A second mark of one message while the first is on its way sends nothing; the next
    // account's mark of an equal id is its own.
    const flight = `${mine}:${key}`;
    if (marking.has(flight)) return;
    marking.add(flight);
    try {
      await markMessageRead(id);
    } catch {
      return;
    } finally {
      marking.delete(flight);
    }
    if (mine !== generation) return;
    const same = (itemId: InboxItem['id']) => itemId !== undefined && itemId !== null && String(itemId) === key;
    const held = get().notifications.find((item) => same(item.id));
    // A message the list already shows as read, or marked since the list was loaded, was counted off before.
    if (held?.isRead === true || readSinceLoad.has(key)) return;
    readSinceLoad.add(key);
    latestCount++;
    set((state) => ({
      notifications: state.notifications.map((item) => (same(item.id) ? { ...item, isRead: true } : item)),
      unreadCount: Math.max(0, state.unreadCount - 1),
    }));
  },
  async markAllRead() {
    const mine = generation;
    try {
      await markAllMessagesRead();
    } catch {
      return;
    }
    if (mine !== generation) return;
    allReadSinceLoad = true;
    latestCount++;
    set((state) => ({ notifications: state.notifications.map((item) => ({ ...item, isRead: true })), unreadCount: 0 }));
  },
  startPolling() {
    startBackoffPolling(get, set, () => pollUnreadCount(set));
  },
  reset() {
    generation++;
    readSinceLoad.clear();
    allReadSinceLoad = false;
    set(initialInbox);
  },
  pollNow() {
    restartBackoffPolling(get, set, () => pollUnreadCount(set));
  },
  startSse() {
    const unsubscribe = subscribeNotificationEvents((event) => get().handleSseEvent(event));
    connectNotificationStream(apiBaseUrl).catch((error) => console.warn('[sse] 连接失败:', error));
    const mirror = setInterval(() => {
      const open = isNotificationStreamOpen();
      if (open !== get().sseConnected) set({ sseConnected: open });
    }, SSE_MIRROR_MS);
    set({
      _sseCleanup: () => {
        clearInterval(mirror);
        unsubscribe();
        shutdownNotificationStream();
        set({ sseConnected: false });
      },
    });
  },
  stopSse() {
    get()._sseCleanup?.();
  },
  handleSseEvent(event) {
    // Only an inbox message raises the inbox: an order found by polling or a chat is none.
    if (!present(event.notificationId)) return;
    latestCount++;
    const next = get().sseEventCount + 1;
    set((state) => ({ unreadCount: state.unreadCount + 1, sseEventCount: next }));
    if (next % REFETCH_EVERY_EVENTS === 0 && !get().loading) {
      void get().fetchNotifications({ page: get().page, pageSize: get().pageSize });
    }
  },
}));

/**
 * Lets the tray badge follow the inbox unread count: sent at the first change
 * of the store after the start and then once per change of the count, 0 included.
 */
export function startTrayBadge(): () => void {
  let lastBadgeSent = -1;
  return useNotificationStore.subscribe((state) => {
    if (state.unreadCount === lastBadgeSent) return;
    lastBadgeSent = state.unreadCount;
    setTrayBadge(state.unreadCount).catch(() => undefined);
  });
}
