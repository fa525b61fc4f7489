// Calls the host's bridge from inside the page exactly as the page's own bridge module does:
// a request event on the document, answered by a reply event. Ids start far above the page's.
export async function hostCall(frameOrPage, cmd, args = {}, { timeout = 5_000 } = {}) {
  return frameOrPage.evaluate(
    (cmd, args, timeout) =>
      new Promise((resolve) => {
        const id = 2_000_000_000 + Math.floor(Math.random() * 1_000_000);
        const timer = setTimeout(() => {
          document.removeEventListener('quenmar-ipc-reply', onReply);
          resolve({ timedOut: true });
        }, timeout);
        function onReply(e) {
          const msg = JSON.parse(e.detail);
          if (msg.id !== id) return;
          clearTimeout(timer);
          document.removeEventListener('quenmar-ipc-reply', onReply);
          resolve(msg.ok ? { ok: true, value: msg.value ?? null } : { ok: false, error: msg.error });
        }
        document.addEventListener('quenmar-ipc-reply', onReply);
        document.dispatchEvent(
          new CustomEvent('quenmar-ipc', { detail: JSON.stringify({ id, cmd, args }) }),
        );
      }),
    cmd,
    args,
    timeout,
  );
}
