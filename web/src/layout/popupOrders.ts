// What a pop-up card of an order alert asks of the orders: which actions the alert offers, and
// the requests behind them. The orders bring it; the app root hands it to the cards, so the
// frame draws the card without knowing the orders. Without it a card offers no order actions.
import { createContext } from 'react';
import type { Id } from '@/shared/read';

/** The action row of an order alert: accept it, handle it with an assignment too, or handle it. */
export type PopupOrderRow = 'accept' | 'assign' | 'view';

/** A provider the order can be assigned to, its texts as texts. */
export interface PopupProvider {
  userId: Id;
  displayName: string;
  businessType: string;
  phone: string;
}

export interface PopupOrders {
  /** The alert's action row; null for an alert that is not about an order. */
  rowOf: (type: string, sceneKey: string) => PopupOrderRow | null;
  /** The phones of the order, each empty when not given. */
  phones: (orderId: Id) => Promise<{ buyer: string; seller: string }>;
  /** Accepts the order; the pending counter is asked again. */
  accept: (orderId: Id) => Promise<void>;
  providers: (orderId: Id) => Promise<PopupProvider[]>;
  /** Assigns the order to the provider; the pending counter is asked again. */
  assign: (orderId: Id, providerId: Id) => Promise<void>;
}

export const PopupOrdersContext = createContext<PopupOrders | null>(null);
