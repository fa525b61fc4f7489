// The host platform as the page sees it.

/** A Mac is a platform whose navigator platform, or else its user agent, contains "mac". */
export function isMacPlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> = navigator): boolean {
  const text = nav.platform || nav.userAgent || '';
  return /mac/i.test(text);
}
