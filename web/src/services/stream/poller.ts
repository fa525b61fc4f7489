// The HTTP polling fallback beside the stream: unread inbox messages, pending
// orders and conversations whose unread count rose, each announced once.
import { getConversations } from '@/api/chat';
import { getMessages } from '@/api/inbox';
import { getOrders } from '@/api/orders';
import { isGiven } from '@/api/path';
import { SEEN_CAPACITY, dispatchAlert, present } from '@/services/stream/dispatch';
import { isRecord } from '@/shared/records';
import { idOf, textOf, typeOf, type Fields } from '@/services/stream/normalize';
import { account, page, type PollerState } from '@/services/stream/state';
import type { NotificationEvent } from '@/services/stream/types';

const POLL_MS = 5_000;
const SLOW_POLL_MS = 30_000;
const EMPTY_CYCLES_BEFORE_SLOWING = 3;
const LOOK_BACK_MS = 5 * 60 * 1000;
const INBOX_PAGE_SIZE = 50;
const INBOX_MAX_PAGES = 20;
const ORDER_PAGE_SIZE = 20;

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

export function startPollingFallback(): void {
  const poller = account().poller;
  if (poller.running) return;
  poller.running = true;
  poller.startedAt = Date.now();
  poller.emptyCycles = 0;
  page.bindings.setPollingFallback(true);
  console.log('[sse] 启动 HTTP 轮询兜底');
  runFallbackPoll().catch(() => {});
  poller.timer = setInterval(() => void runFallbackPoll().catch(() => {}), POLL_MS);
}

/** Whether the fallback runs, announcing new orders, inbox messages and chats by itself. */
export function isPollingFallbackRunning(): boolean {
  return account().poller.running;
}

export function stopPollingFallback(): void {
  const poller = account().poller;
  if (!poller.running) return;
  poller.running = false;
  if (poller.timer !== null) clearInterval(poller.timer);
  poller.timer = null;
  page.bindings.setPollingFallback(false);
  poller.emptyCycles = 0;
  console.log('[sse] 停止 HTTP 轮询兜底');
}

function replacePollTimer(poller: PollerState, ms: number): void {
  if (poller.timer === null) return;
  clearInterval(poller.timer);
  poller.timer = setInterval(() => void runFallbackPoll().catch(() => {}), ms);
}

const timeOf = (value: unknown) => (present(value) ? Date.parse(String(value)) : Date.now());

/** A row that is not an object cannot be read; it is left out with a warning. */
function rowsOf(source: string, rows: unknown[]): Fields[] {
  const fields = rows.filter(isRecord);
  if (fields.length < rows.length) console.warn('[sse] 轮询记录格式错误，已忽略:', source, rows.length - fields.length);
  return fields;
}

async function unreadInbox(): Promise<unknown[]> {
  const collected: unknown[] = [];
  try {
    for (let number = 1; number <= INBOX_MAX_PAGES; number++) {
      const { list, total } = await getMessages({ isRead: false, page: number, pageSize: INBOX_PAGE_SIZE });
      collected.push(...list);
      if (list.length === 0 || number * INBOX_PAGE_SIZE >= (total ?? 0)) break;
    }
  } catch (error) {
    console.warn('[sse] 轮询未读消息失败:', error);
  }
  return collected;
}

export async function runFallbackPoll(): Promise<void> {
  const mine = account();
  const { poller, memory } = mine;
  const stale = () => mine !== account();
  try {
    const messages = rowsOf('messages', await unreadInbox());
    let orders: Fields[] = [];
    try {
      const answer = await getOrders({ status: 'pending', relation: 'seller', pageSize: ORDER_PAGE_SIZE });
      orders = rowsOf('orders', Array.isArray(answer?.list) ? answer.list : []);
    } catch (error) {
      console.warn('[sse] 轮询待接单订单失败:', error);
    }
    if (stale()) return;
    const since = poller.startedAt - LOOK_BACK_MS;
    let processed = 0;
    let dispatched = 0;

    /**
     * Announces one new row once: its id is marked seen, and unmarked again when
     * the session ended before the alert could be shown. False once stale.
     */
    const announce = async (
      seen: Set<string>,
      id: string | number | undefined,
      createdAt: string | undefined,
      event: NotificationEvent,
    ) => {
      const key = isGiven(id) ? String(id) : null;
      if (key !== null) {
        if (seen.has(key)) return true;
        seen.add(key);
      }
      processed++;
      if (timeOf(createdAt) < since) return true;
      dispatched++;
      if ((await dispatchAlert(event)) !== 'stale') return true;
      if (key !== null) seen.delete(key);
      return false;
    };

    const returnedInbox = new Set(
      messages
        .map((m) => idOf(m.id))
        .filter(isGiven)
        .map(String),
    );
    for (const message of messages) {
      if (stale()) return;
      const id = idOf(message.id);
      const createdAt = textOf(message.createdAt);
      const fresh = await announce(memory.seenInboxIds, id, createdAt, {
        type: typeOf(message.type, 'notification'),
        title: textOf(message.title) || '新消息',
        content: textOf(message.content) || '',
        targetKind: textOf(message.targetKind),
        targetId: idOf(message.targetId),
        sceneKey: textOf(message.sceneKey),
        createdAt: createdAt || new Date().toISOString(),
        notificationId: id,
      });
      if (!fresh) return;
    }
    trimSeen(memory.seenInboxIds, returnedInbox);

    const returnedOrders = new Set(
      orders
        .map((o) => idOf(o.id))
        .filter(isGiven)
        .map(String),
    );
    for (const order of orders) {
      if (stale()) return;
      const id = idOf(order.id);
      const createdAt = textOf(order.createdAt);
      const name = textOf(order.title) || textOf(order.offerName) || '';
      const fresh = await announce(memory.seenOrderIds, id, createdAt, {
        type: 'new_order',
        title: '新订单提醒',
        content: `您有一个新订单「${name}」待接单`,
        targetKind: textOf(order.targetKind),
        targetId: id,
        sceneKey: textOf(order.sceneKey),
        createdAt: createdAt || new Date().toISOString(),
      });
      if (!fresh) return;
    }
    trimSeen(memory.seenOrderIds, returnedOrders);

    let conversations: Fields[] = [];
    try {
      const answer = await getConversations();
      conversations = rowsOf('conversations', Array.isArray(answer?.items) ? answer.items : []);
    } catch (error) {
      console.warn('[sse] 轮询聊天会话失败:', error);
    }
    for (const conversation of conversations) {
      if (stale()) return;
      const id = idOf(conversation.id);
      // Without an id a conversation's count cannot be followed from cycle to cycle.
      if (id === undefined) {
        console.warn('[sse] 轮询记录格式错误，已忽略:', 'conversations', 1);
        continue;
      }
      const count =
        typeof conversation.unreadCount === 'number' && Number.isFinite(conversation.unreadCount)
          ? conversation.unreadCount
          : 0;
      const previous = memory.conversationUnread.get(String(id)) ?? 0;
      memory.conversationUnread.set(String(id), count);
      if (count <= previous) continue;
      processed++;
      const updatedAt = textOf(conversation.updatedAt);
      if (timeOf(updatedAt) < since) continue;
      dispatched++;
      const event: NotificationEvent = {
        type: 'chat',
        title: textOf(conversation.title) || '新消息',
        content: textOf(conversation.preview) || '',
        targetKind: 'conversation',
        targetId: id,
        sceneKey: 'chat_new_message',
        createdAt: updatedAt || new Date().toISOString(),
      };
      const lastMessageId = idOf(conversation.lastMessageId);
      if (isGiven(lastMessageId)) event.messageId = lastMessageId;
      if ((await dispatchAlert(event)) === 'stale') {
        // Not told: the rise still counts as new when the account comes back.
        memory.conversationUnread.set(String(id), previous);
        return;
      }
    }

    if (processed === 0) {
      poller.emptyCycles++;
      if (poller.emptyCycles >= EMPTY_CYCLES_BEFORE_SLOWING && poller.timer !== null) {
        replacePollTimer(poller, SLOW_POLL_MS);
        console.log('[sse] 轮询连续空跑 3 次，降频至 30s');
      }
    } else {
      poller.emptyCycles = 0;
      replacePollTimer(poller, POLL_MS);
    }
    console.log('[sse] 轮询完成，已处理:', processed, '实际分发:', dispatched);
  } catch (error) {
    console.warn('[sse] 轮询兜底周期异常:', error);
  }
}
