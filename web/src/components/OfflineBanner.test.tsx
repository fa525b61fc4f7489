import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import OfflineBanner from '@/components/OfflineBanner';

const TEXT = '当前网络不可用，数据可能已过时';

function startOnline(online: boolean) {
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
}

function fire(type: 'online' | 'offline') {
  act(() => {
    window.dispatchEvent(new Event(type));
  });
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('OfflineBanner', () => {
  it.each([
    [true, false],
    [false, true],
  ])('starts from the browser state (online %s: banner %s)', (online, shown) => {
    startOnline(online);
    render(<OfflineBanner />);
    expect(screen.queryByText(TEXT) !== null).toBe(shown);
  });

  it('follows the online and offline events', () => {
    startOnline(true);
    render(<OfflineBanner />);
    fire('offline');
    const banner = screen.getByRole('alert');
    expect(banner).toHaveTextContent(TEXT);
    expect(banner).toHaveClass('ant-alert-warning', 'ant-alert-banner');
    expect(banner.querySelector('.anticon-wifi')).not.toBeNull();
    fire('online');
    expect(screen.queryByText(TEXT)).not.toBeInTheDocument();
    fire('offline');
    expect(screen.getByText(TEXT)).toBeInTheDocument();
  });

  it('removes both listeners it added on unmount', () => {
    startOnline(true);
    const add = vi.spyOn(window, 'addEventListener');
    const remove = vi.spyOn(window, 'removeEventListener');
    const { unmount } = render(<OfflineBanner />);
    const added = add.mock.calls.filter(([type]) => type === 'online' || type === 'offline');
    expect(added.map(([type]) => type).sort()).toEqual(['offline', 'online']);
    unmount();
    for (const [type, listener] of added) {
      expect(remove).toHaveBeenCalledWith(type, listener);
    }
  });
});
