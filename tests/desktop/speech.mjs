// A recording espeak-ng first on PATH, for tests that check what the host speaks.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

// Each run leaves <pid>.args (one argument per line), <pid>.stdin, <pid>.start and <pid>.end.
const FAKE_ESPEAK = `#!/bin/sh
f="$QM_SPEECH_LOG/$$"
date +%s%N > "$f.start"
printf '%s\\n' "$@" > "$f.args"
cat > "$f.stdin"
# Long enough that two calls made back to back overlap even on a loaded machine.
sleep 3
date +%s%N > "$f.end"
`;

export function fakeSpeech() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-espeak-'));
  const bin = path.join(dir, 'bin');
  const log = path.join(dir, 'log');
  fs.mkdirSync(bin);
  fs.mkdirSync(log);
  fs.writeFileSync(path.join(bin, 'espeak-ng'), FAKE_ESPEAK, { mode: 0o755 });
  const runs = () => {
    const ids = fs.readdirSync(log).filter((f) => f.endsWith('.end')).map((f) => f.slice(0, -4));
    return ids.map((id) => {
      const read = (ext) => fs.readFileSync(path.join(log, `${id}.${ext}`), 'utf8');
      return { args: read('args').split('\n').slice(0, -1), stdin: read('stdin'), start: BigInt(read('start').trim()), end: BigInt(read('end').trim()) };
    });
  };
  return {
    env: { PATH: `${bin}:${process.env.PATH}`, QM_SPEECH_LOG: log },
    runs,
    started: () => fs.readdirSync(log).filter((f) => f.endsWith('.start')).length,
    async waitForRuns(n, timeout = 10_000) {
      const deadline = Date.now() + timeout;
      while (runs().length < n) {
        if (Date.now() > deadline) throw new Error(`fewer than ${n} finished espeak-ng runs after ${timeout} ms`);
        await delay(50);
      }
      return runs();
    },
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}
