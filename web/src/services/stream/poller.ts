// The HTTP polling fallback beside the stream: unread inbox messages, pending
// orders and conversations whose unread count rose, each announced once.
import { getConversations } from '@/api/chat';
import { getMessages, type InboxMessage } from '@/api/inbox';
import { getOrders } from '@/api/orders';
import { isGiven } from '@/api/path';
import { SEEN_CAPACITY, dispatchNotificationEvent, present } from '@/services/stream/dispatch';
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

async function unreadInbox(): Promise<InboxMessage[]> {
  const collected: InboxMessage[] = [];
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
  const poller = mine.poller;
  const stale = () => mine !== account();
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
    const since = poller.startedAt - LOOK_BACK_MS;
    let processed = 0;
    let dispatched = 0;

    const returnedInbox = new Set(messages.filter((m) => isGiven(m.id)).map((m) => String(m.id)));
    for (const message of messages) {
      if (stale()) return;
      if (isGiven(message.id)) {
        if (poller.seenInboxIds.has(String(message.id))) continue;
        poller.seenInboxIds.add(String(message.id));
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
    trimSeen(poller.seenInboxIds, returnedInbox);

    const returnedOrders = new Set(orders.filter((o) => isGiven(o.id)).map((o) => String(o.id)));
    for (const order of orders) {
      if (stale()) return;
      if (isGiven(order.id)) {
        if (poller.seenOrderIds.has(String(order.id))) continue;
        poller.seenOrderIds.add(String(order.id));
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
    trimSeen(poller.seenOrderIds, returnedOrders);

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
      const previous = poller.conversationUnread.get(id) ?? 0;
      poller.conversationUnread.set(id, count);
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
