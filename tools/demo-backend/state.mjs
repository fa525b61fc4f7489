// The back end's memory: seeded users, issued tokens, desktop QR login
// sessions and uploaded files. One per process; /__test/reset empties it.
import { randomBytes } from 'node:crypto';

export const ROLES = ['station_master', 'community_manager', 'region_operator', 'platform_admin'];

// One user per workbench role; demo credentials, known to the tests and to whoever runs the demo.
export const USERS = [
  { id: 'u-station', phone: '13800000001', password: 'station123', nickname: '张站长', roles: ['station_master'], stationId: 101, stationName: '东湖一号站' },
  { id: 'u-community', phone: '13800000002', password: 'community123', nickname: '李社区', roles: ['community_manager'], stationId: null, stationName: null },
  { id: 'u-region', phone: '13800000003', password: 'region123', nickname: '王区域', roles: ['region_operator'], stationId: null, stationName: null },
  { id: 'u-admin', phone: '13800000004', password: 'admin123', nickname: '赵超管', roles: ['platform_admin'], stationId: null, stationName: null },
];

export const QR_LIFETIME_MS = 120_000;

const newId = (bytes = 16) => randomBytes(bytes).toString('hex');

function createState() {
  return {
    tokens: new Map(), // token -> user id
    qrSessions: new Map(), // sessionId -> { pollKey, expiresAt, userId | null }
    uploads: new Map(), // path -> { type, bytes }
    business: new Map(), // user id -> orders, inbox, conversations (business.mjs), seeded on first use
    stream: { refuse: 0, stall: 0, silent: false }, // notification-stream test controls
    modules: new Map(), // name -> a route module's own data (moduleState)
    rows: { plain: false }, // list rows without targetKind and sceneKey, as some back ends send them
  };
}

let state = createState();

export function resetState() {
  state = createState();
}

export const findUser = (predicate) => USERS.find(predicate) ?? null;

/** The user the request's bearer token belongs to, or null. */
export function userOfRequest(req) {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  if (!match) return null;
  const userId = state.tokens.get(match[1]);
  return userId ? findUser((u) => u.id === userId) : null;
}

export function issueToken(user) {
  const token = newId(24);
  state.tokens.set(token, user.id);
  return token;
}

export function revokeToken(req) {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return match ? state.tokens.delete(match[1]) : false;
}

export function startQrSession(now = Date.now()) {
  const session = { sessionId: newId(), pollKey: newId(), expiresAt: now + QR_LIFETIME_MS, userId: null, token: null };
  state.qrSessions.set(session.sessionId, session);
  return session;
}

export const qrSession = (sessionId) => state.qrSessions.get(sessionId) ?? null;

export function qrStatus(session, now = Date.now()) {
  if (session.userId !== null) return 'approved';
  return now >= session.expiresAt ? 'expired' : 'pending';
}

/** Approves a waiting session for user; false when it is gone or expired. */
export function approveQr(session, user, now = Date.now()) {
  if (qrStatus(session, now) === 'expired') return false;
  if (session.userId === null) {
    session.userId = user.id;
    session.token = issueToken(user);
  }
  return true;
}

export function expireQr(session) {
  session.expiresAt = 0;
}

export function storeUpload(path, type, bytes) {
  state.uploads.set(path, { type, bytes });
}

export const upload = (path) => state.uploads.get(path) ?? null;

export function publicUser(user) {
  const { password: _password, roles: _roles, ...rest } = user;
  return rest;
}

/** The user a token belongs to, or null (the stream carries its token in the query). */
export function userOfToken(token) {
  const userId = typeof token === 'string' ? state.tokens.get(token) : undefined;
  return userId ? findUser((u) => u.id === userId) : null;
}

/** The user's business data, made by seed(user) on first use and kept until reset. */
export function businessOf(user, seed) {
  if (!state.business.has(user.id)) state.business.set(user.id, seed(user));
  return state.business.get(user.id);
}

/** The notification stream's test controls: attempts to refuse, attempts to stall, keep-alives off. */
export const streamControls = () => state.stream;

/** A route module's own data, made by seed() on first use and kept until reset. */
export function moduleState(name, seed) {
  if (!state.modules.has(name)) state.modules.set(name, seed());
  return state.modules.get(name);
}
/** How the order, inbox and conversation lists shape their rows (a test control). */
export const rowControls = () => state.rows;
