// Loading the map vendor's API: its bootstrap and main script are checked as text through
// the host's HTTP facility, then run by script elements in the map's frame (mapScripts.ts);
// nothing downloaded is executed in the page.
import type { MapScripts } from '@/features/station/mapFrameProtocol';
import { httpFetch } from '@/host/http';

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

async function downloadText(url: string, failure: string): Promise<string> {
  const response = await httpFetch(url, { method: 'GET' });
  if (response.status < 200 || response.status > 299) throw new Error(`${failure}: HTTP ${response.status}`);
  return response.text();
}

/**
 * Downloads both texts and checks them and the main script's address; nothing downloaded is
 * executed here.
 */
async function check(key: string): Promise<MapScripts> {
  const bootstrap = bootstrapUrl(key);
  const bootstrapText = await downloadText(bootstrap, '地图 bootstrap 下载失败');
  if (!bootstrapText.includes('qq.maps.__load')) throw new Error('地图 bootstrap 内容异常（缺少 __load）');
  const address = mainScriptAddress(bootstrapText);
  if (address === null) throw new Error('无法从 bootstrap 解析主脚本 URL');
  const main = allowedMainScriptUrl(address, bootstrap);
  if (main === null) throw new Error(`地图主脚本地址不在允许的主机上: ${address}`);
  const mainText = await downloadText(main, '地图主脚本下载失败');
  if (!mainText.includes('qq.maps.Map')) throw new Error('地图主脚本内容异常（缺少 qq.maps.Map）');
  return { bootstrap, main };
}

// Per key: the checks, once they passed, hold for the page's life; a check under way is shared.
const checked = new Map<string, Promise<MapScripts>>();

/** The vendor's checked scripts for the key. After a failure the next call checks afresh. */
export function checkMapScripts(key: string): Promise<MapScripts> {
  let checking = checked.get(key);
  if (checking === undefined) {
    checking = check(key);
    checked.set(key, checking);
    checking.catch(() => checked.delete(key));
  }
  return checking;
}

/** Where the vendor's scripts are run: the map's frame. */
export interface MapScriptRunner {
  load(scripts: MapScripts): Promise<void>;
}

/**
 * Loads the vendor's API into a map's frame: the page checks the scripts, the frame runs them
 * (once per frame) and waits for the API.
 */
export async function loadMapSdk(key: string, frame: MapScriptRunner): Promise<void> {
  await frame.load(await checkMapScripts(key));
}
