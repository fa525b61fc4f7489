// The application's own origin, plus loopback origins used by the browser test tier.
const ALLOWED = [
  /^quenmar:\/\/localhost$/,
  /^http:\/\/(?:127\.0\.0\.1|localhost)(?::\d{1,5})?$/,
];

export const ALLOWED_METHODS = 'GET, POST, PUT, DELETE';
export const ALLOWED_HEADERS = 'Authorization, Content-Type';

export function isAllowedOrigin(origin) {
  return typeof origin === 'string' && ALLOWED.some((re) => re.test(origin));
}

// Headers for an ordinary response. The origin is echoed only when allowed; never '*'.
export function corsHeaders(origin) {
  const headers = { Vary: 'Origin' };
  if (isAllowedOrigin(origin)) headers['Access-Control-Allow-Origin'] = origin;
  return headers;
}

export function isPreflight(req) {
  return req.method === 'OPTIONS' && req.headers['access-control-request-method'] !== undefined;
}

export function preflightResponse(origin) {
  if (!isAllowedOrigin(origin)) {
    return { status: 403, headers: { Vary: 'Origin' }, json: { code: 403, msg: 'origin not allowed' } };
  }
  return {
    status: 204,
    headers: {
      ...corsHeaders(origin),
      'Access-Control-Allow-Methods': ALLOWED_METHODS,
      'Access-Control-Allow-Headers': ALLOWED_HEADERS,
      'Access-Control-Max-Age': '600',
    },
  };
}
