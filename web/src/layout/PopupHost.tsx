// Shows the oldest pop-up of the queue in the bottom-right corner.
import { PopupCard } from '@/layout/PopupCard';
import { usePopupStore } from '@/stores/usePopupStore';

const SLIDE_IN = `@keyframes popup-slide-in {
  from { opacity: 0; transform: translateX(120%); }
  to { opacity: 1; transform: translateX(0); }
}`;

export function PopupHost() {
  const first = usePopupStore((state) => state.items[0]);
  const dismiss = usePopupStore((state) => state.dismiss);
  if (!first) return null;
  return (
    <div style={{ position: 'fixed', bottom: 20, right: 20, zIndex: 9999 }}>
      <style>{SLIDE_IN}</style>
      <PopupCard key={first.id} item={first} onDismiss={dismiss} />
    </div>
  );
}
