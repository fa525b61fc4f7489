// The notification stream: one event-source connection to the back end per
// page, an HTTP polling fallback beside it, de-duplication of alerts by key,
// and the dispatch of each new alert to toast or pop-up, voice and listeners.
import { create } from 'zustand';
import { getConversations } from '@/api/chat';
import { getMessages, getUnreadCount, type InboxMessage } from '@/api/inbox';
import { getOrders } from '@/api/orders';
import { isGiven } from '@/api/path';
import { invoke } from '@/host/ipc';
import {
  clearPendingTarget,
  isWindowInBackground,
  notifyChat,
  notifyInfo,
  notifyNewOrder,
  savePendingTarget,
  speakAnnouncement,
  type AlertTarget,
} from '@/services/notificationService';
import { useAuthStore } from '@/stores/useAuthStore';
import { usePopupStore } from '@/stores/usePopupStore';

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

export interface StreamStatus {
  connected: boolean;
  connecting: boolean;
  pollingFallback: boolean;
  connectedAt: number;
  disconnectedAt: number;
  setConnected: (connected: boolean) => void;
  setConnecting: (connecting: boolean) => void;
  setPollingFallback: (running: boolean) => void;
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

export const STREAM_PATH = '/api/v3/notification-stream';
const FIRST_RECONNECT_MS = 1_000;
const LONGEST_RECONNECT_MS = 30_000;
const WATCHDOG_MS = 15_000;
const SILENCE_LIMIT_MS = 35_000;
const CONNECTING_LIMIT_MS = 10_000;
const POLL_MS = 5_000;
const SLOW_POLL_MS = 30_000;
const EMPTY_CYCLES_BEFORE_SLOWING = 3;
const LOOK_BACK_MS = 5 * 60 * 1000;
const INBOX_PAGE_SIZE = 50;
const INBOX_MAX_PAGES = 20;
const ORDER_PAGE_SIZE = 20;
export const SEEN_CAPACITY = 200;
// Ready states of an event source, named here so the module loads where EventSource is absent.
const CONNECTING = 0;
const OPEN = 1;
const KEEP_ALIVE = new Set(['ping', '__heartbeat__']);
const NAMED_EVENTS = [
  'new_order',
  'order_status',
  'income',
  'system',
  'audit',
  'fee_change',
  'chat',
  'notification',
  'role_changed',
  'heartbeat',
] as const;
const EVENT_FIELDS = ['title', 'content', 'targetKind', 'targetId', 'sceneKey', 'createdAt', 'notificationId', 'messageId'] as const;

let source: EventSource | null = null;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let reconnectDelay = FIRST_RECONNECT_MS;
let lastDataAt = 0;
let connectingSince = 0;
let baseOrigin = '';
let watchdog: ReturnType<typeof setInterval> | null = null;
const listeners = new Set<NotificationListener>();
let fallbackRunning = false;
let fallbackTimer: ReturnType<typeof setInterval> | null = null;
let emptyCycles = 0;
let pollingStartedAt = 0;
const seenInboxIds = new Set<string>();
const seenOrderIds = new Set<string>();
const conversationUnread = new Map<string, number>();
const dispatchedKeys = new Set<string>();
// Wanted between a connect and a shutdown; a logout pauses it, the next login resumes it.
let wanted = false;
// Bumped when the account changes, so work begun for the previous one drops its alerts.
let sessionGeneration = 0;

const present = (value: unknown) => value !== null && value !== undefined;

function remember(set: Set<string>, key: string): void {
  set.add(key);
  while (set.size > SEEN_CAPACITY) {
    const oldest = set.values().next().value as string;
    set.delete(oldest);
  }
}

/**
 * Trims a seen set to its capacity, oldest first, but never drops an id the
 * latest poll cycle returned: such an id would count as new in the next cycle
 * and be announced again (a cycle can return far more than the capacity).
 */
function trimSeen(set: Set<string>, returned: ReadonlySet<string>): void {
  if (set.size <= SEEN_CAPACITY) return;
  for (const key of set) {
    if (set.size <= SEEN_CAPACITY) break;
    if (!returned.has(key)) set.delete(key);
  }
}

export function notificationEventKey(event: NotificationEvent): string {
  if (present(event.notificationId)) return `n:${event.notificationId}`;
  if (present(event.messageId)) return `m:${event.messageId}`;
  const text = (value: unknown) => (present(value) ? String(value) : '');
  const base = [text(event.targetKind), text(event.targetId), text(event.sceneKey)].join('|');
  if (isGiven(event.targetId)) return base;
  const tail = present(event.createdAt) ? String(event.createdAt) : `${text(event.title)}|${text(event.content)}`;
  return `${base}|${tail}`;
}

function eventFrom(type: string, payload: Record<string, unknown>): NotificationEvent {
  const event: NotificationEvent = { type };
  for (const field of EVENT_FIELDS) {
    if (field in payload) (event as unknown as Record<string, unknown>)[field] = payload[field];
  }
  return event;
}

function readToken(): string {
  try {
    return useAuthStore.getState().token ?? '';
  } catch {
    return '';
  }
}

export function subscribeNotificationEvents(listener: NotificationListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function isNotificationStreamOpen(): boolean {
  return source !== null && source.readyState === OPEN;
}

export async function dispatchNotificationEvent(event: NotificationEvent): Promise<void> {
  const key = notificationEventKey(event);
  if (dispatchedKeys.has(key)) {
    console.log('[notification] 同事件已分发，跳过重复（防回音）:', key.slice(0, 48));
    return;
  }
  // Recorded before the first await: two copies arriving together yield one dispatch.
  remember(dispatchedKeys, key);
  const generation = sessionGeneration;
  const background = await isWindowInBackground();
  // The account changed while we waited: this alert belongs to the previous one.
  if (generation !== sessionGeneration) return;

  const target: AlertTarget | undefined = isGiven(event.targetId)
    ? { targetKind: event.targetKind, targetId: event.targetId, sceneKey: event.sceneKey }
    : undefined;
  savePendingTarget({ type: event.type, title: event.title, content: event.content, ...target });

  if (background) {
    if (event.type === 'new_order' || event.type === 'order_status') void notifyNewOrder(1, target, 'order');
    else if (event.type === 'chat') void notifyChat(1, target);
    else void notifyInfo(event.type, event, target);
    invoke('request_user_attention', { kind: 'informational' }).catch(() => {});
  } else {
    try {
      const { type, title, content, targetKind, targetId, sceneKey } = event;
      usePopupStore.getState().push({ type, title, content, targetKind, targetId, sceneKey });
    } catch {
      // A failed pop-up never stops the dispatch.
    }
  }
  speakAnnouncement({ type: event.type, title: event.title, content: event.content }).catch(() => {});

  for (const listener of [...listeners]) {
    try {
      listener(event);
    } catch {
      // One listener's failure does not keep the next from its alert.
    }
  }
}

function disconnect(): void {
  if (reconnectTimer !== null) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }
  if (source !== null) {
    try {
      source.close();
    } catch {
      // Closing is best effort.
    }
    source = null;
    console.log('[sse] 通知流已断开');
  }
}

function scheduleReconnect(): void {
  if (reconnectTimer !== null) return;
  useStreamStatusStore.getState().setConnecting(true);
  const delay = reconnectDelay;
  reconnectTimer = setTimeout(async () => {
    reconnectTimer = null;
    reconnectDelay = Math.min(reconnectDelay * 2, LONGEST_RECONNECT_MS);
    console.log('[sse] 重连中 (延迟:', delay, 'ms)');
    const generation = sessionGeneration;
    try {
      await getUnreadCount();
      console.log('[sse] 重连前探测通过');
    } catch (error) {
      console.warn('[sse] 重连前探测失败（将继续尝试 SSE）:', error);
    }
    // A logout during the probe ends this plan; the next login connects by itself.
    if (generation !== sessionGeneration || !wanted) return;
    void connectNotificationStream(baseOrigin);
  }, delay);
}

function dropAndReconnect(): void {
  useStreamStatusStore.getState().setConnected(false);
  disconnect();
  scheduleReconnect();
}

function startStreamWatchdog(): void {
  if (watchdog !== null) return;
  watchdog = setInterval(() => {
    const now = Date.now();
    if (source !== null && source.readyState === OPEN) {
      connectingSince = 0;
      if (now - lastDataAt > SILENCE_LIMIT_MS) {
        console.warn(`[sse] 心跳超时（${SILENCE_LIMIT_MS / 1000}s 无数据），判定连接假死，强制重连`);
        dropAndReconnect();
      }
    } else if (source !== null && source.readyState === CONNECTING) {
      if (connectingSince !== 0 && now - connectingSince > CONNECTING_LIMIT_MS) {
        console.warn(`[sse] CONNECTING 状态卡住超过 ${CONNECTING_LIMIT_MS / 1000}s，强制关闭重连`);
        connectingSince = 0;
        dropAndReconnect();
      }
    } else if (source === null && reconnectTimer === null) {
      console.warn('[sse] 检测到连接停滞且无可重连计划，重新拉起');
      scheduleReconnect();
    }
  }, WATCHDOG_MS);
}

function stopStreamWatchdog(): void {
  if (watchdog !== null) clearInterval(watchdog);
  watchdog = null;
}

function parseObject(data: unknown): Record<string, unknown> {
  const value: unknown = JSON.parse(String(data));
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('payload is not an object');
  return value as Record<string, unknown>;
}

function install(es: EventSource): void {
  const current = () => source === es;
  es.onopen = () => {
    if (!current()) return;
    console.log('[sse] 通知流已连接');
    reconnectDelay = FIRST_RECONNECT_MS;
    lastDataAt = Date.now();
    connectingSince = 0;
    useStreamStatusStore.getState().setConnected(true);
  };
  es.onmessage = (message: MessageEvent) => {
    if (!current()) return;
    lastDataAt = Date.now();
    if (KEEP_ALIVE.has(message.data)) return;
    let payload: Record<string, unknown>;
    try {
      payload = parseObject(message.data);
    } catch {
      return;
    }
    const type = typeof payload.type === 'string' && payload.type !== '' ? payload.type : 'notification';
    dispatchNotificationEvent(eventFrom(type, payload)).catch(() => {});
  };
  for (const name of NAMED_EVENTS) {
    es.addEventListener(name, (message: Event) => {
      if (!current()) return;
      lastDataAt = Date.now();
      if (name === 'heartbeat') return;
      let payload: Record<string, unknown>;
      try {
        payload = parseObject((message as MessageEvent).data);
      } catch (error) {
        console.warn('[sse] 解析事件失败:', error);
        return;
      }
      console.log('[sse] 收到事件:', name, payload.title);
      dispatchNotificationEvent(eventFrom(name, payload)).catch(() => {});
    });
  }
  es.onerror = () => {
    if (!current()) return;
    console.warn('[sse] 通知流连接中断，准备重连...');
    // Closed here, so the web view's own reconnection never runs beside ours.
    dropAndReconnect();
  };
}

export async function connectNotificationStream(origin: string): Promise<void> {
  baseOrigin = origin;
  wanted = true;
  if (source !== null && source.readyState === OPEN) {
    console.log('[sse] 已有 OPEN 连接，跳过');
    return;
  }
  if (source !== null) {
    try {
      source.close();
    } catch {
      // Replaced either way.
    }
    source = null;
  }
  startPollingFallback();
  const token = readToken();
  const streamUrl = baseOrigin + STREAM_PATH;
  const url = token !== '' ? `${streamUrl}?token=${encodeURIComponent(token)}` : streamUrl;
  // Logged without its query: the token never reaches the log.
  console.log('[sse] 连接通知流:', streamUrl);
  try {
    const es = new EventSource(url);
    source = es;
    connectingSince = Date.now();
    lastDataAt = Date.now();
    install(es);
    startStreamWatchdog();
  } catch (error) {
    console.warn('[sse] 创建 EventSource 失败:', error);
    scheduleReconnect();
  }
}

function halt(): void {
  disconnect();
  stopPollingFallback();
  stopStreamWatchdog();
  reconnectDelay = FIRST_RECONNECT_MS;
  lastDataAt = 0;
  connectingSince = 0;
  useStreamStatusStore.getState().setConnected(false);
}

export function shutdownNotificationStream(): void {
  wanted = false;
  halt();
}

function startPollingFallback(): void {
  if (fallbackRunning) return;
  fallbackRunning = true;
  pollingStartedAt = Date.now();
  emptyCycles = 0;
  useStreamStatusStore.getState().setPollingFallback(true);
  console.log('[sse] 启动 HTTP 轮询兜底');
  runFallbackPoll().catch(() => {});
  fallbackTimer = setInterval(() => void runFallbackPoll().catch(() => {}), POLL_MS);
}

function stopPollingFallback(): void {
  if (!fallbackRunning) return;
  fallbackRunning = false;
  if (fallbackTimer !== null) clearInterval(fallbackTimer);
  fallbackTimer = null;
  useStreamStatusStore.getState().setPollingFallback(false);
  emptyCycles = 0;
  console.log('[sse] 停止 HTTP 轮询兜底');
}

function replacePollTimer(ms: number): void {
  if (fallbackTimer === null) return;
  clearInterval(fallbackTimer);
  fallbackTimer = setInterval(() => void runFallbackPoll().catch(() => {}), ms);
}

const timeOf = (value: unknown) => (present(value) ? Date.parse(String(value)) : Date.now());

async function unreadInbox(): Promise<InboxMessage[]> {
  const collected: InboxMessage[] = [];
  try {
    for (let page = 1; page <= INBOX_MAX_PAGES; page++) {
      const { list, total } = await getMessages({ isRead: false, page, pageSize: INBOX_PAGE_SIZE });
      collected.push(...list);
      if (list.length === 0 || page * INBOX_PAGE_SIZE >= (total ?? 0)) break;
    }
  } catch (error) {
    console.warn('[sse] 轮询未读消息失败:', error);
  }
  return collected;
}

export async function runFallbackPoll(): Promise<void> {
  const generation = sessionGeneration;
  const stale = () => generation !== sessionGeneration;
  try {
    const messages = await unreadInbox();
    let orders: Record<string, unknown>[] = [];
    try {
      const answer = await getOrders({ status: 'pending', relation: 'seller', pageSize: ORDER_PAGE_SIZE });
      orders = Array.isArray(answer?.list) ? answer.list : [];
    } catch (error) {
      console.warn('[sse] 轮询待接单订单失败:', error);
    }
    if (stale()) return;
    const since = pollingStartedAt - LOOK_BACK_MS;
    let processed = 0;
    let dispatched = 0;

    const returnedInbox = new Set(messages.filter((m) => isGiven(m.id)).map((m) => String(m.id)));
    for (const message of messages) {
      if (stale()) return;
      if (isGiven(message.id)) {
        if (seenInboxIds.has(String(message.id))) continue;
        seenInboxIds.add(String(message.id));
      }
      processed++;
      if (timeOf(message.createdAt) < since) continue;
      dispatched++;
      await dispatchNotificationEvent({
        type: message.type || 'notification',
        title: message.title || '新消息',
        content: message.content || '',
        targetKind: message.targetKind,
        targetId: message.targetId,
        sceneKey: message.sceneKey,
        createdAt: message.createdAt || new Date().toISOString(),
        notificationId: message.id,
      });
    }
    trimSeen(seenInboxIds, returnedInbox);

    const returnedOrders = new Set(orders.filter((o) => isGiven(o.id)).map((o) => String(o.id)));
    for (const order of orders) {
      if (stale()) return;
      if (isGiven(order.id)) {
        if (seenOrderIds.has(String(order.id))) continue;
        seenOrderIds.add(String(order.id));
      }
      processed++;
      if (timeOf(order.createdAt) < since) continue;
      dispatched++;
      const name = (order.title as string) || (order.offerName as string) || '';
      await dispatchNotificationEvent({
        type: 'new_order',
        title: '新订单提醒',
        content: `您有一个新订单「${name}」待接单`,
        targetKind: order.targetKind as string | undefined,
        targetId: order.id as string | number | undefined,
        sceneKey: order.sceneKey as string | undefined,
        createdAt: (order.createdAt as string) || new Date().toISOString(),
      });
    }
    trimSeen(seenOrderIds, returnedOrders);

    let conversations: Record<string, unknown>[] = [];
    try {
      const answer = await getConversations();
      conversations = Array.isArray(answer?.items) ? answer.items : [];
    } catch (error) {
      console.warn('[sse] 轮询聊天会话失败:', error);
    }
    for (const conversation of conversations) {
      if (stale()) return;
      const id = String(conversation.id);
      const count = typeof conversation.unreadCount === 'number' ? conversation.unreadCount : 0;
      const previous = conversationUnread.get(id) ?? 0;
      conversationUnread.set(id, count);
      if (count <= previous) continue;
      processed++;
      if (timeOf(conversation.updatedAt) < since) continue;
      dispatched++;
      const event: NotificationEvent = {
        type: 'chat',
        title: (conversation.title as string) || '新消息',
        content: (conversation.preview as string) || '',
        targetKind: 'conversation',
        targetId: conversation.id as string | number,
        sceneKey: 'chat_new_message',
        createdAt: (conversation.updatedAt as string) || new Date().toISOString(),
      };
      if (isGiven(conversation.lastMessageId)) event.messageId = conversation.lastMessageId as string | number;
      await dispatchNotificationEvent(event);
    }

    if (processed === 0) {
      emptyCycles++;
      if (emptyCycles >= EMPTY_CYCLES_BEFORE_SLOWING && fallbackTimer !== null) {
        replacePollTimer(SLOW_POLL_MS);
        console.log('[sse] 轮询连续空跑 3 次，降频至 30s');
      }
    } else {
      emptyCycles = 0;
      replacePollTimer(POLL_MS);
    }
    console.log('[sse] 轮询完成，已处理:', processed, '实际分发:', dispatched);
  } catch (error) {
    console.warn('[sse] 轮询兜底周期异常:', error);
  }
}

/** Sizes of the bounded sets, for the memory check of the benchmark and tests. */
export function notificationStreamSizes() {
  return {
    dispatchedKeys: dispatchedKeys.size,
    seenInboxIds: seenInboxIds.size,
    seenOrderIds: seenOrderIds.size,
    conversations: conversationUnread.size,
  };
}

// What the previous account received is not the next one's.
function forgetAccount(): void {
  sessionGeneration++;
  halt();
  dispatchedKeys.clear();
  seenInboxIds.clear();
  seenOrderIds.clear();
  conversationUnread.clear();
  usePopupStore.getState().clear();
  clearPendingTarget();
}

useAuthStore.subscribe((state, previous) => {
  if (state.token === previous.token) return;
  if (previous.token !== null) forgetAccount();
  // A new token connects at once rather than at the end of a back-off.
  if (state.token !== null && wanted) {
    reconnectDelay = FIRST_RECONNECT_MS;
    disconnect();
    void connectNotificationStream(baseOrigin);
  }
});
