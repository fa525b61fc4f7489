// @ts-check
// The demo back end's map vendor for pages of the browser tier. A test build names the vendor
// by the back-end origin compiled into the bundle (QUENMAR_MAP_SCRIPT_ORIGIN); the page's own
// script loads of the vendor, and the vendor's reports, go there and are sent on to the test's
// back end, and the vendor is told that origin so its bootstrap names its main script by it.
import { backendControl } from './backend.mjs';
import { forward } from './browser.mjs';

/** The origin the bundle knows the map vendor by. */
export const BUILT_MAP_ORIGIN = 'http://127.0.0.1:8787';

const VENDOR_PATHS = ['/api/js', '/map-vendor/', '/__test/map/calls', '/__test/map/probe'];

/**
 * @param {import('playwright-core').BrowserContext} context
 * @param {string} backendOrigin where the test's back end listens
 */
export async function routeMapVendor(context, backendOrigin) {
  for (const path of VENDOR_PATHS) {
    await context.route(`${BUILT_MAP_ORIGIN}${path}**`, async (route) => {
      const url = new URL(route.request().url());
      await forward(route, backendOrigin + url.pathname + url.search);
    });
  }
}

/**
 * Sets the vendor's mode after a reset; the origin it names is always the built one.
 * @param {string} backendOrigin @param {{ mode?: 'ready' | 'never-ready', probeBridge?: boolean }} [settings]
 */
export function setMapVendor(backendOrigin, settings = {}) {
  return backendControl(backendOrigin, 'POST', '/__test/map', { scriptOrigin: BUILT_MAP_ORIGIN, ...settings });
}

/**
 * What pages called on the vendor, grouped: the main script's runs and each map with its overlays.
 * @param {string} backendOrigin
 */
export async function mapVendorCalls(backendOrigin) {
  /** @type {{ calls: any[] }} */
  const { calls } = await backendControl(backendOrigin, 'GET', '/__test/map');
  const maps = calls
    .filter((c) => c.type === 'Map')
    .map((m) => ({
      id: m.id,
      options: m.options,
      /** @param {string} type */
      overlays: (type) => calls.filter((c) => c.type === type && c.options?.map?.map === m.id).map((c) => c.options),
    }));
  return { scriptRuns: calls.filter((c) => c.type === 'script').length, maps };
}
