// The orders' part of a pop-up card: which actions an order alert offers, and their requests.
// The app root hands it to the cards (`PopupOrdersContext`).
import { assignOrderProvider, getAssignableProviders, getOrderDetail, postOrderAccept } from '@/api/orders';
import type { PopupOrderRow, PopupOrders, PopupProvider } from '@/layout/popupOrders';
import { readList, type Id } from '@/shared/read';
import { isRecord } from '@/shared/records';
import { useOrderStore } from '@/stores/useOrderStore';

// A field the card shows reads as a text or nothing.
const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

const idOf = (value: unknown): Id | undefined =>
  (typeof value === 'string' && value !== '') || (typeof value === 'number' && Number.isFinite(value)) ? value : undefined;

/** The providers of an answer that can be chosen: each with an id, its texts as texts. */
export function providersOf(value: unknown): PopupProvider[] {
  return readList(value, (fields) => {
    const userId = idOf(fields.userId);
    if (userId === undefined) return undefined;
    return { userId, displayName: text(fields.displayName), businessType: text(fields.businessType), phone: text(fields.phone) };
  });
}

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
    const order: unknown = await getOrderDetail(orderId);
    const fields = isRecord(order) ? order : {};
    return { buyer: text(fields.buyerPhone), seller: text(fields.sellerPhone) };
  },
  accept: async (orderId) => {
    await postOrderAccept(orderId);
    refreshPending();
  },
  providers: async (orderId) => {
    const answer: unknown = await getAssignableProviders(orderId);
    return providersOf(isRecord(answer) ? answer.providers : undefined);
  },
  assign: async (orderId, providerId) => {
    await assignOrderProvider(orderId, providerId);
    refreshPending();
  },
};
