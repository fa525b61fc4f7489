// The built page (web/dist) over loopback with the browser tier's host stand-in in front of the
// page's scripts, for engines that run the bundle without the host: Chromium in app mode and the
// host's engine on its own. The stand-in's HTTP calls come back to this server, which performs
// them the way the stand-in's HTTP facility does (in this process, on an allow-list).
import fsp from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { httpFacility, installStandin, urlAllowed } from '../web/e2e/standin.mjs';
// The back end origin compiled into the page and the host; the demo back end listens there.
import { BUILT_ORIGIN } from './backend-port.mjs';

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

// The host stand-in of the browser test tier, as one inline script in front of the page's own.
// It answers the page's host calls. Its HTTP calls are made by the page itself with the page's own
// fetch(), straight to the back end, which allows loopback origins (`http: 'page'`: the stand-in's
// HTTP facility runs in the page, so what is left of a request's cost is the engine's), or come
// back to this server, which performs them the way the stand-in's HTTP facility does, in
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
    ? `(() => {\n${urlAllowed.toString()}\n${httpFacility.toString()}\n` +
      `const http = httpFacility({ allow: ${JSON.stringify([BUILT_ORIGIN])}, allowed: urlAllowed });\n` +
      'window.__quenmarHttp = (cmd, args) => http.call(cmd, args);\n})();\n'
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

