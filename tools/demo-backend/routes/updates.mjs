// The release manifest and the installers it points at. By default the manifest names the
// running version, so there is no update; a test publishes its own release through
// POST /__test/updates { manifest, files: { name: base64 }, paths: { name: file } } and withdraws
// it with { reset: true }.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fail, jsonObject } from './reply.mjs';

const NO_UPDATE = { version: '6.1.68', notes: '', pub_date: '2026-01-01T00:00:00Z', platforms: {} };

let manifest = NO_UPDATE;
let files = new Map();

function publish({ body }) {
  const doc = jsonObject(body);
  if (doc === null) return fail(400, 'JSON object expected');
  if (doc.reset === true) {
    manifest = NO_UPDATE;
    files = new Map();
    return { status: 200, json: { ok: true } };
  }
  if (typeof doc.manifest !== 'object' || doc.manifest === null) return fail(400, 'manifest expected');
  manifest = doc.manifest;
  files = new Map(Object.entries(doc.files ?? {}).map(([name, b64]) => [name, Buffer.from(b64, 'base64')]));
  // An installer too large for a request body is named by its path instead: a file in the
  // temporary folder, read when it is downloaded.
  const tmp = fs.realpathSync(os.tmpdir());
  for (const [name, file] of Object.entries(doc.paths ?? {})) {
    if (typeof file !== 'string' || !path.isAbsolute(file) || !path.resolve(file).startsWith(tmp + path.sep)) {
      return fail(400, `paths: ${name} must be a file in ${tmp}`);
    }
    files.set(name, path.resolve(file));
  }
  return { status: 200, json: { ok: true } };
}

export default [
  { method: 'GET', path: '/updates/latest.json', handler: () => ({ status: 200, json: manifest }) },
  {
    method: 'GET',
    prefix: '/updates/files/',
    handler: ({ url }) => {
      let bytes = files.get(decodeURIComponent(url.pathname.slice('/updates/files/'.length)));
      if (typeof bytes === 'string') bytes = fs.existsSync(bytes) ? fs.readFileSync(bytes) : null;
      if (!bytes) return fail(404, 'not found');
      return { status: 200, headers: { 'Content-Type': 'application/octet-stream' }, bytes };
    },
  },
  { method: 'POST', path: '/__test/updates', handler: publish },
];
