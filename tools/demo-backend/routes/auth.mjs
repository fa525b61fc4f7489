// Login, session and roles. Bad credentials are a 400 or 403 with a msg, never
// a 401: the client reserves 401 for a token that is no longer valid.
import {
  USERS,
  approveQr,
  findUser,
  issueToken,
  publicUser,
  qrSession,
  qrStatus,
  revokeToken,
  startQrSession,
  userOfRequest,
} from '../state.mjs';
import { UNAUTHORIZED, escapeHtml, fail, jsonObject, ok } from './reply.mjs';

function approvePage(sessionId) {
  const choices = USERS.map(
    (u, i) =>
      `<label><input type="radio" name="phone" value="${escapeHtml(u.phone)}"${i === 0 ? ' checked' : ''}> ` +
      `${escapeHtml(u.nickname)} (${escapeHtml(u.roles.join(', '))})</label><br>`,
  ).join('\n');
  return `<!doctype html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>确认登录</title></head>
<body>
<h1>确认登录 Quenmar</h1>
<form method="post" action="/qr/approve">
<input type="hidden" name="sessionId" value="${escapeHtml(sessionId)}">
${choices}
<button type="submit">确认登录</button>
</form>
</body>
</html>
`;
}

const resultPage = (status, text) => ({
  status,
  html: `<!doctype html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>${escapeHtml(text)}</title></head><body><p id="result">${escapeHtml(text)}</p></body></html>\n`,
});

/** Approves a QR session for the user with phone; the answer for a page or a test control. */
export function approve(sessionId, phone) {
  const session = typeof sessionId === 'string' ? qrSession(sessionId) : null;
  if (session === null) return { status: 404, text: '登录会话不存在' };
  const user = findUser((u) => u.phone === phone);
  if (user === null) return { status: 400, text: '用户不存在' };
  if (!approveQr(session, user)) return { status: 410, text: '二维码已过期' };
  return { status: 200, text: '已确认登录' };
}

export default [
  {
    method: 'POST',
    path: '/api/v3/auth/desktop-login/start',
    handler: ({ req }) => {
      const session = startQrSession();
      const origin = `http://${req.headers.host ?? '127.0.0.1'}`;
      return ok({
        sessionId: session.sessionId,
        pollKey: session.pollKey,
        qrPayload: `${origin}/qr/approve?sessionId=${encodeURIComponent(session.sessionId)}`,
        expiresAt: new Date(session.expiresAt).toISOString(),
      });
    },
  },
  {
    method: 'GET',
    path: '/api/v3/auth/desktop-login/status',
    handler: ({ query }) => {
      const session = typeof query.sessionId === 'string' ? qrSession(query.sessionId) : null;
      if (session === null) return fail(404, '登录会话不存在');
      if (query.pollKey !== session.pollKey) return fail(403, 'pollKey 不匹配');
      const status = qrStatus(session);
      return ok(status === 'approved' ? { status, token: session.token } : { status });
    },
  },
  {
    method: 'GET',
    path: '/qr/approve',
    handler: ({ query }) => {
      const session = typeof query.sessionId === 'string' ? qrSession(query.sessionId) : null;
      if (session === null) return resultPage(404, '登录会话不存在');
      if (qrStatus(session) === 'expired') return resultPage(410, '二维码已过期');
      return { status: 200, html: approvePage(query.sessionId) };
    },
  },
  {
    method: 'POST',
    path: '/qr/approve',
    handler: ({ body }) => {
      const form = new URLSearchParams(body ?? '');
      const { status, text } = approve(form.get('sessionId'), form.get('phone'));
      return resultPage(status, text);
    },
  },
  {
    method: 'POST',
    path: '/api/v3/auth/admin-login',
    handler: ({ body }) => {
      const { phone, password } = jsonObject(body) ?? {};
      if (typeof phone !== 'string' || phone === '' || typeof password !== 'string' || password === '') {
        return fail(400, '请输入手机号和密码');
      }
      const user = findUser((u) => u.phone === phone);
      if (user === null || user.password !== password) return fail(400, '手机号或密码错误', { code: 40001 });
      if (!user.roles.includes('platform_admin')) return fail(403, '该账号不是管理员');
      return ok({ token: issueToken(user) });
    },
  },
  {
    method: 'GET',
    path: '/api/v3/session',
    handler: ({ req }) => {
      const user = userOfRequest(req);
      return user ? ok({ user: publicUser(user) }) : UNAUTHORIZED;
    },
  },
  {
    method: 'GET',
    path: '/api/v3/auth/my-roles',
    handler: ({ req }) => {
      const user = userOfRequest(req);
      return user ? ok(user.roles) : UNAUTHORIZED;
    },
  },
  {
    method: 'POST',
    path: '/api/v3/auth/logout',
    handler: ({ req }) => (revokeToken(req) ? ok(true) : UNAUTHORIZED),
  },
];
