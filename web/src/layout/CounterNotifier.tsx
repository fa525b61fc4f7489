// Tells of counter rises that neither the notification stream nor its polling fallback
// announced: a toast per rise, through the alert service. Its own component, drawing nothing, so the counters it reads redraw
// nothing else.
import { useEffect, useRef } from 'react';
import { counterAlerts, type Counters } from '@/layout/navigation';
import { notifyChat, notifyNewOrder } from '@/services/notification/toasts';
import { isNotificationStreamOpen, isPollingFallbackRunning } from '@/services/notificationStream';
import { useChatStore } from '@/stores/useChatStore';
import { useNotificationStore } from '@/stores/useNotificationStore';
import { useOrderStore } from '@/stores/useOrderStore';

export function CounterNotifier() {
  const pendingCount = useOrderStore((s) => s.pendingCount);
  const purchasePendingCount = useOrderStore((s) => s.purchasePendingCount);
  const reviewPendingCount = useOrderStore((s) => s.reviewPendingCount);
  const disputeCount = useOrderStore((s) => s.disputeCount);
  const inboxUnread = useNotificationStore((s) => s.unreadCount);
  const chatUnread = useChatStore((s) => s.unreadCount);
  const remembered = useRef<{ values: Counters; firstRun: boolean }>({
    values: { pendingCount, purchasePendingCount, reviewPendingCount, disputeCount, inboxUnread, chatUnread },
    firstRun: true,
  });
  useEffect(() => {
    const next: Counters = {
      pendingCount,
      purchasePendingCount,
      reviewPendingCount,
      disputeCount,
      inboxUnread,
      chatUnread,
    };
    const alerts = counterAlerts({
      previous: remembered.current.values,
      next,
      firstRun: remembered.current.firstRun,
      streamOpen: isNotificationStreamOpen(),
      fallbackRunning: isPollingFallbackRunning(),
      pageHidden: document.visibilityState === 'hidden',
    });
    remembered.current = { values: next, firstRun: false };
    for (const alert of alerts) {
      if (alert.fn === 'notifyNewOrder') void notifyNewOrder(alert.count, undefined, alert.kind);
      else void notifyChat(alert.count);
    }
  }, [pendingCount, purchasePendingCount, reviewPendingCount, disputeCount, inboxUnread, chatUnread]);
  return null;
}
