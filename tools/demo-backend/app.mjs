import { corsHeaders, isPreflight, preflightResponse } from './cors.mjs';
import { redactHeaders } from './journal.mjs';

const MAX_BODY_BYTES = 1 << 20;
const NOT_FOUND = { status: 404, json: { code: 404, msg: 'not found' } };

class BodyTooLarge extends Error {}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    // Past the limit the rest is drained and dropped, so the client still reads the 413.
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= MAX_BODY_BYTES) chunks.push(chunk);
    });
    req.on('end', () => {
      if (size > MAX_BODY_BYTES) reject(new BodyTooLarge());
      else resolve(size === 0 ? null : Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
  });
}

function queryObject(searchParams) {
  const query = {};
  for (const [key, value] of searchParams) {
    if (!(key in query)) query[key] = value;
    else if (Array.isArray(query[key])) query[key].push(value);
    else query[key] = [query[key], value];
  }
  return query;
}

function send(res, origin, { status, headers = {}, json, html }) {
  const out = { ...corsHeaders(origin), ...headers };
  let payload = '';
  if (json !== undefined) {
    out['Content-Type'] = 'application/json; charset=utf-8';
    payload = JSON.stringify(json);
  } else if (html !== undefined) {
    out['Content-Type'] = 'text/html; charset=utf-8';
    payload = html;
  }
  out['Content-Length'] = Buffer.byteLength(payload);
  res.writeHead(status, out);
  res.end(payload);
}

export function createApp({ routes, journal, log = (line) => process.stderr.write(`${line}\n`) }) {
  const table = new Map(routes.map((r) => [`${r.method} ${r.path}`, r.handler]));

  return async function handle(req, res) {
    const origin = req.headers.origin;
    const url = new URL(req.url, 'http://backend.invalid');
    try {
      const body = await readBody(req);
      const query = queryObject(url.searchParams);
      if (!url.pathname.startsWith('/__test/')) {
        journal.record({
          time: new Date().toISOString(),
          method: req.method,
          path: url.pathname,
          query,
          headers: redactHeaders(req.headers),
          body,
        });
      }
      if (isPreflight(req)) {
        send(res, origin, preflightResponse(origin));
        return;
      }
      const handler = table.get(`${req.method} ${url.pathname}`);
      const result = handler ? await handler({ req, url, query, body, journal }) : NOT_FOUND;
      send(res, origin, result);
    } catch (err) {
      if (res.headersSent || res.destroyed) return;
      if (err instanceof BodyTooLarge) {
        send(res, origin, { status: 413, json: { code: 413, msg: 'request body too large' } });
        return;
      }
      log(`demo-backend: ${req.method} ${url.pathname} failed: ${err?.stack ?? err}`);
      send(res, origin, { status: 500, json: { code: 500, msg: 'internal error' } });
    }
  };
}
