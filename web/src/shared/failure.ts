// The text a failure shows to the user. Failures arrive as `ApiError`s and other `Error`s, and
// as the plain texts the host rejects its commands with.

const UNKNOWN = '未知错误';

/** The failure's own text: an error's message or a rejected plain text; else `fallback`. */
export function errorText(error: unknown, fallback: string = UNKNOWN): string {
  if (error instanceof Error) return error.message !== '' ? error.message : fallback;
  if (typeof error === 'string') return error.trim() !== '' ? error : fallback;
  return fallback;
}

/** A failure shown to the user: the step's prefix, then the failure's own text, or "未知错误" without one. */
export function failureText(prefix: string, error: unknown): string {
  return prefix + errorText(error, UNKNOWN);
}
