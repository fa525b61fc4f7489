// The demo back end's port for every benchmark: the host build and the page have its origin
// compiled in (QUENMAR_BACKEND_ORIGIN), so the benchmark must start the back end where that build
// looks for it. QUENMAR_BENCH_BACKEND_PORT names another port, for a build made with another origin
// (for instance one that runs beside the test command, which holds 8787).
const DEFAULT_PORT = 8787;

function backendPort(value) {
  if (value === undefined || value.trim() === '') return DEFAULT_PORT;
  const port = Number(value);
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    throw new Error(`QUENMAR_BENCH_BACKEND_PORT is not a port: ${value}`);
  }
  return port;
}

export const BACKEND_PORT = backendPort(process.env.QUENMAR_BENCH_BACKEND_PORT);
export const BUILT_ORIGIN = `http://127.0.0.1:${BACKEND_PORT}`;
