// What the region pages read from the back end.

export type Id = string | number;

export interface RegionIncomeDetail {
  stationId: number;
  stationName?: string | null;
  sysOrderNo?: string | null;
  orderId?: number | null;
  totalAmount?: number | null;
  toolUsageFeeAmount?: number | null;
  /** Percent: 3 means 3 %. */
  toolUsageFeeRate?: number | null;
  executionStatus?: string | null;
  createdAt?: string | null;
}

export interface RegionIncome {
  gridName?: string | null;
  monthlyRegionFee?: number | null;
  cumulativeRegionFee?: number | null;
  pendingAmount?: number | null;
  pendingCount?: number | null;
  details?: RegionIncomeDetail[] | null;
}

export interface GridPurchase {
  id?: Id | null;
  [key: string]: unknown;
}

export interface MyGrids {
  purchases?: GridPurchase[] | null;
}

export interface PendingStation {
  stationId: number;
  stationName?: string | null;
  address?: string | null;
  createdAt?: string | null;
}

export interface PendingStationGroup {
  purchaseId: number;
  gridName?: string | null;
  pendingCount?: number | null;
  stations?: PendingStation[] | null;
}

export interface PendingStations {
  grids?: PendingStationGroup[] | null;
}

export interface CoveredCommunityRow {
  communityId: number;
  name?: string | null;
  memberCount?: number | null;
  coverageType?: string | null;
  distanceKm?: number | null;
  bindingStatus?: string | null;
}

export interface CoveredCommunities {
  totalCovered?: number | null;
  communities: CoveredCommunityRow[];
}

export interface CommunityStat {
  communityId: number;
  communityName?: string | null;
  residentCount?: number | null;
  /** Fraction: 0.1 means 10 %. */
  adManagementFeeRate?: number | null;
}

export interface CommunityApplication {
  communityId: number;
  communityName?: string | null;
  applicantName?: string | null;
  contactInfo?: string | null;
  appliedAt?: string | null;
  /** Fraction: 0.1 means 10 %. */
  adManagementFeeRate?: number | null;
}

export interface UserOption {
  userId: number;
  nickName?: string | null;
  phoneNumber?: string | null;
}
