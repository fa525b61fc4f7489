import { setTimeout as sleep } from 'node:timers/promises';
import { corsHeaders, isPreflight, preflightResponse } from './cors.mjs';
import { createFaults } from './faults.mjs';
import { redactHeaders } from './journal.mjs';

const MAX_BODY_BYTES = 1 << 20;
// Photos from a phone are larger than any JSON request.
const MAX_UPLOAD_BYTES = 10 << 20;
const UPLOAD_PATH = '/api/v3/system/upload-image';
const NOT_FOUND = { status: 404, json: { code: 404, msg: 'not found' } };

class BodyTooLarge extends Error {}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    // Past the limit the rest is drained and dropped, so the client still reads the 413.
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
    });
    req.on('end', () => {
      if (size > limit) reject(new BodyTooLarge());
      else resolve(Buffer.concat(chunks));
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

function send(res, origin, { status, headers = {}, json, html, bytes }) {
  const out = { ...corsHeaders(origin), ...headers };
  let payload = '';
  if (bytes !== undefined) {
    payload = bytes;
  } else if (json !== undefined) {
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

// Fault steps (faults.mjs): a delay first, then a dropped connection or a status, else the normal answer.
async function applyFault(step, res) {
  if (step.delayMs) await sleep(step.delayMs);
  if (step.drop) {
    res.socket?.destroy();
    return true;
  }
  if (step.status !== undefined) {
    return { status: step.status, json: step.json ?? { code: step.status, msg: `injected ${step.status}` } };
  }
  return false;
}

export function createApp({
  routes,
  journal,
  faults = createFaults(),
  log = (line) => process.stderr.write(`${line}\n`),
}) {
  const table = new Map(routes.filter((r) => r.path).map((r) => [`${r.method} ${r.path}`, r.handler]));
  const prefixed = routes.filter((r) => r.prefix);
  const findHandler = (method, path) =>
    table.get(`${method} ${path}`) ?? prefixed.find((r) => r.method === method && path.startsWith(r.prefix))?.handler;

  return async function handle(req, res) {
    const origin = req.headers.origin;
    const url = new URL(req.url, 'http://backend.invalid');
    try {
      const raw = await readBody(req, url.pathname === UPLOAD_PATH ? MAX_UPLOAD_BYTES : MAX_BODY_BYTES);
      const body = raw.length === 0 ? null : raw.toString('utf8');
      const query = queryObject(url.searchParams);
      const testControl = url.pathname.startsWith('/__test/');
      let entry = null;
      if (!testControl) {
        const multipart = /^multipart\//i.test(req.headers['content-type'] ?? '');
        entry = {
          time: new Date().toISOString(),
          method: req.method,
          path: url.pathname,
          query,
          headers: redactHeaders(req.headers),
          body: multipart ? null : body,
          bodyBytes: raw.length,
        };
        journal.record(entry);
      }
      if (isPreflight(req)) {
        send(res, origin, preflightResponse(origin));
        return;
      }
      const step = testControl ? null : faults.take(req.method, url.pathname);
      const injected = step ? await applyFault(step, res) : false;
      if (injected === true) return;
      if (injected) {
        send(res, origin, injected);
        return;
      }
      // The misbehaving mode; the journal entry says what it did.
      const misbehaviour = testControl ? null : faults.misbehaviour;
      const held = misbehaviour?.before(req.method, url.pathname) ?? null;
      if (held) entry.misbehaved = held.note;
      if (held?.delayMs) await sleep(held.delayMs);
      if (held?.gone) {
        if (held.answer === null) res.socket?.destroy();
        else send(res, origin, held.answer);
        return;
      }
      const handler = findHandler(req.method, url.pathname);
      const result = handler ? await handler({ req, url, query, body, raw, journal, faults }) : NOT_FOUND;
      const bent = misbehaviour ? misbehaviour.after(req.method, url.pathname, result) : { answer: result, note: null };
      if (bent.note) entry.misbehaved = bent.note;
      send(res, origin, bent.answer);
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
