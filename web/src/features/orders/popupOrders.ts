// The orders' part of a pop-up card: which actions an order alert offers, and their requests.
// The app root hands it to the cards (`PopupOrdersContext`).
import { assignOrderProvider, getAssignableProviders, getOrderContacts, postOrderAccept } from '@/api/orders';
import type { PopupOrderRow, PopupOrders } from '@/layout/popupOrders';
import { useOrderStore } from '@/stores/useOrderStore';

// A field the card shows reads as a text or nothing.
const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

export function orderAlertRow(type: string, sceneKey: string): PopupOrderRow | null {
  if (type !== 'new_order' && type !== 'order_status') return null;
  const scene = sceneKey.toLowerCase();
  if (scene.includes('seller_new_order')) return 'accept';
  return scene.includes('station_new_order') ? 'assign' : 'view';
}

const refreshPending = () => void useOrderStore.getState().fetchPendingCount();

// The order id goes into the request path as one segment, so a text id is sent as it is.
export const popupOrders: PopupOrders = {
  rowOf: orderAlertRow,
  phones: async (orderId) => {
    const order = await getOrderContacts(orderId);
    return { buyer: text(order.buyerPhone), seller: text(order.sellerPhone) };
  },
  accept: async (orderId) => {
    await postOrderAccept(orderId);
    refreshPending();
  },
  providers: getAssignableProviders,
  assign: async (orderId, providerId) => {
    await assignOrderProvider(orderId, providerId);
    refreshPending();
  },
};
