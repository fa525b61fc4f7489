import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import ErrorBoundary from '@/layout/ErrorBoundary';
import MiniErrorBoundary from '@/layout/MiniErrorBoundary';

const bomb = { armed: true };
function Widget({ label }: { label: string }) {
  if (bomb.armed) throw new Error('widget exploded');
  return <p>{label}</p>;
}

beforeEach(() => {
  bomb.armed = true;
  // React reports caught render errors on the console too; keep them for the assertions.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const logged = (prefix: string) => vi.mocked(console.error).mock.calls.filter((call) => call[0] === prefix);

describe('ErrorBoundary', () => {
  it('shows the failure with its stack and renders the children again on "刷新重试"', async () => {
    render(
      <ErrorBoundary>
        <Widget label="back again" />
      </ErrorBoundary>,
    );
    expect(screen.getByText('页面遇到错误')).toBeInTheDocument();
    expect(screen.getByText('widget exploded')).toBeInTheDocument();
    const stack = screen.getByRole('button', { name: /组件调用栈/ });
    expect(stack).toHaveAttribute('aria-expanded', 'false');
    await userEvent.click(stack);
    expect(document.querySelector('pre')?.textContent).toMatch(/Widget/);

    const [call] = logged('[ErrorBoundary]');
    expect((call[1] as Error).message).toBe('widget exploded');
    expect(String(call[2])).toMatch(/Widget/);

    bomb.armed = false;
    await userEvent.click(screen.getByRole('button', { name: '刷新重试' }));
    expect(screen.getByText('back again')).toBeInTheDocument();
    expect(screen.queryByText('页面遇到错误')).not.toBeInTheDocument();
  });
});

describe('MiniErrorBoundary', () => {
  it('replaces only the failing widget, with its name and message', async () => {
    const onClick = vi.fn();
    render(
      <div>
        <MiniErrorBoundary name="Steps">
          <Widget label="steps" />
        </MiniErrorBoundary>
        <button onClick={onClick}>still here</button>
      </div>,
    );
    expect(screen.getByRole('alert')).toHaveTextContent('[Steps] 渲染失败: widget exploded');
    expect(screen.queryByRole('button', { name: '刷新重试' })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'still here' }));
    expect(onClick).toHaveBeenCalledTimes(1);
    const [call] = logged('[MiniEB:Steps]');
    expect((call[1] as Error).message).toBe('widget exploded');
    expect(String(call[2])).toMatch(/Widget/);
  });
});
