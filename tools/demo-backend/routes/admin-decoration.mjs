// Endpoints of the admin-decoration page: the home-page decoration document's
// draft, its publications and their history.
import { adminOnly, recordAudit } from '../admin-audit.mjs';
import { drawPng, gradientPng } from '../png.mjs';
import { moduleState, storeUpload } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const DAY_MS = 86_400_000;

// Seeded pictures, stored as uploads so the documents' addresses load.
const SEEDED_IMAGES = {
  '/uploads/home_decor/seed-backdrop.png': () => gradientPng(320, 140, [214, 240, 220], [168, 214, 186]),
  '/uploads/home_decor/seed-people.png': () =>
    drawPng(90, 120, (x, y) => {
      const head = (x - 45) ** 2 + (y - 30) ** 2 < 18 ** 2;
      const body = y > 52 && Math.abs(x - 45) < 12 + (y - 52) / 3;
      return head || body ? [250, 140, 60, 255] : [0, 0, 0, 0];
    }),
  '/uploads/home_decor/seed-banner-1.png': () => gradientPng(320, 160, [255, 186, 120], [255, 120, 110]),
  '/uploads/home_decor/seed-banner-2.png': () => gradientPng(320, 160, [120, 170, 255], [150, 110, 240]),
  '/uploads/home_quick_entry/seed-merchant.png': () => gradientPng(40, 40, [70, 180, 120], [30, 140, 90]),
};

function publishedDocument() {
  return {
    heroTitle: '本地生活服务',
    heroSubtitle: '先看看邻里互助、便民信息和附近动态',
    guideTitle: '第一次使用先看这里',
    guideText: '不用先理解系统，先点最像你当前需求的入口。',
    highlightsTitle: '今天值得看',
    highlightsMoreText: '更多',
    backdropImageUrl: '/uploads/home_decor/seed-backdrop.png',
    peopleLayerImageUrl: '/uploads/home_decor/seed-people.png',
    heroImageUrl: '/uploads/home_decor/seed-banner-1.png',
    heroBanners: [
      { id: 1, imageUrl: '/uploads/home_decor/seed-banner-1.png', sort: 10 },
      { id: 2, imageUrl: '/uploads/home_decor/seed-banner-2.png', sort: 20 },
    ],
    quickEntries: [
      { key: 'merchant', label: '便民服务站', topText: '附近好店', imageUrl: '/uploads/home_quick_entry/seed-merchant.png', imageUrls: ['/uploads/home_quick_entry/seed-merchant.png'], enabled: true, sort: 10 },
      { key: 'info', label: '便民信息', topText: '', imageUrl: '', imageUrls: [], enabled: true, sort: 20 },
      { key: 'runner', label: '跑腿代办', topText: '新上线', imageUrl: '', imageUrls: [], enabled: false, sort: 30 },
    ],
    moreActions: [
      { action: 'feedback', label: '意见反馈', desc: '告诉我们你的想法', enabled: true, sort: 10 },
      { action: 'join_station', label: '申请开站', desc: '成为服务站站长', enabled: true, sort: 20 },
    ],
    guestModeEnabled: false,
    guestModeText: '',
  };
}

function seed() {
  for (const [path, draw] of Object.entries(SEEDED_IMAGES)) storeUpload(path, 'image/png', draw());
  const now = Date.now();
  const published = publishedDocument();
  return {
    // The draft differs from what is on line by its title.
    draft: { ...published, heroTitle: '邻里生活圈' },
    published,
    publishedVersion: 3,
    publishedAt: new Date(now - 2 * DAY_MS).toISOString(),
    history: [
      { version: 3, summary: '春季活动版头上线', publishedAt: new Date(now - 2 * DAY_MS).toISOString(), operatorId: 'u-admin' },
      { version: 2, summary: '', publishedAt: new Date(now - 9 * DAY_MS).toISOString(), operatorId: 'u-admin' },
      { version: 1, summary: '首页装修首次上线', publishedAt: new Date(now - 30 * DAY_MS).toISOString(), operatorId: 'u-admin' },
    ],
  };
}

const store = () => moduleState('admin-decoration', seed);

const isDocument = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

function saveDraft({ req, body, user }) {
  const { config } = jsonObject(body) ?? {};
  if (!isDocument(config)) return fail(400, 'config 必须是 JSON 对象');
  store().draft = config;
  recordAudit(req, user, 'home_decoration.save_draft', '首页装修', { keys: Object.keys(config).length });
  return ok(true);
}

function publish({ req, body, user }) {
  const sent = jsonObject(body);
  if (sent === null) return fail(400, '请求体必须是 JSON 对象');
  const { useDraft, summary = '', config } = sent;
  if (typeof summary !== 'string') return fail(400, 'summary 必须是文本');
  const decoration = store();
  const document = useDraft === true ? decoration.draft : config;
  if (!isDocument(document) || Object.keys(document).length === 0) {
    return fail(409, '没有可发布的草稿', { errorCode: 'NO_DRAFT' });
  }
  const version = decoration.publishedVersion + 1;
  const publishedAt = new Date().toISOString();
  decoration.published = structuredClone(document);
  decoration.publishedVersion = version;
  decoration.publishedAt = publishedAt;
  decoration.history.unshift({ version, summary, publishedAt, operatorId: user.id });
  recordAudit(req, user, 'home_decoration.publish', '首页装修', { version, summary });
  return ok({ version });
}

const route = (method, path, handler) => ({ method, path, handler: adminOnly(handler) });

export default [
  route('GET', '/api/v3/admin/home-decoration', () => ok(store())),
  route('POST', '/api/v3/admin/home-decoration/draft', saveDraft),
  route('POST', '/api/v3/admin/home-decoration/publish', publish),
];
