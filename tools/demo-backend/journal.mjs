// In-memory record of the requests the back end saw, so tests can assert on
// what a client actually sent. Bounded so a long session cannot grow it forever.
const DEFAULT_LIMIT = 1000;

export function createJournal({ limit = DEFAULT_LIMIT } = {}) {
  let entries = [];
  return {
    record(entry) {
      entries.push(entry);
      if (entries.length > limit) entries = entries.slice(entries.length - limit);
    },
    list() {
      return entries.slice();
    },
    clear() {
      const n = entries.length;
      entries = [];
      return n;
    },
  };
}

// Keeps the fact that a credential was sent, never the credential itself.
export function redactHeaders(headers) {
  const out = {};
  for (const [name, value] of Object.entries(headers)) {
    out[name] = name === 'authorization' ? '[redacted]' : value;
  }
  return out;
}
