// @ts-check
// The host stand-in: it speaks the page's bridge protocol (DOM events on the
// document) and answers only the commands a test names. Any other command is
// refused and recorded, so a test can fail on it.

/**
 * @typedef {{ value?: unknown } | { error: string }} Answer
 * @typedef {{ calls: { cmd: string, args: unknown }[], unexpected: string[] }} StandinLog
 */

/**
 * Runs in the page before any of its scripts. Must be self-contained.
 * @param {Record<string, Answer>} answers
 */
function standin(answers) {
  /** @type {StandinLog} */
  const log = { calls: [], unexpected: [] };
  Object.defineProperty(window, '__quenmarStandin', { value: log });
  /** @param {unknown} message */
  const reply = (message) =>
    document.dispatchEvent(new CustomEvent('quenmar-ipc-reply', { detail: JSON.stringify(message) }));
  document.addEventListener('quenmar-ipc', (/** @type {Event} */ event) => {
    const { id, cmd, args } = JSON.parse(/** @type {CustomEvent<string>} */ (event).detail);
    log.calls.push({ cmd, args });
    const answer = Object.prototype.hasOwnProperty.call(answers, cmd) ? answers[cmd] : undefined;
    // The real bridge answers asynchronously.
    setTimeout(() => {
      if (answer === undefined) {
        log.unexpected.push(cmd);
        reply({ id, ok: false, error: `stand-in: unexpected command ${cmd}` });
      } else if ('error' in answer) {
        reply({ id, ok: false, error: answer.error });
      } else {
        reply({ id, ok: true, value: answer.value });
      }
    }, 0);
  });
}

/**
 * @param {import('playwright-core').BrowserContext | import('playwright-core').Page} target
 * @param {Record<string, Answer>} answers
 */
export async function installStandin(target, answers) {
  await target.addInitScript(standin, answers);
}

/**
 * @param {import('playwright-core').Page} page
 * @returns {Promise<StandinLog>}
 */
export function standinLog(page) {
  return page.evaluate(() => /** @type {any} */ (window).__quenmarStandin);
}
