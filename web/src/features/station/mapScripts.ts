// In the coverage map's frame: running the vendor's scripts, which the page has checked, by
// script elements in their order, and waiting for the vendor's namespace.
import type { MapScripts } from '@/features/station/mapFrameProtocol';

export const SDK_MARKER_ID = 'tmap-v2-sdk';
export const SDK_WAIT_MS = 20_000;
const SDK_POLL_MS = 120;

function mapsDiagnosis(): string {
  const qq = window.qq;
  const maps = qq?.maps;
  return `qq=${typeof qq}, maps=${maps ? 'object' : 'missing'}, Map=${typeof maps?.Map}`;
}

function mapsReady(): boolean {
  return typeof window.qq?.maps?.Map === 'function';
}

/** Resolves once `qq.maps.Map` is a function; checked at once, then every 120 ms. */
export function waitForMapSdk(timeoutMs: number = SDK_WAIT_MS): Promise<void> {
  const start = Date.now();
  return new Promise((resolve, reject) => {
    const check = () => {
      if (mapsReady()) {
        resolve();
      } else if (Date.now() - start > timeoutMs) {
        reject(new Error(`腾讯地图 SDK 初始化超时 (${mapsDiagnosis()})`));
      } else {
        setTimeout(check, SDK_POLL_MS);
      }
    };
    check();
  });
}

/**
 * Appends a script element for the address unless an earlier attempt's element is still in the
 * document: a load that timed out may yet arrive, and running the vendor's scripts twice would
 * define its API twice. An element the web view could not load is removed, so a retry adds it anew.
 */
function appendScript(src: string): void {
  const appended = [...document.head.querySelectorAll('script')].some((script) => script.src === src);
  if (appended) return;
  const script = document.createElement('script');
  script.src = src;
  // Dynamically inserted scripts run as they arrive unless told to keep their order.
  script.async = false;
  script.addEventListener('error', () => script.remove(), { once: true });
  document.head.appendChild(script);
}

async function load({ bootstrap, main }: MapScripts): Promise<void> {
  // The bootstrap writes its own script tag for the main script; that write is dropped, so the
  // main script is loaded once, by the element below.
  const write = document.write;
  document.write = () => {};
  try {
    appendScript(bootstrap);
    appendScript(main);
    await waitForMapSdk();
    const marker = document.createElement('script');
    marker.id = SDK_MARKER_ID;
    // Never executed: a marker that the API is here.
    marker.type = 'text/plain';
    marker.textContent = '// tmap v2 sdk loaded';
    document.head.appendChild(marker);
  } finally {
    document.write = write;
  }
}

let inFlight: Promise<void> | null = null;

/**
 * Runs the vendor's scripts once per document. Requests that arrive while a load runs share it;
 * after a failure the next one starts afresh.
 */
export function loadMapScripts(scripts: MapScripts): Promise<void> {
  if (document.getElementById(SDK_MARKER_ID) !== null && mapsReady()) return Promise.resolve();
  if (inFlight === null) {
    inFlight = load(scripts).finally(() => {
      inFlight = null;
    });
  }
  return inFlight;
}
