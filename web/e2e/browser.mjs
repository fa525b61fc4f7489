// @ts-check
// Debian's Chromium, headless; test tools download no browser of their own.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

const args = [
  '--headless=new',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Each launch gets a fresh temporary profile (Playwright creates and removes it). */
export function launchChromium() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args, timeout: 30_000 });
}

/**
 * Collects what a page reports as broken: uncaught errors, console errors,
 * failed requests and content-security-policy violations (the last are only
 * seen inside the page, so they are gathered there). Call before page.goto.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<() => Promise<string[]>>} reads the problems so far
 */
export async function watchPage(page) {
  /** @type {string[]} */
  const problems = [];
  page.on('pageerror', (error) => problems.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    // The page's own meta policy carries frame-ancestors, which only a header can enforce;
    // the browser says so on every load.
    if (/directive 'frame-ancestors' is ignored when delivered via a <meta> element/.test(message.text())) return;
    problems.push(`console.error: ${message.text()}`);
  });
  page.on('requestfailed', (request) =>
    problems.push(`request failed: ${request.url()} ${request.failure()?.errorText ?? ''}`),
  );
  await page.addInitScript(() => {
    /** @type {string[]} */
    const seen = [];
    Object.defineProperty(window, '__quenmarCspViolations', { value: seen });
    document.addEventListener('securitypolicyviolation', (e) =>
      seen.push(`csp: ${e.violatedDirective} blocked ${e.blockedURI || 'inline'}`),
    );
  });
  // Every frame's violations count: the coverage map's frame has a policy of its own.
  return async () => {
    const violations = await Promise.all(
      page
        .frames()
        .map((frame) =>
          frame
            .evaluate(() => /** @type {string[]} */ (/** @type {any} */ (window).__quenmarCspViolations ?? []))
            .catch(() => []),
        ),
    );
    return [...problems, ...violations.flat()];
  };
}

/**
 * Answers a routed request with what `url` answers.
 * @param {import('playwright-core').Route} route @param {string} url
 */
export async function forward(route, url) {
  await route.fulfill({ response: await route.fetch({ url }) });
}
