// The back end's answer envelope.
export const ok = (data) => ({ status: 200, json: { code: 0, msg: 'ok', data } });

export const fail = (status, msg, { code = status, errorCode } = {}) => ({
  status,
  json: errorCode === undefined ? { code, msg } : { code, msg, errorCode },
});

export const UNAUTHORIZED = fail(401, '未登录或登录已过期', { errorCode: 'UNAUTHORIZED' });

/** The request's JSON object body, or null when it has none or it is not an object. */
export function jsonObject(body) {
  if (body === null) return null;
  try {
    const value = JSON.parse(body);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
