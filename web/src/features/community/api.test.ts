import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backend, type Outcome } from '@/test/backend';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const { useAuthStore } = await import('@/stores/useAuthStore');
const api = await import('@/features/community/api');

const ok = (data: unknown): Outcome => ({ status: 200, body: { code: 0, msg: 'ok', data } });
const failed = (status: number, msg = 'x'): Outcome => ({ status, body: { code: status, msg } });
const paths = () => backend.requests.map((r) => `${r.method} ${r.url.slice(apiBaseUrl.length)}`);
const UNRESOLVED = '无法获取社区管理员关联的社区 ID，请确认账号已绑定社区';

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
  api.forgetCommunityId();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null });
});

describe('resolveCommunityId', () => {
  it.each<[string, Outcome[], number, string[]]>([
    [
      'a plain list of role ids asks my-community',
      [ok(['community_manager']), ok({ communityId: 7 })],
      7,
      ['GET /api/v3/auth/my-roles', 'GET /api/v3/auth/my-community'],
    ],
    [
      'an object with a numeric communityId needs nothing more',
      [ok({ roles: ['community_manager'], communityId: 8 })],
      8,
      ['GET /api/v3/auth/my-roles'],
    ],
    [
      'role records give the first community_manager record with a numeric id',
      [
        ok([
          { role: 'station_master', communityId: 1 },
          { role: 'community_manager', communityId: '2' },
          { role: 'community_manager', communityId: 3 },
          { role: 'community_manager', communityId: 4 },
        ]),
      ],
      3,
      ['GET /api/v3/auth/my-roles'],
    ],
    [
      'a failed role list still resolves through my-community',
      [failed(403), ok({ communityId: 9 })],
      9,
      ['GET /api/v3/auth/my-roles', 'GET /api/v3/auth/my-community'],
    ],
    [
      'a failed my-community after a plain list is asked once more',
      [ok(['community_manager']), failed(404), ok({ communityId: 5 })],
      5,
      ['GET /api/v3/auth/my-roles', 'GET /api/v3/auth/my-community', 'GET /api/v3/auth/my-community'],
    ],
  ])('%s', async (_name, outcomes, id, sent) => {
    backend.answer(...outcomes);
    await expect(api.resolveCommunityId()).resolves.toBe(id);
    expect(paths()).toEqual(sent);
  });

  it.each<[string, Outcome[], number]>([
    ['an empty role list', [ok([])], 1],
    [
      'role records without a manager record that has a numeric id',
      [ok([{ role: 'community_manager' }, { role: 'station_master', communityId: 3 }])],
      1,
    ],
    ['an object without an id', [ok({ roles: [] })], 1],
    ['my-community without a communityId', [ok(['community_manager']), ok({ communityId: null })], 2],
    ['my-community with a text id', [ok(['community_manager']), ok({ communityId: 'undefined' })], 2],
    ['both requests failing', [failed(403), failed(403)], 2],
  ])('%s fails with the fixed message', async (_name, outcomes, requests) => {
    backend.answer(...outcomes);
    await expect(api.resolveCommunityId()).rejects.toThrow(UNRESOLVED);
    expect(backend.requests).toHaveLength(requests);
  });

  it('a failed resolution sends no community request at all', async () => {
    backend.answer(ok(['community_manager']), ok({}));
    await expect(api.fetchCommunityDashboard()).rejects.toThrow(UNRESOLVED);
    expect(paths().some((p) => p.includes('/communities/'))).toBe(false);
  });

  it('is asked once: later pages and overlapping first requests share the held id', async () => {
    backend.answer(ok(['community_manager']), ok({ communityId: 7 }), ok({}), ok({}), ok({}));
    await Promise.all([api.fetchCommunityDashboard(), api.fetchCommunity()]);
    await api.fetchCommunityMembers({ page: 1, pageSize: 20 });
    expect(paths().filter((p) => p.includes('/auth/'))).toHaveLength(2);
    expect(paths().slice(2).sort()).toEqual([
      'GET /api/v3/communities/7',
      'GET /api/v3/communities/7/dashboard',
      'GET /api/v3/communities/7/members?page=1&pageSize=20',
    ]);
  });

  it.each([
    ['logout', null],
    ['a new login', 'other'],
  ])('%s forgets the community, also one resolved for the old session after it ended', async (_name, next) => {
    useAuthStore.setState({ token: 'old' });
    backend.answer(ok(['community_manager']), ok({ communityId: 7 }));
    await api.resolveCommunityId();

    let release!: (o: Outcome) => void;
    backend.answer(ok(['community_manager']), { later: new Promise<Outcome>((r) => (release = r)) });
    useAuthStore.setState({ token: 'old-2' });
    const late = api.resolveCommunityId();
    useAuthStore.setState({ token: next });
    release(ok({ communityId: 7 }));
    await late;

    backend.answer(ok(['community_manager']), ok({ communityId: 8 }));
    await expect(api.resolveCommunityId()).resolves.toBe(8);
  });
});

describe('console endpoints', () => {
  beforeEach(async () => {
    backend.answer(ok({ communityId: 7 }));
    await api.resolveCommunityId();
    backend.reset();
  });

  async function sent(call: () => Promise<unknown>) {
    backend.answer(ok(true));
    await call();
    const [request] = backend.requests;
    return { call: `${request.method} ${request.url.slice(apiBaseUrl.length)}`, body: request.body };
  }

  it.each<[string, () => Promise<unknown>, string, unknown]>([
    [
      'members: page and size',
      () => api.fetchCommunityMembers({ page: 1, pageSize: 20, keyword: '' }),
      'GET /api/v3/communities/7/members?page=1&pageSize=20',
      undefined,
    ],
    [
      'members: a keyword',
      () => api.fetchCommunityMembers({ page: 1, pageSize: 20, keyword: '138' }),
      'GET /api/v3/communities/7/members?page=1&pageSize=20&keyword=138',
      undefined,
    ],
    [
      'members: nothing given, no lone "?"',
      () => api.fetchCommunityMembers({}),
      'GET /api/v3/communities/7/members',
      undefined,
    ],
    [
      'reviews by status',
      () => api.fetchCommunityReviews({ page: 2, pageSize: 10, status: 'pending' }),
      'GET /api/v3/communities/7/review?page=2&pageSize=10&status=pending',
      undefined,
    ],
    ['removal', () => api.removeCommunityMember(5010), 'DELETE /api/v3/communities/7/members/5010', undefined],
    [
      'approval without a body',
      () => api.approveCommunityReview(7008),
      'PUT /api/v3/communities/7/review/7008/approve',
      undefined,
    ],
    [
      'rejection without a reason sends {}',
      () => api.rejectCommunityReview(7008),
      'PUT /api/v3/communities/7/review/7008/reject',
      '{}',
    ],
    [
      'rejection with an empty reason sends {}',
      () => api.rejectCommunityReview(7008, ''),
      'PUT /api/v3/communities/7/review/7008/reject',
      '{}',
    ],
    [
      'rejection with a reason',
      () => api.rejectCommunityReview(7008, '广告'),
      'PUT /api/v3/communities/7/review/7008/reject',
      '{"reason":"广告"}',
    ],
    [
      'settings with the given fields',
      () => api.updateCommunity({ name: '东湖花园', description: '' }),
      'PUT /api/v3/communities/7',
      '{"name":"东湖花园","description":""}',
    ],
  ])('%s', async (_name, call, request, body) => {
    expect(await sent(call)).toEqual({ call: request, body });
  });
});

// The console's answers as the back end seeds them, then one field changed at a time.
const member = {
  id: 9001,
  nickname: '王阿姨',
  avatar: 'https://img/a.png',
  phone: '138',
  role: 'member',
  status: 'active',
  joinedAt: '2026-12-01T08:00:00Z',
};
const communityInfo = {
  id: 201,
  name: '东湖小区',
  description: '老小区',
  memberCount: 120,
  servicePointCount: 3,
  createdAt: '2026-01-01T00:00:00Z',
};

readingTable(
  'the dashboard',
  api.readDashboard,
  { community: communityInfo, recentMembers: [member], pendingReviewCount: 2 },
  [
    ['community', [], null],
    ['community', null, null],
    ['community', MISSING, null],
    ['community.id', BIG_ID, null, 'community'],
    ['community.name', 42, undefined],
    ['community.memberCount', 'abc', undefined],
    ['community.description', LONG_TEXT, LONG_TEXT],
    ['recentMembers', {}, []],
    ['recentMembers', null, []],
    ['recentMembers[0]', null, [], 'recentMembers'],
    ['recentMembers[0].id', 'abc', [], 'recentMembers'],
    ['recentMembers[0].nickname', 42, undefined],
    ['pendingReviewCount', 'abc', undefined],
  ],
);

readingTable('a page of members', api.readMembersPage, { list: [member], total: 1 }, [
  ['list', {}, []],
  ['list', MISSING, []],
  ['list[0]', null, [], 'list'],
  ['list[0].id', BIG_ID, [], 'list'],
  ['list[0].role', 42, undefined],
  ['total', 'abc', undefined],
]);

const review = {
  id: 5001,
  type: 'post',
  title: '团购',
  content: '明天团购',
  authorName: '李',
  createdAt: '2026-12-01T08:00:00Z',
  status: 'pending',
};

readingTable('a page of review items', api.readReviewsPage, { list: [review], total: 1 }, [
  ['list', {}, []],
  ['list[0]', null, [], 'list'],
  ['list[0].id', 'abc', [], 'list'],
  ['list[0].content', LONG_TEXT, LONG_TEXT],
  ['list[0].status', null, undefined],
]);
