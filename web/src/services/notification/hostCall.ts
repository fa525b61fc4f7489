// The alert service's calls to the host, each with an end.

/** The longest the service waits for the host to answer one call; then the call counts as failed. */
export const HOST_CALL_TIMEOUT_MS = 5_000;

/**
 * A host call with an end: a host that never answers (a message it could not
 * read, a stuck thread) fails it after the time-out, so no alert, poll cycle or
 * button waits for ever.
 */
export function answered<T>(call: Promise<T>, name: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`host command ${name} did not answer within ${HOST_CALL_TIMEOUT_MS} ms`)),
      HOST_CALL_TIMEOUT_MS,
    );
    call.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
