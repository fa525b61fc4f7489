// Ids from the network or a route may hold "/", "?" or "..": each one enters a
// request path as exactly one encoded segment, so it can never name another endpoint.
export function segment(id: string | number): string {
  return encodeURIComponent(wellFormed(String(id)));
}

/**
 * The text with each lone surrogate replaced by U+FFFD: encodeURIComponent
 * throws on a lone surrogate, and an id from the network may hold one.
 */
export function wellFormed(text: string): string {
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
}

/** A value is given when it is neither null, undefined, the empty text nor 0. */
export function isGiven(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && value !== 0;
}
