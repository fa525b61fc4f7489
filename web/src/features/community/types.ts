// What the community console reads from the back end.

export interface CommunityInfo {
  id: number;
  name?: string | null;
  description?: string | null;
  memberCount?: number | null;
  servicePointCount?: number | null;
  createdAt?: string | null;
}

export interface CommunityMember {
  id: number;
  nickname?: string | null;
  avatar?: string | null;
  phone?: string | null;
  /** "manager" for a manager of the community, else an ordinary member. */
  role?: string | null;
  status?: string | null;
  joinedAt?: string | null;
}

export interface CommunityDashboard {
  community?: CommunityInfo | null;
  recentMembers?: CommunityMember[] | null;
  pendingReviewCount?: number | null;
}

export interface CommunityReviewItem {
  id: number;
  type?: string | null;
  title?: string | null;
  content?: string | null;
  authorName?: string | null;
  createdAt?: string | null;
  status?: string | null;
}

export interface PageOf<T> {
  list?: T[] | null;
  total?: number | null;
}
