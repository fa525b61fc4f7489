// Endpoints of the admin-content pages: recommend tags, the legal and help-centre
// documents, the entry configuration (read only) and the contact details.
import { adminOnly, recordAudit } from '../admin-audit.mjs';
import { moduleState } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const TARGET_TYPES = ['goods', 'service', 'station'];
const TAG_STATUSES = ['active', 'inactive'];
const SCOPE_OF_TARGET = { goods: 'commerce', service: 'life', station: 'station' };
const CONTACT_FIELDS = ['servicePhone', 'serviceWechat', 'serviceImageUrl', 'emergencyPhone', 'serviceHours', 'note'];

function seed() {
  return {
    tags: [
      { id: 1, name: '新鲜果蔬', targetType: 'goods', scope: 'commerce', imageUrl: 'https://img.example.com/tags/fruit.png', status: 'active', sort: 10 },
      { id: 2, name: '家电维修', targetType: 'service', scope: 'life', imageUrl: '', status: 'active', sort: 20 },
      { id: 3, name: '明星站点', targetType: 'station', scope: 'station', imageUrl: 'https://img.example.com/tags/star.png', status: 'inactive', sort: 30 },
    ],
    legal: {
      serviceAgreement: { title: '用户服务协议', version: '2026-01', url: 'https://example.com/legal/service' },
      privacyPolicy: { title: '隐私政策', version: '2026-01', url: 'https://example.com/legal/privacy' },
    },
    help: {
      guides: [{ title: '如何下单', content: '在首页选择服务，填写地址后提交。' }],
      faqs: [{ question: '多久能送达？', answer: '一般 2 小时内送达。' }],
      contactInfo: { phone: '400-888-8888', hours: '9:00-21:00' },
    },
    entries: [
      { id: 1, entryKey: 'merchant', displayName: '便民服务站', scope: 'home', regionId: 9, sort: 10, imageUrl: 'https://img.example.com/entry/merchant.png', topText: '附近好店' },
      { id: 2, entryKey: 'info', displayName: '便民信息', scope: 'home', regionId: 9, sort: 20, imageUrl: '', topText: '' },
      { id: 3, entryKey: 'runner', displayName: '跑腿代办', scope: 'home', regionId: 12, sort: 30, imageUrl: '', topText: '新上线' },
    ],
    contact: {
      servicePhone: '400-888-8888',
      serviceWechat: 'orvane_service',
      serviceImageUrl: 'https://img.example.com/contact/qr.png',
      emergencyPhone: '110 / 120',
      serviceHours: '9:00-21:00',
      note: '节假日客服时间顺延',
    },
  };
}

const store = () => moduleState('admin-content', seed);

function createTag({ req, body, user }) {
  const sent = jsonObject(body);
  if (sent === null) return fail(400, '请求体必须是 JSON 对象');
  const { name, targetType, imageUrl = '', status = 'active', sort = 0 } = sent;
  if (typeof name !== 'string' || name.trim() === '') return fail(400, '名称不能为空');
  if (!TARGET_TYPES.includes(targetType)) return fail(400, '目标类型无效');
  if (!TAG_STATUSES.includes(status)) return fail(400, '状态无效');
  if (!Number.isInteger(sort) || sort < 0) return fail(400, '排序必须是不小于 0 的整数');
  if (typeof imageUrl !== 'string') return fail(400, '图片 URL 无效');
  const tags = store().tags;
  if (tags.some((t) => t.name === name.trim())) return fail(409, '标签名称已存在', { errorCode: 'DUPLICATE_TAG' });
  const tag = { id: Math.max(0, ...tags.map((t) => t.id)) + 1, name: name.trim(), targetType, scope: SCOPE_OF_TARGET[targetType], imageUrl, status, sort };
  tags.push(tag);
  recordAudit(req, user, 'recommend_tag.create', `推荐标签: ${tag.name}`, sent);
  return ok(tag);
}

// The legal and help-centre documents are whatever JSON object the admin saves.
function saveDocument(key, action, target) {
  return ({ req, body, user }) => {
    const sent = jsonObject(body);
    if (sent === null) return fail(400, '配置必须是 JSON 对象', { errorCode: 'NOT_AN_OBJECT' });
    store()[key] = sent;
    recordAudit(req, user, action, target, { keys: Object.keys(sent) });
    return ok(true);
  };
}

function saveContact({ req, body, user }) {
  const sent = jsonObject(body);
  if (sent === null) return fail(400, '请求体必须是 JSON 对象');
  const next = {};
  for (const field of CONTACT_FIELDS) {
    const value = sent[field];
    if (value !== undefined && value !== null && typeof value !== 'string') return fail(400, `字段 ${field} 无效`);
    next[field] = value ?? '';
  }
  store().contact = next;
  recordAudit(req, user, 'contact_config.update', '联系方式', next);
  return ok(true);
}

const route = (method, path, handler) => ({ method, path, handler: adminOnly(handler) });

export default [
  route('GET', '/api/v3/admin/recommend-tags', () => ok({ items: [...store().tags].sort((a, b) => a.sort - b.sort) })),
  route('POST', '/api/v3/admin/recommend-tags', createTag),
  route('GET', '/api/v3/admin/legal-config', () => ok(store().legal)),
  route('POST', '/api/v3/admin/legal-config', saveDocument('legal', 'legal_config.update', '法律文档')),
  route('GET', '/api/v3/admin/help-center-config', () => ok(store().help)),
  route('POST', '/api/v3/admin/help-center-config', saveDocument('help', 'help_center.update', '帮助中心')),
  route('GET', '/api/v3/admin/entry-config', () => ok({ items: store().entries })),
  // Only a platform administrator reaches this, and may edit.
  route('GET', '/api/v3/admin/contact-config', () => ok({ ...store().contact, canEdit: true })),
  route('POST', '/api/v3/admin/contact-config', saveContact),
];
