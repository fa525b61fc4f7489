/**
 * A confirmation's OK handler that starts its action only once: a second click while
 * the action runs gets the same promise and sends nothing.
 */
export function once(action: () => Promise<void>): () => Promise<void> {
  let started: Promise<void> | null = null;
  return () => (started ??= action());
}
