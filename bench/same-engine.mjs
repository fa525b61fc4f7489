// The bundle in the host's engine without the host: `build/quenmar-engine-page` (test builds)
// showing web/dist over loopback with the host stand-in, under the same X server, environment and
// fresh user directories as the host. Host / same engine is the host's own share of a figure;
// same engine / Chromium is the engine's.
import fs from 'node:fs';
import path from 'node:path';
import { REPO_ROOT, launchHost } from '../tests/desktop/harness.mjs';
import { DIST } from '../web/e2e/paths.mjs';
import { serveWithStandin } from './standin-server.mjs';

export const ENGINE_PAGE = process.env.QUENMAR_ENGINE_PAGE ?? path.join(REPO_ROOT, 'build', 'quenmar-engine-page');

export function sameEngineAvailable() {
  try {
    fs.accessSync(ENGINE_PAGE, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

/**
 * Starts the engine on its own showing `url`, attached over DevTools to its page on `origin`.
 * @param {{ env: Record<string, string>, url: string, origin: string }} options
 */
export function launchSameEngine({ env, url, origin }) {
  return launchHost({ bin: ENGINE_PAGE, args: [url], pageOrigin: origin, env });
}

/**
 * Opens `pathname` of the bundle in the engine on its own, the stand-in reporting `state`.
 * @param {{ env: Record<string, string>, state: object, pathname?: string }} options
 * @returns {Promise<{ page: import('puppeteer-core').Page, stop: () => Promise<void> }>}
 */
export async function openSameEngine({ env, state, pathname = '/' }) {
  const server = await serveWithStandin(DIST, state, { http: 'page' });
  try {
    const engine = await launchSameEngine({ env, url: server.origin + pathname, origin: server.origin });
    return {
      page: engine.page,
      stop: async () => {
        await engine.stop();
        await server.close();
      },
    };
  } catch (err) {
    await server.close();
    throw err;
  }
}
