// The community manager's console endpoints. The community is never chosen by the
// user: it is resolved from the signed-in account, once per session.
import { apiDelete, apiGet, apiPut, type QueryParams } from '@/api/client';
import { getMyRoles } from '@/api/auth';
import { segment } from '@/api/path';
import { readList, readNumericId, readNumber, readRecord, readText, type Fields } from '@/shared/read';
import { useAuthStore } from '@/stores/useAuthStore';
import type {
  CommunityDashboard,
  CommunityInfo,
  CommunityMember,
  CommunityReviewItem,
  PageOf,
} from '@/features/community/types';

export const COMMUNITY_UNRESOLVED = '无法获取社区管理员关联的社区 ID，请确认账号已绑定社区';

let held: number | null = null;
let pending: Promise<number> | null = null;
// Bumped when the session changes, so an answer for the previous account is not kept.
let generation = 0;
// The session token the held id belongs to: a logout or a new login is another account,
// possibly with another community.
let heldFor: string | null = null;

const isCommunityId = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/** The id GET /api/v3/auth/my-community gives, or null when its reply holds none. */
async function askMyCommunity(): Promise<number | null> {
  const reply = await apiGet<unknown>('/api/v3/auth/my-community');
  return isRecord(reply) && isCommunityId(reply.communityId) ? reply.communityId : null;
}

/** What the role list says: "ask" for a plain list of role ids, else the id it carries, else null. */
function idFromRoles(roles: unknown): number | 'ask' | null {
  if (Array.isArray(roles)) {
    if (typeof roles[0] === 'string') return 'ask';
    const record = roles.find((r) => isRecord(r) && r.role === 'community_manager' && isCommunityId(r.communityId));
    return isRecord(record) ? (record.communityId as number) : null;
  }
  return isRecord(roles) && isCommunityId(roles.communityId) ? roles.communityId : null;
}

async function resolve(): Promise<number> {
  let id: number | null;
  try {
    const found = idFromRoles(await getMyRoles());
    id = found === 'ask' ? await askMyCommunity() : found;
  } catch {
    try {
      id = await askMyCommunity();
    } catch {
      throw new Error(COMMUNITY_UNRESOLVED);
    }
  }
  // Never a request for /communities/undefined.
  if (id === null) throw new Error(COMMUNITY_UNRESOLVED);
  return id;
}

/** The signed-in manager's community id; asked once, then held until the session changes. */
export function resolveCommunityId(): Promise<number> {
  const token = useAuthStore.getState().token;
  if (token !== heldFor) {
    forgetCommunityId();
    heldFor = token;
  }
  if (held !== null) return Promise.resolve(held);
  if (pending === null) {
    const mine = generation;
    const attempt = resolve().then(
      (id) => {
        if (mine === generation) {
          held = id;
          pending = null;
        }
        return id;
      },
      (error: unknown) => {
        if (mine === generation) pending = null;
        throw error;
      },
    );
    pending = attempt;
  }
  return pending;
}

/** Forgets the resolved community: the next request resolves it again. */
export function forgetCommunityId(): void {
  generation++;
  held = null;
  pending = null;
}

const communityPath = async () => `/api/v3/communities/${segment(await resolveCommunityId())}`;

/** The query values that are given and not empty; none at all when nothing is left. */
function givenQuery(values: QueryParams): QueryParams | undefined {
  const entries = Object.entries(values).filter(([, v]) => v !== undefined && v !== null && v !== '');
  return entries.length === 0 ? undefined : Object.fromEntries(entries);
}

// The console's answers as they enter: a field of the wrong type is missing, a list that is not
// a list is empty, and a member or review item without an id (what it is acted on by) is left out.

/** The community; null when the answer holds none. */
export function readCommunity(answer: unknown): CommunityInfo | null {
  const c = readRecord(answer);
  const id = readNumericId(c?.id);
  if (c === undefined || id === undefined) return null;
  return {
    id,
    name: readText(c.name),
    description: readText(c.description),
    memberCount: readNumber(c.memberCount),
    servicePointCount: readNumber(c.servicePointCount),
    createdAt: readText(c.createdAt),
  };
}

function readMember(m: Fields): CommunityMember | undefined {
  const id = readNumericId(m.id);
  if (id === undefined) return undefined;
  return {
    id,
    nickname: readText(m.nickname),
    avatar: readText(m.avatar),
    phone: readText(m.phone),
    role: readText(m.role),
    status: readText(m.status),
    joinedAt: readText(m.joinedAt),
  };
}

function readReviewItem(r: Fields): CommunityReviewItem | undefined {
  const id = readNumericId(r.id);
  if (id === undefined) return undefined;
  return {
    id,
    type: readText(r.type),
    title: readText(r.title),
    content: readText(r.content),
    authorName: readText(r.authorName),
    createdAt: readText(r.createdAt),
    status: readText(r.status),
  };
}

function readPage<T>(answer: unknown, readItem: (item: Fields) => T | undefined): PageOf<T> {
  const r = readRecord(answer);
  return { list: readList(r?.list, readItem), total: readNumber(r?.total) };
}

export const readMembersPage = (answer: unknown) => readPage(answer, readMember);
export const readReviewsPage = (answer: unknown) => readPage(answer, readReviewItem);

export function readDashboard(answer: unknown): CommunityDashboard {
  const r = readRecord(answer);
  return {
    community: readCommunity(r?.community),
    recentMembers: readList(r?.recentMembers, readMember),
    pendingReviewCount: readNumber(r?.pendingReviewCount),
  };
}

export async function fetchCommunity(): Promise<CommunityInfo | null> {
  return readCommunity(await apiGet(await communityPath()));
}

export async function updateCommunity(fields: { name?: string; description?: string }): Promise<unknown> {
  const body = Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined));
  return apiPut(await communityPath(), body);
}

export interface PageQuery {
  page?: number;
  pageSize?: number;
}

export async function fetchCommunityMembers(query: PageQuery & { keyword?: string }): Promise<PageOf<CommunityMember>> {
  return readMembersPage(await apiGet(`${await communityPath()}/members`, givenQuery({ ...query })));
}

export async function removeCommunityMember(memberId: number): Promise<unknown> {
  return apiDelete(`${await communityPath()}/members/${segment(memberId)}`);
}

export async function fetchCommunityDashboard(): Promise<CommunityDashboard> {
  return readDashboard(await apiGet(`${await communityPath()}/dashboard`));
}

export async function fetchCommunityReviews(
  query: PageQuery & { status?: string },
): Promise<PageOf<CommunityReviewItem>> {
  return readReviewsPage(await apiGet(`${await communityPath()}/review`, givenQuery({ ...query })));
}

export async function approveCommunityReview(id: number): Promise<unknown> {
  return apiPut(`${await communityPath()}/review/${segment(id)}/approve`);
}

/** Without a reason the body is an empty JSON object. */
export async function rejectCommunityReview(id: number, reason?: string): Promise<unknown> {
  return apiPut(`${await communityPath()}/review/${segment(id)}/reject`, reason ? { reason } : {});
}
