import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RELEASE_DELAY_MS, offerDownload } from '@/features/admin-accounts/download';

let created: Blob[];
let revoked: string[];
let clicked: { href: string; download: string; attached: boolean }[];

beforeEach(() => {
  vi.useFakeTimers();
  created = [];
  revoked = [];
  clicked = [];
  // jsdom has no object URLs and does not navigate.
  URL.createObjectURL = vi.fn((blob: Blob) => {
    created.push(blob);
    return `blob:test/${created.length}`;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ href: this.href, download: this.download, attached: this.isConnected });
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('offerDownload', () => {
  it('offers the bytes unchanged under the file name, once, and leaves no link behind', async () => {
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, 0xe7, 0xbc, 0x96, 0x0d, 0x0a]);
    offerDownload(bytes.buffer, 'finance_export_20260105.csv', 'text/csv;charset=utf-8;');
    expect(clicked).toEqual([{ href: 'blob:test/1', download: 'finance_export_20260105.csv', attached: true }]);
    expect(created[0].type).toBe('text/csv;charset=utf-8;');
    expect([...new Uint8Array(await created[0].arrayBuffer())]).toEqual([...bytes]);
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });

  it('keeps the object URL while the host takes the download up, then releases it', () => {
    offerDownload(new ArrayBuffer(1), 'f.csv', 'text/csv');
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(RELEASE_DELAY_MS - 1);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual(['blob:test/1']);
  });
});
