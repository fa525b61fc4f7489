// The event-source connection to the back end: one per page, reconnected with
// a doubling wait, watched for silence and for attempts stuck connecting.
import { getUnreadCount } from '@/api/inbox';
import { dispatchAlert } from '@/services/stream/dispatch';
import { isRecord } from '@/shared/records';
import { eventFrom, typeOf, type Fields } from '@/services/stream/normalize';
import { startPollingFallback } from '@/services/stream/poller';
import { FIRST_RECONNECT_MS, account, page } from '@/services/stream/state';

export const STREAM_PATH = '/api/v3/notification-stream';
const LONGEST_RECONNECT_MS = 30_000;
const WATCHDOG_MS = 15_000;
const SILENCE_LIMIT_MS = 35_000;
const CONNECTING_LIMIT_MS = 10_000;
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
function readToken(): string {
  try {
    return page.bindings.token() ?? '';
  } catch {
    return '';
  }
}

export function isNotificationStreamOpen(): boolean {
  const { source } = account().connection;
  return source !== null && source.readyState === OPEN;
}

export function disconnect(): void {
  const connection = account().connection;
  if (connection.reconnectTimer !== null) {
    clearTimeout(connection.reconnectTimer);
    connection.reconnectTimer = null;
  }
  if (connection.source !== null) {
    try {
      connection.source.close();
    } catch {
      // Closing is best effort.
    }
    connection.source = null;
    console.log('[sse] 通知流已断开');
  }
}

function scheduleReconnect(): void {
  const mine = account();
  const connection = mine.connection;
  if (connection.reconnectTimer !== null) return;
  page.bindings.setConnecting(true);
  const delay = connection.reconnectDelay;
  connection.reconnectTimer = setTimeout(async () => {
    connection.reconnectTimer = null;
    connection.reconnectDelay = Math.min(connection.reconnectDelay * 2, LONGEST_RECONNECT_MS);
    console.log('[sse] 重连中 (延迟:', delay, 'ms)');
    try {
      await getUnreadCount();
      console.log('[sse] 重连前探测通过');
    } catch (error) {
      console.warn('[sse] 重连前探测失败（将继续尝试 SSE）:', error);
    }
    // A logout during the probe ends this plan; the next login connects by itself.
    if (mine !== account() || !page.wanted) return;
    void connectNotificationStream(page.origin);
  }, delay);
}

function dropAndReconnect(): void {
  page.bindings.setConnected(false);
  disconnect();
  scheduleReconnect();
}

function startStreamWatchdog(): void {
  const connection = account().connection;
  if (connection.watchdog !== null) return;
  connection.watchdog = setInterval(() => {
    const now = Date.now();
    const { source } = connection;
    if (source !== null && source.readyState === OPEN) {
      connection.connectingSince = 0;
      if (now - connection.lastDataAt > SILENCE_LIMIT_MS) {
        console.warn(`[sse] 心跳超时（${SILENCE_LIMIT_MS / 1000}s 无数据），判定连接假死，强制重连`);
        dropAndReconnect();
      }
    } else if (source !== null && source.readyState === CONNECTING) {
      if (connection.connectingSince !== 0 && now - connection.connectingSince > CONNECTING_LIMIT_MS) {
        console.warn(`[sse] CONNECTING 状态卡住超过 ${CONNECTING_LIMIT_MS / 1000}s，强制关闭重连`);
        connection.connectingSince = 0;
        dropAndReconnect();
      }
    } else if (source === null && connection.reconnectTimer === null) {
      console.warn('[sse] 检测到连接停滞且无可重连计划，重新拉起');
      scheduleReconnect();
    }
  }, WATCHDOG_MS);
}

export function stopStreamWatchdog(): void {
  const connection = account().connection;
  if (connection.watchdog !== null) clearInterval(connection.watchdog);
  connection.watchdog = null;
}

function parseObject(data: unknown): Fields {
  const value: unknown = JSON.parse(String(data));
  if (!isRecord(value)) throw new Error('payload is not an object');
  return value;
}

function install(es: EventSource): void {
  const connection = account().connection;
  const current = () => account().connection.source === es;
  es.onopen = () => {
    if (!current()) return;
    console.log('[sse] 通知流已连接');
    connection.reconnectDelay = FIRST_RECONNECT_MS;
    connection.lastDataAt = Date.now();
    connection.connectingSince = 0;
    page.bindings.setConnected(true);
  };
  es.onmessage = (message: MessageEvent) => {
    if (!current()) return;
    connection.lastDataAt = Date.now();
    if (KEEP_ALIVE.has(message.data)) return;
    let payload: Fields;
    try {
      payload = parseObject(message.data);
    } catch {
      return;
    }
    dispatchAlert(eventFrom(typeOf(payload.type, 'notification'), payload)).catch(() => {});
  };
  for (const name of NAMED_EVENTS) {
    es.addEventListener(name, (message: Event) => {
      if (!current()) return;
      connection.lastDataAt = Date.now();
      if (name === 'heartbeat') return;
      let payload: Fields;
      try {
        payload = parseObject((message as MessageEvent).data);
      } catch (error) {
        console.warn('[sse] 解析事件失败:', error);
        return;
      }
      const event = eventFrom(name, payload);
      console.log('[sse] 收到事件:', name, event.title);
      dispatchAlert(event).catch(() => {});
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
  page.origin = origin;
  page.wanted = true;
  const connection = account().connection;
  if (connection.source !== null && connection.source.readyState === OPEN) {
    console.log('[sse] 已有 OPEN 连接，跳过');
    return;
  }
  if (connection.source !== null) {
    try {
      connection.source.close();
    } catch {
      // Replaced either way.
    }
    connection.source = null;
  }
  startPollingFallback();
  const token = readToken();
  const streamUrl = page.origin + STREAM_PATH;
  const url = token !== '' ? `${streamUrl}?token=${encodeURIComponent(token)}` : streamUrl;
  // Logged without its query: the token never reaches the log.
  console.log('[sse] 连接通知流:', streamUrl);
  try {
    const es = new EventSource(url);
    connection.source = es;
    connection.connectingSince = Date.now();
    connection.lastDataAt = Date.now();
    install(es);
    startStreamWatchdog();
  } catch (error) {
    console.warn('[sse] 创建 EventSource 失败:', error);
    scheduleReconnect();
  }
}
