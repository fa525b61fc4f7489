// Shows the oldest pop-up of the queue in the bottom-right corner.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { PopupCard } from '@/layout/PopupCard';
import { usePopupStore } from '@/stores/usePopupStore';

interface CardBoundaryProps {
  onFailure: () => void;
  children: ReactNode;
}

/**
 * A card that fails to render is taken off the queue, so the next one shows;
 * the failure stays here and never reaches the pages around the host.
 */
class CardBoundary extends Component<CardBoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[PopupHost] 弹窗渲染失败，已移除:', error, info.componentStack);
    this.props.onFailure();
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}

export function PopupHost() {
  const first = usePopupStore((state) => state.items[0]);
  const dismiss = usePopupStore((state) => state.dismiss);
  if (!first) return null;
  return (
    <div style={{ position: 'fixed', bottom: 20, right: 20, zIndex: 9999 }}>
      <CardBoundary key={first.id} onFailure={() => dismiss(first.id)}>
        <PopupCard item={first} onDismiss={dismiss} />
      </CardBoundary>
    </div>
  );
}
