/** A failure shown to the user: the step's prefix, then the error's message, or "未知错误" without one. */
export function failureText(prefix: string, error: unknown): string {
  const detail = error instanceof Error ? error.message : '';
  return prefix + (detail !== '' ? detail : '未知错误');
}
