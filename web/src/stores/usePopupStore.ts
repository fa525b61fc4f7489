// Queue of in-app pop-up cards, oldest first.
import { create } from 'zustand';
import type { Alert } from '@/api/alert';

export interface PopupItem extends Alert {
  id: string;
  createdAt: number;
}

export interface PopupState {
  items: PopupItem[];
  push: (item: Alert) => void;
  dismiss: (id: string) => void;
  clear: () => void;
}

const CAPACITY = 10;
// Grows for the life of the page so ids stay unique across clears.
let counter = 0;

export const usePopupStore = create<PopupState>()((set) => ({
  items: [],
  push(item) {
    const now = Date.now();
    const queued: PopupItem = { ...item, id: `popup_${now}_${++counter}`, createdAt: now };
    set((state) => ({ items: [...state.items, queued].slice(-CAPACITY) }));
  },
  dismiss(id) {
    set((state) => ({ items: state.items.filter((item) => item.id !== id) }));
  },
  clear() {
    set({ items: [] });
  },
}));
