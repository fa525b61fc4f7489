// Last-resort reporting, installed before the first render: a rejection nobody
// handled is shown in a red bar (as text, never as markup); an uncaught error
// only reaches the console.

function describe(reason: unknown): { message: string; stack: string } {
  const record =
    typeof reason === 'object' && reason !== null ? (reason as { message?: unknown; stack?: unknown }) : {};
  const message = typeof record.message === 'string' && record.message !== '' ? record.message : String(reason);
  const stack = typeof record.stack === 'string' ? record.stack : '';
  return { message, stack };
}

function showRejectionBar(message: string, stack: string): void {
  if (document.getElementById('root') === null) return;
  const bar = document.createElement('div');
  bar.setAttribute('role', 'alert');
  bar.dataset.globalRejection = '';
  Object.assign(bar.style, {
    position: 'fixed',
    top: '0',
    left: '0',
    right: '0',
    zIndex: '99999',
    background: '#ff453a',
    color: '#fff',
    fontSize: '13px',
    padding: '12px',
    whiteSpace: 'pre-wrap',
    wordBreak: 'break-all',
  });
  bar.textContent = `[UnhandledRejection] ${message}\n${stack}`;
  document.body.appendChild(bar);
}

function onUnhandledRejection(event: PromiseRejectionEvent): void {
  const { message, stack } = describe(event.reason);
  console.error('[Global] unhandledrejection:', message, stack);
  showRejectionBar(message, stack);
}

function onError(event: ErrorEvent): void {
  const message = event.message || String(event.error);
  const stack = typeof event.error?.stack === 'string' ? event.error.stack : '';
  console.error('[Global] onerror:', message, stack);
}

let installed = false;

export function installGlobalHandlers(): void {
  if (installed) return;
  installed = true;
  window.addEventListener('unhandledrejection', onUnhandledRejection);
  window.addEventListener('error', onError);
}
