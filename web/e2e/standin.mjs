// @ts-check
// The host stand-in: it speaks the page's bridge protocol (DOM events on the
// document) and answers the host commands the web app calls the way the host
// does, with the host's texts. A test may override any command's answer. Any
// other command is refused and recorded, so a test can fail on it.
//
// HTTP (plugin:http|*) is performed outside the page, in the test process, the
// way the host performs it: the URL is checked against an allow-list first and
// refused with the host's text; an allowed origin may be routed to where the
// test's back end really listens.

/**
 * @typedef {{ value?: unknown } | { error: string }} Answer
 * @typedef {{ calls: { cmd: string, args: any }[], unexpected: string[], state: HostState }} StandinLog
 * @typedef {{
 *   token: string | null, dnd: boolean, autostart: boolean, minimized: boolean, focused: boolean,
 *   update: string | null, version: string,
 * }} HostState
 */

/** @type {HostState} */
export const DEFAULT_STATE = {
  token: null,
  dnd: false,
  autostart: false,
  minimized: false,
  focused: true,
  update: null,
  version: '6.1.68',
};

/**
 * Runs in the page before any of its scripts. Must be self-contained.
 * @param {{ answers: Record<string, Answer>, state: HostState, http: boolean }} config
 */
function standin({ answers, state, http }) {
  // As on the host, only the top document reaches the bridge; frames (the coverage map's) do not.
  if (window.top !== window) return;
  /** @type {Map<number, string>} event id -> event name */
  const listeners = new Map();
  /** @type {Map<number, number>} event id -> the page's handler id */
  const handlers = new Map();
  let lastEventId = 0;
  const log = {
    calls: /** @type {{ cmd: string, args: any }[]} */ ([]),
    unexpected: /** @type {string[]} */ ([]),
    state,
    /** Emits a host event to every registration for it, as the host does. */
    emit(/** @type {string} */ event, /** @type {unknown} */ payload) {
      for (const [id, name] of listeners) {
        if (name !== event) continue;
        const detail = JSON.stringify({ event, id, handler: handlers.get(id), payload });
        document.dispatchEvent(new CustomEvent('quenmar-ipc-event', { detail }));
      }
    },
  };
  Object.defineProperty(window, '__quenmarStandin', { value: log });

  class Rejection {
    constructor(/** @type {string} */ text) {
      this.text = text;
    }
  }
  const invalid = (/** @type {string} */ key, /** @type {string} */ cmd, /** @type {string} */ reason) =>
    new Rejection(`invalid args \`${key}\` for command \`${cmd}\`: ${reason}`);
  /** Reads a required argument the way the host's dispatcher does. */
  const arg = (
    /** @type {string} */ cmd,
    /** @type {any} */ args,
    /** @type {string} */ key,
    /** @type {(v: unknown) => boolean} */ ok,
    /** @type {string} */ expected,
  ) => {
    if (args === null || typeof args !== 'object' || !(key in args)) {
      throw invalid(key, cmd, `command ${cmd} missing required key ${key}`);
    }
    if (!ok(args[key])) throw invalid(key, cmd, `invalid type: ${JSON.stringify(args[key])}, expected ${expected}`);
    return args[key];
  };
  const isText = (/** @type {unknown} */ v) => typeof v === 'string';
  const VOICE_TYPES = ['chat', 'consignment', 'service_order', 'proxy_purchase'];

  /** @type {Record<string, (args: any, cmd: string) => unknown>} */
  const commands = {
    get_dnd: () => state.dnd,
    set_dnd: (a, c) => {
      state.dnd = arg(c, a, 'enabled', (v) => typeof v === 'boolean', 'a boolean');
      return null;
    },
    get_token: () => {
      if (state.token === null) throw new Rejection('未找到 SessionToken');
      return state.token;
    },
    set_token: (a, c) => {
      state.token = arg(c, a, 'token', isText, 'a string');
      return null;
    },
    clear_cache: () => {
      state.token = null;
      return null;
    },
    get_app_version: () => state.version,
    show_notification: (a, c) => {
      arg(c, a, 'title', isText, 'a string');
      arg(c, a, 'body', isText, 'a string');
      return null;
    },
    speak_text: (a, c) => {
      arg(c, a, 'text', isText, 'a string');
      return null;
    },
    play_voice_announcement: (a, c) => {
      const type = arg(c, a, 'notificationType', isText, 'a string');
      if (!state.dnd && !VOICE_TYPES.includes(type)) throw new Rejection(`未知的订单通知类型: ${type}`);
      return null;
    },
    set_tray_badge: (a, c) => {
      arg(
        c,
        a,
        'count',
        (v) => Number.isInteger(v) && /** @type {number} */ (v) >= 0 && /** @type {number} */ (v) <= 0xffffffff,
        'u32',
      );
      return null;
    },
    request_user_attention: () => null,
    check_update: () => state.update ?? 'latest',
    get_update_channel: () => 'installer',
    install_update: () => {
      if (state.update === null) throw new Rejection('没有可用的更新');
      return null;
    },
    open_url: (a, c) => {
      const url = arg(c, a, 'url', isText, 'a string');
      if (!url.startsWith('https://') && !url.startsWith('tel:'))
        throw new Rejection('仅允许 https:// 和 tel: 协议的 URL');
      return null;
    },
    open_notification_settings: () => null,
    'plugin:event|listen': (a) => {
      const id = ++lastEventId;
      listeners.set(id, a.event);
      handlers.set(id, a.handler);
      return id;
    },
    'plugin:event|unlisten': (a) => {
      listeners.delete(a.eventId);
      handlers.delete(a.eventId);
      return null;
    },
    'plugin:window|is_minimized': () => state.minimized,
    'plugin:window|is_focused': () => state.focused,
    'plugin:autostart|is_enabled': () => state.autostart,
    'plugin:autostart|enable': () => {
      state.autostart = true;
      return null;
    },
    'plugin:autostart|disable': () => {
      state.autostart = false;
      return null;
    },
  };

  /** @param {unknown} message */
  const reply = (message) =>
    document.dispatchEvent(new CustomEvent('quenmar-ipc-reply', { detail: JSON.stringify(message) }));

  /** @returns {Promise<{ ok: true, value: unknown } | { ok: false, error: string } | undefined>} */
  async function answer(/** @type {string} */ cmd, /** @type {any} */ args) {
    if (Object.prototype.hasOwnProperty.call(answers, cmd)) {
      const given = answers[cmd];
      return 'error' in given ? { ok: false, error: given.error } : { ok: true, value: given.value };
    }
    if (http && cmd.startsWith('plugin:http|')) {
      return /** @type {any} */ (window).__quenmarHttp(cmd.slice('plugin:http|'.length), args);
    }
    const body = Object.prototype.hasOwnProperty.call(commands, cmd) ? commands[cmd] : undefined;
    if (body === undefined) return undefined;
    try {
      const value = body(args, cmd);
      return { ok: true, value: value === undefined ? null : value };
    } catch (error) {
      if (error instanceof Rejection) return { ok: false, error: error.text };
      throw error;
    }
  }

  document.addEventListener('quenmar-ipc', (/** @type {Event} */ event) => {
    const { id, cmd, args } = JSON.parse(/** @type {CustomEvent<string>} */ (event).detail);
    log.calls.push({ cmd, args });
    // The real bridge answers asynchronously.
    setTimeout(async () => {
      const result = await answer(cmd, args);
      if (result === undefined) {
        log.unexpected.push(cmd);
        reply({ id, ok: false, error: `stand-in: unexpected command ${cmd}` });
      } else if (result.ok) {
        reply({ id, ok: true, value: result.value });
      } else {
        reply({ id, ok: false, error: result.error });
      }
    }, 0);
  });
}

/**
 * Whether url matches one allow-list pattern: same scheme, same host (or, for
 * "scheme://*.host", a subdomain of it, never the host itself), and the
 * scheme's default port unless the pattern names one. Checked on the parsed
 * URL, never as a text prefix.
 * @param {string} url
 * @param {string[]} patterns
 */
export function urlAllowed(url, patterns) {
  let target;
  try {
    target = new URL(url);
  } catch {
    return false;
  }
  if (target.username !== '' || target.password !== '') return false;
  return patterns.some((pattern) => {
    const wildcard = pattern.includes('://*.');
    const allowed = new URL(pattern.replace('://*.', '://'));
    if (allowed.protocol !== target.protocol || allowed.port !== target.port) return false;
    return wildcard ? target.hostname.endsWith(`.${allowed.hostname}`) : target.hostname === allowed.hostname;
  });
}

/**
 * The host's HTTP facility for the page, run in the test process. It names nothing outside itself
 * but what Node and a page both have, and is handed the allow-list check, so a benchmark can run
 * the same code in the page instead (bench/standin-server.mjs).
 * @param {{ allow: string[], route?: Record<string, string>, allowed?: typeof urlAllowed }} options
 *   allow: allow-list patterns; route: origin as the page names it -> origin to connect to
 */
export function httpFacility({ allow, route = {}, allowed = urlAllowed }) {
  /** @type {Map<number, { url: string, init: RequestInit, controller: AbortController, head?: Promise<unknown>, reader?: ReadableStreamDefaultReader<Uint8Array>, bodyCancelled?: boolean }>} */
  const requests = new Map();
  /** @type {{ method: string, url: string, headers: [string, string][] }[]} */
  const sent = [];
  let lastRid = 0;
  const CANCELLED = 'request cancelled';
  const BODY_CANCELLED = 'response body read cancelled';
  const fromBase64 = (/** @type {string} */ text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64 = (/** @type {Uint8Array} */ bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };

  /** @param {string} url */
  const destination = (url) => {
    const { origin } = new URL(url);
    return Object.prototype.hasOwnProperty.call(route, origin) ? route[origin] + url.slice(origin.length) : url;
  };

  /**
   * Sends a prepared request: its response head, or the failure text.
   * @param {{ url: string, init: RequestInit, controller: AbortController, reader?: ReadableStreamDefaultReader<Uint8Array> }} request
   * @param {number} rid
   */
  const send = async (request, rid) => {
    let response;
    try {
      response = await fetch(destination(request.url), request.init);
    } catch (error) {
      if (request.controller.signal.aborted) throw new Error(CANCELLED);
      const cause = /** @type {any} */ (error).cause;
      throw new Error(`error sending request for url (${request.url}): ${cause?.message ?? String(error)}`);
    }
    request.reader = response.body?.getReader();
    return {
      status: response.status,
      statusText: response.statusText,
      headers: [...response.headers],
      url: request.url,
      rid,
    };
  };

  /** @type {Record<string, (args: any) => Promise<unknown>>} */
  const commands = {
    async fetch({ clientConfig }) {
      const { method, url, headers = [], data = null } = clientConfig;
      if (!allowed(url, allow)) throw new Error(`url not allowed on the configured scope: ${url}`);
      const rid = ++lastRid;
      const controller = new AbortController();
      const init = {
        method,
        headers,
        body: data === null ? undefined : typeof data === 'string' ? fromBase64(data) : new Uint8Array(data),
        signal: controller.signal,
      };
      requests.set(rid, { url, init, controller });
      sent.push({ method, url, headers });
      return rid;
    },
    fetch_send({ rid }) {
      const request = requests.get(rid);
      if (!request) return Promise.reject(new Error(`unknown request ${rid}`));
      request.head = send(request, rid);
      return request.head;
    },
    async fetch_read_body({ rid }) {
      const request = requests.get(rid);
      if (!request?.head) throw new Error(`unknown response ${rid}`);
      // A read may go out together with the send, as the host allows: it waits for the headers.
      await request.head;
      if (!request.reader) return { data: '', done: true };
      try {
        const { value, done } = await request.reader.read();
        if (done) requests.delete(rid);
        return { data: value ? toBase64(value) : '', done };
      } catch (error) {
        if (request.bodyCancelled) throw new Error(BODY_CANCELLED);
        if (request.controller.signal.aborted) throw new Error(CANCELLED);
        throw error;
      }
    },
    async fetch_cancel({ rid }) {
      const request = requests.get(rid);
      request?.controller.abort();
      requests.delete(rid);
      return null;
    },
    async fetch_cancel_body({ rid }) {
      const request = requests.get(rid);
      if (request?.reader) {
        request.bodyCancelled = true;
        await request.reader.cancel();
      }
      return null;
    },
  };

  return {
    sent,
    /** @param {string} cmd @param {any} args */
    async call(cmd, args) {
      const body = commands[cmd];
      if (!body) return { ok: false, error: `Command plugin:http|${cmd} not found` };
      try {
        return { ok: true, value: await body(args) };
      } catch (error) {
        return { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
    },
  };
}

/**
 * @param {import('playwright-core').BrowserContext | import('playwright-core').Page} target
 * @param {Record<string, Answer>} [answers] fixed answers that replace the stand-in's own
 * @param {{ state?: Partial<HostState>, http?: { allow: string[], route?: Record<string, string> } }} [options]
 * @returns {Promise<{ httpSent: { method: string, url: string, headers: [string, string][] }[] }>}
 */
export async function installStandin(target, answers = {}, options = {}) {
  const http = options.http ? httpFacility(options.http) : null;
  if (http) await target.exposeBinding('__quenmarHttp', (_source, cmd, args) => http.call(cmd, args));
  await target.addInitScript(standin, { answers, state: { ...DEFAULT_STATE, ...options.state }, http: http !== null });
  return { httpSent: http?.sent ?? [] };
}

/**
 * @param {import('playwright-core').Page} page
 * @returns {Promise<{ calls: { cmd: string, args: any }[], unexpected: string[], state: HostState }>}
 */
export function standinLog(page) {
  return page.evaluate(() => {
    const { calls, unexpected, state } = /** @type {any} */ (window).__quenmarStandin;
    return { calls, unexpected, state };
  });
}

/**
 * Emits a host event in the page.
 * @param {import('playwright-core').Page} page
 * @param {string} event
 * @param {unknown} payload
 */
export function emitHostEvent(page, event, payload) {
  return page.evaluate(
    ([e, p]) => /** @type {any} */ (window).__quenmarStandin.emit(e, p),
    /** @type {const} */ ([event, payload]),
  );
}
