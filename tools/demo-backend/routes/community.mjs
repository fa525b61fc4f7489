// Endpoints of the community manager's console: the manager's community (东湖花园, 201, bound to
// station 101 in station.mjs), its members and the content its residents post for review. What
// the console changes lives until /__test/reset.
import { authed, pathParts, sameId } from '../business.mjs';
import { moduleState } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const COMMUNITY_ID = 201;
const MANAGER_ROLE = 'community_manager';
const NOT_A_MANAGER = fail(403, '当前账号不是社区管理员');
const MAX_PAGE_SIZE = 100;
const MAX_DESCRIPTION = 500;

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;
const ago = (now, ms) => new Date(now - ms).toISOString();

// Newest first. [nickname, phone, role, status]
const MEMBERS = [
  ['王阿姨', '13912340001', 'member', 'active'],
  ['陈阿姨', '13800000031', 'member', 'active'],
  ['周晓', '13912340003', 'member', 'active'],
  ['王建国', '13912340002', 'member', 'active'],
  ['赵女士', '13912340004', 'member', 'active'],
  ['孙大爷', '13912340005', 'member', 'banned'],
  ['钱多多', '13912340006', 'member', 'active'],
  ['吴小梅', '13912340007', 'member', 'active'],
  ['郑阳', '13912340008', 'member', 'left'],
  ['冯奶奶', '13912340009', 'member', 'active'],
  ['陈一鸣', '13912340010', 'member', 'active'],
  ['褚先生', '13912340011', 'member', 'active'],
  ['卫静', '13912340012', 'member', 'active'],
  ['刘先生', '13800000032', 'member', 'active'],
  ['蒋师傅', '13912340013', 'member', 'active'],
  ['沈佳', '13912340014', 'member', 'active'],
  ['韩冬', '13912340015', 'member', 'active'],
  ['杨柳', '13912340016', 'member', 'active'],
  ['朱阿姨', '13912340017', 'member', 'banned'],
  ['秦川', '13912340018', 'member', 'active'],
  ['尤女士', '13912340019', 'member', 'active'],
  ['许大爷', '13912340020', 'member', 'left'],
  ['何晴', '13912340021', 'member', 'active'],
  ['吕先生', '13912340022', 'member', 'active'],
  ['施工', '13912340023', 'member', 'active'],
  ['张阿姨', '13912340024', 'manager', 'active'],
  ['李社区', '13800000002', 'manager', 'active'],
];

// Newest first. [type, title, content, authorName, status]
const REVIEWS = [
  ['post', '3 号楼电梯又停了', '电梯从昨天起停运，<b>物业</b>能尽快修吗？<img src=x onerror=alert(1)>', '王阿姨', 'pending'],
  ['comment', '回复：周末跳蚤市场', '我也想报名摆摊，卖些旧绘本。', '周晓', 'pending'],
  ['service', '上门空调清洗', '空调加氟、清洗，价格实惠，周末也可上门，有意请在站内联系。', '陈一鸣', 'pending'],
  ['idle', '闲置儿童自行车', '九成新，带辅助轮，50 元，东门自提。', '赵女士', 'pending'],
  ['post', '寻找走失的橘猫', '昨晚在 5 栋附近走失，脖子上有红色项圈，看到请联系我，必有重谢！', '吴小梅', 'pending'],
  ['post', '地下车位出租', '负一层靠近电梯的车位，月租 300 元。', '钱多多', 'approved'],
  ['comment', '回复：垃圾分类宣传', '广告：高价回收旧手机，加微信 xxx', '匿名', 'rejected'],
  ['idle', '旧书转让', '一箱小说和教辅，免费送给需要的邻居。', '卫静', 'approved'],
];

function seed(now = Date.now()) {
  const members = MEMBERS.map(([nickname, phone, role, status], i) => ({
    id: 5001 + MEMBERS.length - i,
    nickname,
    avatar: null,
    phone,
    role,
    status,
    joinedAt: ago(now, (i + 1) * 2 * DAY_MS + i * HOUR_MS),
  }));
  const reviews = REVIEWS.map(([type, title, content, authorName, status], i) => ({
    id: 7001 + REVIEWS.length - i,
    type,
    title,
    content,
    authorName,
    createdAt: ago(now, (i + 1) * 5 * HOUR_MS),
    status,
  }));
  return {
    community: {
      id: COMMUNITY_ID,
      name: '东湖花园',
      description: '东湖花园始建于 2008 年，共 12 栋住宅，环境优美，邻里和睦。',
      servicePointCount: 3,
      createdAt: ago(now, 400 * DAY_MS),
    },
    members,
    reviews,
  };
}

const communityData = () => moduleState('community', seed);

const memberCount = (mine) => mine.members.filter((m) => m.status !== 'left').length;
const pendingReviewCount = (mine) => mine.reviews.filter((r) => r.status === 'pending').length;
const communityInfo = (mine) => ({ ...mine.community, memberCount: memberCount(mine) });

/**
 * The console's live counts of the community it manages, or null for any other community, so
 * that the station's pages show the same figures as the console (also after a removal or a
 * review decision).
 */
export function managedCommunityCounts(communityId) {
  const mine = communityData();
  return sameId(mine.community.id, communityId) ? { memberCount: memberCount(mine), pendingReviewCount: pendingReviewCount(mine) } : null;
}

function positiveInt(value, fallback, max = Number.MAX_SAFE_INTEGER) {
  const n = Number.parseInt(typeof value === 'string' ? value : '', 10);
  return Number.isInteger(n) && n > 0 ? Math.min(n, max) : fallback;
}

function page(rows, query) {
  const current = positiveInt(query.page, 1);
  const size = positiveInt(query.pageSize, 20, MAX_PAGE_SIZE);
  return { list: rows.slice((current - 1) * size, current * size), total: rows.length };
}

function members(mine, query) {
  const keyword = typeof query.keyword === 'string' ? query.keyword : '';
  const rows = keyword === '' ? mine.members : mine.members.filter((m) => m.nickname.includes(keyword) || m.phone.includes(keyword));
  return ok(page(rows, query));
}

function removeMember(mine, memberId) {
  const member = mine.members.find((m) => String(m.id) === memberId);
  if (!member) return fail(404, '成员不存在');
  if (member.role === 'manager') return fail(409, '不能移出社区管理员');
  if (member.status !== 'active') return fail(409, '该成员已不在社区');
  member.status = 'left';
  return ok(true);
}

function decideReview(mine, reviewId, decision, body) {
  const item = mine.reviews.find((r) => String(r.id) === reviewId);
  if (!item) return fail(404, '内容不存在');
  if (item.status !== 'pending') return fail(409, '该内容已审核');
  if (decision === 'reject') {
    const fields = jsonObject(body);
    if (fields === null) return fail(400, '请求参数错误');
    if (fields.reason !== undefined && typeof fields.reason !== 'string') return fail(400, '驳回原因须为文本');
    if (fields.reason !== undefined) item.rejectReason = fields.reason;
  }
  item.status = decision === 'approve' ? 'approved' : 'rejected';
  return ok(true);
}

function updateCommunity(mine, body) {
  const fields = jsonObject(body);
  if (fields === null) return fail(400, '请求参数错误');
  const { name, description } = fields;
  if (name !== undefined && (typeof name !== 'string' || name.trim() === '')) return fail(400, '社区名称不能为空');
  if (description !== undefined && typeof description !== 'string') return fail(400, '社区简介须为文本');
  if (typeof description === 'string' && description.length > MAX_DESCRIPTION) return fail(400, `社区简介不能超过 ${MAX_DESCRIPTION} 字`);
  if (name !== undefined) mine.community.name = name.trim();
  if (description !== undefined) mine.community.description = description;
  return ok(communityInfo(mine));
}

function communityById({ req, url, query, body, user }) {
  if (!user.roles.includes(MANAGER_ROLE)) return NOT_A_MANAGER;
  const [id, what, itemId, action, ...extra] = pathParts(url.pathname, '/api/v3/communities/');
  if (extra.length > 0) return fail(404, 'not found');
  const mine = communityData();
  if (id !== String(mine.community.id)) return fail(403, '无权管理该社区');
  const route = `${req.method} ${what ?? ''}${itemId === undefined ? '' : '/:id'}${action === undefined ? '' : `/${action}`}`;
  switch (route) {
    case 'GET ':
      return ok(communityInfo(mine));
    case 'PUT ':
      return updateCommunity(mine, body);
    case 'GET dashboard': {
      const recentMembers = mine.members.filter((m) => m.status === 'active').slice(0, 12);
      return ok({ community: communityInfo(mine), recentMembers, pendingReviewCount: pendingReviewCount(mine) });
    }
    case 'GET members':
      return members(mine, query);
    case 'DELETE members/:id':
      return removeMember(mine, itemId);
    case 'GET review': {
      const status = typeof query.status === 'string' ? query.status : '';
      return ok(page(status === '' ? mine.reviews : mine.reviews.filter((r) => r.status === status), query));
    }
    case 'PUT review/:id/approve':
      return decideReview(mine, itemId, 'approve', body);
    case 'PUT review/:id/reject':
      return decideReview(mine, itemId, 'reject', body);
    default:
      return fail(404, 'not found');
  }
}

export default [
  {
    method: 'GET',
    path: '/api/v3/auth/my-community',
    handler: authed(({ user }) => (user.roles.includes(MANAGER_ROLE) ? ok({ communityId: communityData().community.id }) : NOT_A_MANAGER)),
  },
  ...['GET', 'PUT', 'DELETE'].map((method) => ({ method, prefix: '/api/v3/communities/', handler: authed(communityById) })),
];
