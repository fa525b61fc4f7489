// The map configuration, and a demo map vendor that test builds load the coverage map from
// (QUENMAR_MAP_SCRIPT_ORIGIN): a bootstrap at /api/js naming a main script at
// /map-vendor/main.js, which defines the calls the coverage map makes and reports each one
// back here. The pages of a test build reach the demo back end directly, so the reports
// arrive on the back-end origin the policy admits.
//
// Test controls:
//   GET    /__test/map          -> { mode, scriptOrigin, mainScriptUrl, probeBridge, calls, probes }
//   POST   /__test/map          { mode?: 'ready' | 'never-ready', scriptOrigin?, mainScriptUrl?, probeBridge? }
//                                 scriptOrigin: the origin pages know this vendor by (default: the
//                                 request's own host); mainScriptUrl: what the bootstrap names instead;
//                                 probeBridge: the main script also tries the host's bridge the way
//                                 the page's own code calls it (a request for the session token) and
//                                 reports what it reached and every answer it heard
//   DELETE /__test/map          forgets the calls, the probes and the settings
import { readFileSync } from 'node:fs';
import { moduleState } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

export const MAP_KEY = 'demo-map-key';
export const MAIN_SCRIPT_PATH = '/map-vendor/main.js';
const MODES = ['ready', 'never-ready'];

const fresh = () => ({ mode: 'ready', scriptOrigin: null, mainScriptUrl: null, probeBridge: false, calls: [], probes: [] });
const mapVendorState = () => moduleState('map-vendor', fresh);

const source = (name) => readFileSync(new URL(`../fake-map/${name}`, import.meta.url), 'utf8');
const SCRIPTS = { bootstrap: source('bootstrap.js'), neverReady: source('never-ready.js'), main: source('main.js') };

const javascript = (text) => ({ status: 200, headers: { 'Content-Type': 'text/javascript; charset=utf-8' }, bytes: text });

function bootstrap({ req, query }) {
  if (query.key !== MAP_KEY) return { status: 403, headers: { 'Content-Type': 'text/plain; charset=utf-8' }, bytes: 'invalid key' };
  const vendor = mapVendorState();
  const origin = vendor.scriptOrigin ?? `http://${req.headers.host}`;
  const main = vendor.mainScriptUrl ?? `${origin}${MAIN_SCRIPT_PATH}`;
  const text = vendor.mode === 'ready' ? SCRIPTS.bootstrap : SCRIPTS.neverReady;
  return javascript(text.replace('__MAIN_SCRIPT_URL__', main));
}

function setVendor({ body }) {
  const fields = jsonObject(body);
  if (fields === null) return fail(400, 'body must be a JSON object');
  const vendor = mapVendorState();
  if (fields.mode !== undefined) {
    if (!MODES.includes(fields.mode)) return fail(400, `mode must be one of ${MODES.join(', ')}`);
    vendor.mode = fields.mode;
  }
  if (fields.probeBridge !== undefined) {
    if (typeof fields.probeBridge !== 'boolean') return fail(400, 'probeBridge must be a boolean');
    vendor.probeBridge = fields.probeBridge;
  }
  for (const key of ['scriptOrigin', 'mainScriptUrl']) {
    if (fields[key] === undefined) continue;
    if (fields[key] !== null && typeof fields[key] !== 'string') return fail(400, `${key} must be a text or null`);
    vendor[key] = fields[key];
  }
  return ok(vendor);
}

function recordCalls({ body }) {
  let calls;
  try {
    calls = JSON.parse(body ?? '');
  } catch {
    return fail(400, 'body must be a JSON list');
  }
  if (!Array.isArray(calls)) return fail(400, 'body must be a JSON list');
  mapVendorState().calls.push(...calls);
  return ok(true);
}

// What a probing main script found, one report per run.
function recordProbe({ body }) {
  const probe = jsonObject(body);
  if (probe === null) return fail(400, 'body must be a JSON object');
  mapVendorState().probes.push(probe);
  return ok(true);
}

function resetVendor() {
  Object.assign(mapVendorState(), fresh());
  return ok(true);
}

export default [
  // Sent without the session and read without the answer envelope.
  { method: 'GET', path: '/api/v3/map/config', handler: () => ({ status: 200, json: { key: MAP_KEY } }) },
  { method: 'GET', path: '/api/js', handler: bootstrap },
  {
    method: 'GET',
    path: MAIN_SCRIPT_PATH,
    handler: () => {
      const vendor = mapVendorState();
      return javascript(SCRIPTS.main.replace('__MODE__', vendor.mode).replace('__PROBE_BRIDGE__', String(vendor.probeBridge)));
    },
  },
  { method: 'GET', path: '/__test/map', handler: () => ok(mapVendorState()) },
  { method: 'POST', path: '/__test/map', handler: setVendor },
  { method: 'DELETE', path: '/__test/map', handler: resetVendor },
  { method: 'POST', path: '/__test/map/calls', handler: recordCalls },
  { method: 'POST', path: '/__test/map/probe', handler: recordProbe },
];
