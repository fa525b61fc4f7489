// Conversations and their unread sum: back-off polling, reloaded on chat stream events.
import { create } from 'zustand';
import { ApiError } from '@/api/client';
import { getConversations, type Conversation } from '@/api/chat';
import { readId, readList, readNumber, readRecord, readText } from '@/shared/read';
import { subscribeNotificationEvents } from '@/services/notificationStream';
import { restartBackoffPolling, startBackoffPolling } from '@/stores/polling';

export interface ChatState {
  conversations: Conversation[];
  unreadCount: number;
  loading: boolean;
  error: string | null;
  pollingTimer: ReturnType<typeof setTimeout> | null;
  pollingFailCount: number;
  sseUnsub?: () => void;
  fetchConversations: () => Promise<void>;
  startPolling: () => void;
  startSse: () => void;
  stopSse: () => void;
  /** Forgets the conversations of the account that ended; answers still under way for it are dropped. */
  reset: () => void;
  /** Polls at once, with the back-off forgotten. */
  pollNow: () => void;
}

const initialChat = { conversations: [] as Conversation[], unreadCount: 0, loading: false, error: null };

// Bumped by reset, so an answer for the previous account is not stored for the next one.
let generation = 0;
// Counts the loads of the conversations, polls and reloads alike: only the latest one started
// stores its answer, so an opened conversation does not turn unread again from an older poll.
let latestLoad = 0;

function unreadSum(conversations: Conversation[]): number {
  return conversations.reduce((sum, c) => sum + (typeof c.unreadCount === 'number' ? c.unreadCount : 0), 0);
}

/**
 * The conversations as they enter: items that are not a list are none; a conversation is opened
 * by its id, so one without an id is left out; the fields the list shows are read, a wrong type
 * is missing.
 */
export function readConversations(answer: unknown): Conversation[] {
  return readList(readRecord(answer)?.items, (c) => {
    const id = readId(c.id);
    if (id === undefined) return undefined;
    return {
      ...c,
      id,
      title: readText(c.title),
      preview: readText(c.preview),
      unreadCount: readNumber(c.unreadCount),
      updatedAt: readText(c.updatedAt),
      lastMessageId: readId(c.lastMessageId),
    };
  });
}

async function loadConversations(): Promise<Conversation[]> {
  return readConversations(await getConversations());
}

export const useChatStore = create<ChatState>()((set, get) => {
  const poll = async () => {
    const mine = generation;
    const load = ++latestLoad;
    try {
      const conversations = await loadConversations();
      if (mine !== generation) return;
      // An overtaken answer is dropped; the poll itself went well all the same.
      if (load !== latestLoad) set({ pollingFailCount: 0 });
      else set({ conversations, unreadCount: unreadSum(conversations), pollingFailCount: 0 });
    } catch {
      if (mine === generation) set((state) => ({ pollingFailCount: state.pollingFailCount + 1 }));
    }
  };
  return {
    ...initialChat,
    pollingTimer: null,
    pollingFailCount: 0,
    async fetchConversations() {
      const mine = generation;
      const load = ++latestLoad;
      const current = () => mine === generation && load === latestLoad;
      try {
        const conversations = await loadConversations();
        if (current()) set({ conversations, unreadCount: unreadSum(conversations), loading: false, error: null });
      } catch (error) {
        if (current()) set({ error: error instanceof ApiError ? error.message : '加载会话失败', loading: false });
      }
    },
    startPolling() {
      startBackoffPolling(get, set, poll);
    },
    reset() {
      generation++;
      set(initialChat);
    },
    pollNow() {
      restartBackoffPolling(get, set, poll);
    },
    startSse() {
      if (get().sseUnsub) return;
      const unsubscribe = subscribeNotificationEvents((event) => {
        if (event.type !== 'chat') return;
        console.log('[chatStore] SSE 收到聊天事件，刷新会话');
        void get().fetchConversations();
      });
      set({ sseUnsub: unsubscribe });
      console.log('[chatStore] SSE 订阅已启动');
    },
    stopSse() {
      const unsubscribe = get().sseUnsub;
      if (!unsubscribe) return;
      unsubscribe();
      set({ sseUnsub: undefined });
      console.log('[chatStore] SSE 订阅已停止');
    },
  };
});
