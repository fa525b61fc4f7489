// @ts-check
// The real demo back end for browser tests: started on a free port, and its /__test/ controls.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const BACKEND = fileURLToPath(new URL('../../tools/demo-backend/server.mjs', import.meta.url));

/** @returns {Promise<{ origin: string, proc: import('node:child_process').ChildProcess }>} */
export async function startBackend() {
  const proc = spawn(process.execPath, [BACKEND, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('demo back end did not start')), 10_000);
    proc.stdout?.setEncoding('utf8').on('data', (d) => {
      out += d;
      const m = /demo-backend listening on (http:\/\/\S+)\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`demo back end exited ${code}`));
    });
  });
  return { origin, proc };
}

/** Calls a control of the back end at `origin`; resolves with the reply's `data`.
 * @param {string} origin @param {string} method @param {string} path @param {unknown} [json] */
export async function backendControl(origin, method, path, json) {
  const res = await fetch(origin + path, {
    method,
    headers: json === undefined ? {} : { 'Content-Type': 'application/json' },
    body: json === undefined ? undefined : JSON.stringify(json),
  });
  const body = await res.json();
  assert.ok(res.ok, `${method} ${path}: ${JSON.stringify(body)}`);
  return body.data;
}
