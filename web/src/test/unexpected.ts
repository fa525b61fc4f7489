// What a test seam was asked and did not know: a command the fake host was not told about,
// a request with no answer queued, a route the test back end lacks. The page under test
// may swallow the failure it gets back, so the seam notes it here and the test fails at its end.

const seen: string[] = [];

export function noteUnexpected(what: string): void {
  seen.push(what);
}

/** The calls noted since the last take, emptied. */
export function takeUnexpected(): string[] {
  return seen.splice(0, seen.length);
}
