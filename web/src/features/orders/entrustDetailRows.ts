// The entrust detail's answers as they enter the page: the order, with its amounts filled from
// the older and derived fields, and the ingredient audits of its goods.
import { readAmount, readFlag, readList, readNumber, readRecord, readText } from '@/shared/read';
import type { EntrustDetail, EntrustDetailReply, IngredientAudit, IngredientCard, IngredientRecheck } from './types';

/**
 * The entrust order's answer as it enters: a field of the wrong type is missing, items that are
 * not a list are none. Null when the answer holds no order.
 */
export function readEntrustDetail(reply: unknown): EntrustDetailReply | null {
  const r = readRecord(reply);
  if (r === undefined) return null;
  return {
    orderNo: readText(r.orderNo),
    title: readText(r.title),
    status: readText(r.status),
    displayStatus: readText(r.displayStatus),
    buyerName: readText(r.buyerName),
    buyerPhone: readText(r.buyerPhone),
    estimatedProductPrice: readNumber(r.estimatedProductPrice),
    totalEstimatedProduct: readNumber(r.totalEstimatedProduct),
    serviceFee: readNumber(r.serviceFee),
    totalEstimatedService: readNumber(r.totalEstimatedService),
    paidAmount: readNumber(r.paidAmount),
    totalPaid: readNumber(r.totalPaid),
    totalEstimated: readNumber(r.totalEstimated),
    createdAt: readText(r.createdAt),
    completedAt: readText(r.completedAt),
    items: readList(r.items, (item) => ({
      title: readText(item.title),
      itemTitle: readText(item.itemTitle),
      quantity: readNumber(item.quantity),
      unitPrice: readNumber(item.unitPrice),
      actualProductPrice: readAmount(item.actualProductPrice),
      estimatedProductPrice: readAmount(item.estimatedProductPrice),
      actualServiceFee: readAmount(item.actualServiceFee),
      estimatedServiceFee: readAmount(item.estimatedServiceFee),
      purchased: readFlag(item.purchased),
    })),
  };
}

function readIngredientCard(value: unknown): IngredientCard | null {
  const card = readRecord(value);
  if (card === undefined) return null;
  const summary = readRecord(card.summary) ?? {};
  return {
    ingredients: readList(card.ingredients, (i) => ({
      name: readText(i.name),
      status: readText(i.status),
      detail: readText(i.detail),
    })),
    summary: { total: readNumber(summary.total), text: readText(summary.text) },
  };
}

function readRecheck(value: unknown): IngredientRecheck | null {
  const recheck = readRecord(value);
  if (recheck === undefined) return null;
  return {
    diffSummary: readText(recheck.diffSummary),
    recheckedAt: readText(recheck.recheckedAt),
    changes: readList(readRecord(recheck.diffJson)?.changes, (c) => ({
      from: readText(c.from),
      to: readText(c.to),
      name: readText(c.name),
    })),
  };
}

/**
 * The audits of an order's goods. An audit names its offer, which the re-check is sent for:
 * one without an offer id it can trust is left out. A status or figure of the wrong type is 0
 * (no result, none to note).
 */
export function readIngredientAudits(reply: unknown): IngredientAudit[] {
  return readList(readRecord(reply)?.items, (a) => {
    const offerId = readNumber(a.offerId);
    if (offerId === undefined || !Number.isSafeInteger(offerId)) return undefined;
    return {
      offerId,
      status: readNumber(a.status) ?? 0,
      riskHigh: readNumber(a.riskHigh) ?? 0,
      riskMedium: readNumber(a.riskMedium) ?? 0,
      allergen: readNumber(a.allergen) ?? 0,
      card: readIngredientCard(a.card),
      recheck: readRecheck(a.recheck),
    };
  });
}

const given = <T>(value: T | null | undefined): value is T => value !== null && value !== undefined;

// A value read as a number; 0 and what is not a number count as absent.
const priced = (...values: unknown[]): number => {
  for (const value of values) {
    const n = Number(value);
    if (n) return n;
  }
  return 0;
};

/** The entrust order with its amounts and items filled from the older and derived fields. */
export function withEntrustFallbacks(reply: EntrustDetailReply): EntrustDetail {
  const order: EntrustDetail = { ...reply };
  order.estimatedProductPrice = given(reply.estimatedProductPrice)
    ? reply.estimatedProductPrice
    : given(reply.totalEstimatedProduct)
      ? reply.totalEstimatedProduct
      : undefined;
  order.serviceFee = given(reply.serviceFee)
    ? reply.serviceFee
    : given(reply.totalEstimatedService)
      ? reply.totalEstimatedService
      : undefined;
  order.paidAmount = given(reply.paidAmount) ? reply.paidAmount : given(reply.totalPaid) ? reply.totalPaid : undefined;

  const estimated = Number(reply.totalEstimated);
  if (!order.estimatedProductPrice && estimated > 0) order.estimatedProductPrice = reply.totalEstimated;
  if (!order.serviceFee && estimated > 0) {
    order.serviceFee = Math.max(0, estimated - (order.estimatedProductPrice ?? 0));
  }
  if (!order.paidAmount) {
    const sum = (reply.items ?? []).reduce(
      (n, item) =>
        n +
        priced(item.actualProductPrice, item.estimatedProductPrice) +
        priced(item.actualServiceFee, item.estimatedServiceFee),
      0,
    );
    if (sum > 0) order.paidAmount = sum;
  }
  if (Array.isArray(reply.items)) {
    order.items = reply.items.map((item) => ({
      ...item,
      title: item.title || item.itemTitle,
      unitPrice: given(item.unitPrice) ? item.unitPrice : (item.estimatedProductPrice as number | null | undefined),
      quantity: given(item.quantity) ? item.quantity : 1,
    }));
  }
  return order;
}
