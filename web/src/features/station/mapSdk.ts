// Loading the map vendor's API: its bootstrap and main script are checked as text through
// the host's HTTP facility, then loaded by script elements; nothing downloaded is executed
// by this code itself.
import { httpFetch } from '@/host/http';

export const SDK_MARKER_ID = 'tmap-v2-sdk';
export const SDK_WAIT_MS = 20_000;
const SDK_POLL_MS = 120;
const BOOTSTRAP_PATH = '/api/js';

export interface MapScriptHosts {
  /** Origin of the vendor's script host (the fake vendor's plain-http loopback origin in a test build). */
  scriptOrigin: string;
  /** The vendor's sources in the page's script policy: "https://host" or "https://*.host". */
  hosts: readonly string[];
}

/** The hosts this build was configured with. */
export const configuredMapHosts: MapScriptHosts = {
  scriptOrigin: __MAP_SCRIPT_ORIGIN__,
  hosts: __MAP_SCRIPT_HOSTS__,
};

function hostMatches(hostname: string, source: string): boolean {
  if (!source.startsWith('https://')) return false;
  const host = source.slice('https://'.length).toLowerCase();
  if (host.startsWith('*.')) return hostname.endsWith(host.slice(1));
  return hostname === host;
}

/**
 * The main script's absolute address when it may be loaded: over https on one of the vendor's
 * configured hosts at the default port, or exactly the configured script origin. Else null.
 */
export function allowedMainScriptUrl(
  address: string,
  bootstrapUrl: string,
  config: MapScriptHosts = configuredMapHosts,
): string | null {
  let url: URL;
  try {
    url = new URL(address, bootstrapUrl);
  } catch {
    return null;
  }
  if (url.username !== '' || url.password !== '') return null;
  if (url.origin === config.scriptOrigin) return url.href;
  if (url.protocol !== 'https:' || url.port !== '') return null;
  const hostname = url.hostname.replace(/\.$/, '');
  return config.hosts.some((source) => hostMatches(hostname, source)) ? url.href : null;
}

export function bootstrapUrl(key: string, config: MapScriptHosts = configuredMapHosts): string {
  return `${config.scriptOrigin}${BOOTSTRAP_PATH}?v=2.exp&key=${encodeURIComponent(key)}`;
}

/** The quoted argument of the first getScript call in the bootstrap text. */
export function mainScriptAddress(bootstrap: string): string | null {
  const match = /getScript\(\s*(?:"([^"]*)"|'([^']*)')/.exec(bootstrap);
  if (!match) return null;
  return match[1] ?? match[2] ?? null;
}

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

async function downloadText(url: string, failure: string): Promise<string> {
  const response = await httpFetch(url, { method: 'GET' });
  if (response.status < 200 || response.status > 299) throw new Error(`${failure}: HTTP ${response.status}`);
  return response.text();
}

/**
 * Appends a script element for the address unless an earlier attempt's element is still in the
 * page: a load that timed out may yet arrive, and running the vendor's scripts twice would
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

async function load(key: string): Promise<void> {
  const bootstrapAddress = bootstrapUrl(key);
  const bootstrap = await downloadText(bootstrapAddress, '地图 bootstrap 下载失败');
  if (!bootstrap.includes('qq.maps.__load')) throw new Error('地图 bootstrap 内容异常（缺少 __load）');
  const address = mainScriptAddress(bootstrap);
  if (address === null) throw new Error('无法从 bootstrap 解析主脚本 URL');
  const mainAddress = allowedMainScriptUrl(address, bootstrapAddress);
  if (mainAddress === null) throw new Error(`地图主脚本地址不在允许的主机上: ${address}`);
  const main = await downloadText(mainAddress, '地图主脚本下载失败');
  if (!main.includes('qq.maps.Map')) throw new Error('地图主脚本内容异常（缺少 qq.maps.Map）');

  // The bootstrap writes its own script tag for the main script; that write is dropped, so the
  // main script is loaded once, by the element below.
  const write = document.write;
  document.write = () => {};
  try {
    appendScript(bootstrapAddress);
    appendScript(mainAddress);
    await waitForMapSdk();
    const marker = document.createElement('script');
    marker.id = SDK_MARKER_ID;
    // Never executed: the page's policy admits no inline script once the host adds its hashes.
    marker.type = 'text/plain';
    marker.textContent = '// tmap v2 sdk loaded';
    document.head.appendChild(marker);
  } finally {
    document.write = write;
  }
}

let inFlight: Promise<void> | null = null;

/**
 * Loads the vendor's API once per page. Callers that arrive while a load runs share it;
 * after a failure the next call starts afresh.
 */
export function loadMapSdk(key: string): Promise<void> {
  if (document.getElementById(SDK_MARKER_ID) !== null && mapsReady()) return Promise.resolve();
  if (inFlight === null) {
    inFlight = load(key).finally(() => {
      inFlight = null;
    });
  }
  return inFlight;
}
