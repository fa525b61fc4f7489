// The built page (web/dist) over loopback with the browser tier's host stand-in in front of the
// page's scripts, for engines that run the bundle without the host: Chromium in app mode and the
// host's engine on its own. The stand-in's HTTP calls come back to this server, which performs
// them the way the stand-in's HTTP facility does (in this process, on an allow-list).
import fsp from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { installStandin, urlAllowed } from '../web/e2e/standin.mjs';

// The back end origin compiled into the page and the host; the demo back end listens there.
const BUILT_ORIGIN = 'http://127.0.0.1:8787';
const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

// Runs in the page: the host's HTTP commands carried out with the page's own fetch(), straight to
// the back end (which allows loopback origins), on the same allow-list as the host's facility.
// What is left of a request's cost is then the engine's own, as for a page in a browser.
// `urlAllowed` is the stand-in's own, put beside this function in the page's script.
function pageHttp({ allow }) {
  const requests = new Map();
  let lastRid = 0;
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const commands = {
    fetch({ clientConfig }) {
      const { method, url, headers = [], data = null } = clientConfig;
      if (!urlAllowed(url, allow)) throw new Error(`url not allowed on the configured scope: ${url}`);
      const rid = ++lastRid;
      const controller = new AbortController();
      const body = data === null ? undefined : typeof data === 'string' ? fromBase64(data) : new Uint8Array(data);
      requests.set(rid, { url, init: { method, headers, body, signal: controller.signal }, controller });
      return rid;
    },
    async fetch_send({ rid }) {
      const request = requests.get(rid);
      if (!request) throw new Error(`unknown request ${rid}`);
      let response;
      try {
        response = await fetch(request.url, request.init);
      } catch (error) {
        if (request.controller.signal.aborted) throw new Error('request cancelled');
        throw new Error(`error sending request for url (${request.url}): ${error.message}`);
      }
      request.reader = response.body?.getReader();
      return { status: response.status, statusText: response.statusText, headers: [...response.headers], url: request.url, rid };
    },
    async fetch_read_body({ rid }) {
      const request = requests.get(rid);
      if (!request) throw new Error(`unknown request ${rid}`);
      if (!request.reader) return { data: '', done: true };
      const { value, done } = await request.reader.read();
      if (done) requests.delete(rid);
      return { data: value ? toBase64(value) : '', done };
    },
    fetch_cancel({ rid }) {
      requests.get(rid)?.controller.abort();
      requests.delete(rid);
      return null;
    },
    async fetch_cancel_body({ rid }) {
      await requests.get(rid)?.reader?.cancel();
      return null;
    },
  };
  window.__quenmarHttp = async (cmd, args) => {
    if (!Object.prototype.hasOwnProperty.call(commands, cmd)) return { ok: false, error: `Command plugin:http|${cmd} not found` };
    try {
      return { ok: true, value: await commands[cmd](args) };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  };
}

// The host stand-in of the browser test tier, as one inline script in front of the page's own.
// It answers the page's host calls. Its HTTP calls are made by the page itself (`http: 'page'`),
// or come back to this server, which performs them the way the stand-in's HTTP facility does, in
// this process (`http: 'server'`).
async function standinFor(state, mode) {
  let init;
  let httpCall;
  const target = {
    exposeBinding: async (_name, fn) => { httpCall = fn; },
    addInitScript: async (fn, arg) => { init = { fn, arg }; },
  };
  await installStandin(target, {}, { state, http: { allow: [BUILT_ORIGIN] } });
  const http = mode === 'page'
    ? `(() => {\n${urlAllowed.toString()}\n(${pageHttp.toString()})(${JSON.stringify({ allow: [BUILT_ORIGIN] })});\n})();\n`
    : "window.__quenmarHttp = (cmd, args) => fetch('/__bench/http', { method: 'POST', body: JSON.stringify({ cmd, args }) }).then((r) => r.json());\n";
  const script = `${http}(${init.fn.toString()})(${JSON.stringify(init.arg)});`;
  return { script: `<script>${script.replaceAll('</', '<\\/')}</script>`, http: (cmd, args) => httpCall(null, cmd, args) };
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

// Serves `root` with the stand-in for `state` (the host state it reports) put in front of the page's
// scripts; `http` says who makes its HTTP calls (see standinFor).
export async function serveWithStandin(root, state, { http: mode = 'server' } = {}) {
  const index = path.join(root, 'index.html');
  await fsp.access(index).catch(() => {
    throw new Error(`${index} is missing: build the web page first`);
  });
  const standin = await standinFor(state, mode);
  const server = http.createServer(async (req, res) => {
    let file;
    try {
      const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      if (pathname === '/__bench/http' && req.method === 'POST') {
        const { cmd, args } = JSON.parse(await readBody(req));
        const body = Buffer.from(JSON.stringify(await standin.http(cmd, args)));
        res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length, 'Cache-Control': 'no-store' });
        res.end(body);
        return;
      }
      const candidate = path.join(root, path.normalize(pathname));
      const inside = candidate === root || candidate.startsWith(root + path.sep);
      const st = inside ? await fsp.stat(candidate).catch(() => null) : null;
      file = st?.isFile() ? candidate : index; // client-side routes fall back to the page
      let body = await fsp.readFile(file);
      if (file === index) body = Buffer.from(body.toString('utf8').replace(/<head>/i, (tag) => tag + standin.script));
      res.writeHead(200, {
        'Content-Type': MIME[path.extname(file)] ?? 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (err) {
      res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end(String(err?.message ?? err));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

