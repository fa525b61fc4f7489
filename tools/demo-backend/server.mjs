#!/usr/bin/env node
// Demo back end: simulates the platform's server for `run` and for the end-to-end tests.
//   node tools/demo-backend/server.mjs [--port N] [--host H]
import http from 'node:http';
import { createApp } from './app.mjs';
import { createJournal } from './journal.mjs';
import routes from './routes/index.mjs';

const USAGE = 'usage: server.mjs [--port N] [--host H]   (defaults: --port 8787 --host 127.0.0.1; --port 0 picks a free port)';

class UsageError extends Error {}

function parseArgs(argv) {
  const opts = { port: 8787, host: '127.0.0.1' };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq !== -1) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    if (arg !== '--port' && arg !== '--host') throw new UsageError(`unknown argument: ${argv[i]}`);
    if (value === undefined) {
      value = argv[++i];
      if (value === undefined || value.startsWith('--')) throw new UsageError(`${arg} needs a value`);
    }
    if (arg === '--port') {
      if (!/^\d{1,5}$/.test(value) || Number(value) > 65535) {
        throw new UsageError(`--port must be an integer from 0 to 65535, got: ${value}`);
      }
      opts.port = Number(value);
    } else {
      if (value === '') throw new UsageError('--host must not be empty');
      opts.host = value;
    }
  }
  return opts;
}

function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`demo-backend: ${err.message}\n${USAGE}\n`);
    process.exit(2);
  }

  const journal = createJournal();
  const server = http.createServer(createApp({ routes, journal }));

  server.on('error', (err) => {
    process.stderr.write(`demo-backend: cannot listen on ${opts.host}:${opts.port}: ${err.message}\n`);
    process.exit(1);
  });

  server.listen(opts.port, opts.host, () => {
    const { address, port } = server.address();
    const host = address.includes(':') ? `[${address}]` : address;
    process.stdout.write(`demo-backend listening on http://${host}:${port}\n`);
  });

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    // Keep-alive sockets would otherwise hold close() open.
    server.close(() => process.exit(0));
    server.closeAllConnections();
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main();
