// The order detail's answer as it enters the page.
import { readFlag, readId, readList, readNumber, readRecord, readText } from '@/shared/read';
import type { OrderDetail } from './types';

/** The order's answer as it enters: a field of the wrong type is missing; null when it holds no order. */
export function readOrderDetail(reply: unknown): OrderDetail | null {
  const r = readRecord(reply);
  if (r === undefined) return null;
  const permissions = readRecord(r.permissions);
  const fulfillment = readRecord(r.fulfillment);
  return {
    orderNo: readText(r.orderNo),
    displayStatus: readText(r.displayStatus),
    permissions:
      permissions === undefined
        ? null
        : {
            canAccept: readFlag(permissions.canAccept),
            canMerchantComplete: readFlag(permissions.canMerchantComplete),
            canCancel: readFlag(permissions.canCancel),
          },
    offerType: readText(r.offerType),
    paidAmount: readNumber(r.paidAmount),
    amount: readNumber(r.amount),
    title: readText(r.title),
    offerName: readText(r.offerName),
    buyerName: readText(r.buyerName),
    buyerPhone: readText(r.buyerPhone),
    sellerName: readText(r.sellerName),
    businessName: readText(r.businessName),
    sellerPhone: readText(r.sellerPhone),
    createdAt: readText(r.createdAt),
    paidAt: readText(r.paidAt),
    acceptedAt: readText(r.acceptedAt),
    completedAt: readText(r.completedAt),
    fulfillment:
      fulfillment === undefined
        ? null
        : { deliveryMode: readText(fulfillment.deliveryMode), displayStatus: readText(fulfillment.displayStatus) },
    items: readList(r.items, (item) => ({
      offerId: readId(item.offerId),
      imageUrl: readText(item.imageUrl),
      title: readText(item.title),
      offerType: readText(item.offerType),
      quantity: readNumber(item.quantity),
      unitPrice: readNumber(item.unitPrice),
      price: readNumber(item.price),
    })),
  };
}
