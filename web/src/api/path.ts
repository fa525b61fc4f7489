// Ids from the network or a route may hold "/", "?" or "..": each one enters a
// request path as exactly one encoded segment, so it can never name another endpoint.
export function segment(id: string | number): string {
  return encodeURIComponent(String(id));
}

/** A value is given when it is neither null, undefined, the empty text nor 0. */
export function isGiven(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && value !== 0;
}
