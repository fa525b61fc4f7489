import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { savePendingTarget, takePendingTarget } from '@/services/notification/pendingTarget';

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('pending target', () => {
  it.each([
    ['a fresh one resolves', 0, '/orders/7'],
    ['one 8 days old is removed and yields nothing', 8 * 24 * 3600 * 1000, null],
  ])('%s', (_name, age, path) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    savePendingTarget({ type: 'new_order', targetKind: 'order', targetId: 7 });
    expect(JSON.parse(localStorage.getItem('pending_notification_target') ?? 'null')).toEqual({
      type: 'new_order',
      targetKind: 'order',
      targetId: 7,
      ts: Date.now(),
    });
    vi.setSystemTime(Date.now() + age);
    expect(takePendingTarget()).toBe(path);
    expect(localStorage.getItem('pending_notification_target')).toBeNull();
  });
});
