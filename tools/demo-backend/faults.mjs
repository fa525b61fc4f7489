// Scripted faults for tests: per path (and optionally method), a sequence of
// steps that the next requests consume one each. A step is a status to answer
// with, a delay before the normal answer (or before the step's status), or a
// dropped connection. When a path's sequence is used up it answers normally.
// Beside the scripts stands the misbehaving mode (misbehave.mjs), which holds until it is
// switched off; clearing the faults switches it off too.
import { createMisbehaviour } from './misbehave.mjs';

export class FaultScriptError extends Error {}

function normalizeStep(step) {
  if (Number.isInteger(step) && step >= 100 && step <= 599) return { status: step };
  if (typeof step !== 'object' || step === null || Array.isArray(step)) {
    throw new FaultScriptError(`a step is a status or an object, got: ${JSON.stringify(step)}`);
  }
  const out = {};
  if (step.status !== undefined) {
    if (!Number.isInteger(step.status) || step.status < 100 || step.status > 599) {
      throw new FaultScriptError(`status must be 100..599, got: ${JSON.stringify(step.status)}`);
    }
    out.status = step.status;
  }
  if (step.delayMs !== undefined) {
    if (!Number.isInteger(step.delayMs) || step.delayMs < 0 || step.delayMs > 60_000) {
      throw new FaultScriptError(`delayMs must be 0..60000, got: ${JSON.stringify(step.delayMs)}`);
    }
    out.delayMs = step.delayMs;
  }
  if (step.drop !== undefined) out.drop = step.drop === true;
  if (step.json !== undefined) out.json = step.json;
  if (out.json !== undefined && out.status === undefined) {
    throw new FaultScriptError('json needs a status');
  }
  return out;
}

export function createFaults() {
  const scripts = new Map();
  const misbehaviour = createMisbehaviour();
  const key = (method, path) => `${method} ${path}`;
  return {
    misbehaviour,
    /** Replaces the script of path (method '*' for any method). */
    set({ method = '*', path, steps }) {
      if (typeof path !== 'string' || !path.startsWith('/')) throw new FaultScriptError('path must start with "/"');
      if (!Array.isArray(steps)) throw new FaultScriptError('steps must be a list');
      scripts.set(key(String(method).toUpperCase(), path), steps.map(normalizeStep));
    },
    /** The next step for this request, or null. A method's own script goes first. */
    take(method, path) {
      for (const k of [key(method, path), key('*', path)]) {
        const steps = scripts.get(k);
        if (steps?.length) {
          const step = steps.shift();
          if (steps.length === 0) scripts.delete(k);
          return step;
        }
      }
      return null;
    },
    list() {
      return Object.fromEntries(scripts);
    },
    clear() {
      scripts.clear();
      misbehaviour.clear();
    },
  };
}
