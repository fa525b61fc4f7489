import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installGlobalHandlers } from '@/globalHandlers';

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  installGlobalHandlers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const reject = (reason: unknown) =>
  window.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason, promise: Promise.resolve() }));
const bars = () => [...document.querySelectorAll<HTMLElement>('[data-global-rejection]')];

it.each([
  {
    name: 'an error',
    reason: Object.assign(new Error('boom'), { stack: 'Error: boom\n  at x' }),
    text: '[UnhandledRejection] boom\nError: boom\n  at x',
  },
  { name: 'a plain text', reason: 'just text', text: '[UnhandledRejection] just text\n' },
  {
    name: 'markup stays text',
    reason: { message: '<img src=x onerror=alert(1)>' },
    text: '[UnhandledRejection] <img src=x onerror=alert(1)>\n',
  },
])('an unhandled rejection of $name logs and adds a red bar', ({ reason, text }) => {
  reject(reason);
  expect(bars()).toHaveLength(1);
  expect(bars()[0].textContent).toBe(text);
  expect(bars()[0].querySelector('img')).toBeNull();
  expect(bars()[0].style).toMatchObject({ position: 'fixed', top: '0px', zIndex: '99999' });
  expect(console.error).toHaveBeenCalledWith('[Global] unhandledrejection:', expect.any(String), expect.any(String));
});

it('two rejections leave two bars at the same place; without #root none is shown', () => {
  reject(new Error('one'));
  reject(new Error('two'));
  expect(bars().map((b) => b.style.top)).toEqual(['0px', '0px']);
  document.getElementById('root')!.remove();
  reject(new Error('three'));
  expect(bars()).toHaveLength(2);
});

it('an uncaught error is only logged', () => {
  window.dispatchEvent(
    new ErrorEvent('error', { message: 'bad thing', error: Object.assign(new Error('bad thing'), { stack: 'S' }) }),
  );
  expect(console.error).toHaveBeenCalledWith('[Global] onerror:', 'bad thing', 'S');
  expect(bars()).toHaveLength(0);
});
