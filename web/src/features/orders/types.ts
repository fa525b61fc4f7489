// What the order pages read from the back end; amounts in yuan, times as UTC texts.

export type Id = string | number;

export interface OrderPermissions {
  canAccept?: boolean;
  canMerchantComplete?: boolean;
  canCancel?: boolean;
}

export interface OrderItem {
  offerId?: Id;
  imageUrl?: string | null;
  title?: string | null;
  offerType?: string | null;
  quantity?: number | null;
  unitPrice?: number | null;
  price?: number | null;
}

export interface OrderDetail {
  orderNo?: string;
  displayStatus?: string;
  permissions?: OrderPermissions | null;
  offerType?: string | null;
  paidAmount?: number | null;
  amount?: number | null;
  title?: string | null;
  offerName?: string | null;
  buyerName?: string | null;
  buyerPhone?: string | null;
  sellerName?: string | null;
  businessName?: string | null;
  sellerPhone?: string | null;
  createdAt?: string | null;
  paidAt?: string | null;
  acceptedAt?: string | null;
  completedAt?: string | null;
  fulfillment?: { deliveryMode?: string | null; displayStatus?: string | null } | null;
  items?: OrderItem[] | null;
}

export interface EntrustItem {
  title?: string | null;
  itemTitle?: string | null;
  quantity?: number | null;
  unitPrice?: number | null;
  actualProductPrice?: number | string | null;
  estimatedProductPrice?: number | string | null;
  actualServiceFee?: number | string | null;
  estimatedServiceFee?: number | string | null;
  purchased?: boolean;
}

/** The entrust order as the back end sends it, older amount fields included. */
export interface EntrustDetailReply {
  orderNo?: string;
  title?: string;
  status?: string;
  displayStatus?: string | null;
  buyerName?: string | null;
  buyerPhone?: string | null;
  estimatedProductPrice?: number | null;
  totalEstimatedProduct?: number | null;
  serviceFee?: number | null;
  totalEstimatedService?: number | null;
  paidAmount?: number | null;
  totalPaid?: number | null;
  totalEstimated?: number | null;
  createdAt?: string | null;
  completedAt?: string | null;
  items?: EntrustItem[] | null;
}

export type EntrustDetail = EntrustDetailReply;

export interface EntrustOrderRow {
  orderId?: Id | null;
  id: Id;
  orderNo?: string;
  title?: string | null;
  status?: string;
  buyerName?: string | null;
  totalEstimatedProduct?: number | null;
  totalEstimatedService?: number | null;
  totalPaid?: number | null;
  createdAt?: string;
}

export interface ServiceOrderRow {
  id: Id;
  orderNo: string;
  title: string;
  amount: number;
  displayStatus: string;
  statusLabel: string;
  orderType: string;
  sellerName: string;
  buyerName: string;
  createdAt: string;
}

export interface IdleVerifyItem {
  id: number;
  publicationId?: number | null;
  title?: string | null;
  price?: number | null;
  priceLabel?: string | null;
  statusLabel?: string | null;
  description?: string | null;
  userName?: string | null;
  createdAt?: string | null;
  images?: string[] | null;
}

export interface Ingredient {
  name?: string;
  status?: string;
  detail?: string;
}

export interface IngredientCard {
  ingredients: Ingredient[];
  summary: { total?: number; text?: string };
}

export interface IngredientChange {
  from?: string;
  to?: string;
  name?: string;
}

/** A re-check as read: the back end nests its changes in `diffJson.changes`. */
export interface IngredientRecheck {
  diffSummary?: string;
  recheckedAt?: string;
  changes: IngredientChange[];
}

export interface IngredientAudit {
  offerId: number;
  status: number;
  riskHigh: number;
  riskMedium: number;
  allergen: number;
  card: IngredientCard | null;
  recheck: IngredientRecheck | null;
}
