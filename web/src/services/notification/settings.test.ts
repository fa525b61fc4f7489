import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readNotificationSettings } from '@/services/notification/settings';

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('notification settings', () => {
  it('migrates v1 on the first read and answers the new values from the next read on', () => {
    localStorage.setItem('notification_settings_v1', JSON.stringify({ newOrder: false, systemNotice: false }));
    expect(readNotificationSettings()).toEqual({
      newOrder: true,
      chatNotice: true,
      systemNotice: true,
      financeUpdate: true,
    });
    expect(localStorage.getItem('notification_settings_v1')).toBeNull();
    expect(readNotificationSettings()).toEqual({
      newOrder: false,
      chatNotice: false,
      systemNotice: true,
      financeUpdate: true,
    });
  });

  it.each([
    [
      'the three keys of the settings page keep financeUpdate on',
      '{"newOrder":false,"chatNotice":true,"systemNotice":false}',
      { newOrder: false, chatNotice: true, systemNotice: false, financeUpdate: true },
    ],
    [
      'a value that does not parse gives the defaults',
      '{broken',
      { newOrder: true, chatNotice: true, systemNotice: true, financeUpdate: true },
    ],
  ])('%s', (_name, stored, expected) => {
    localStorage.setItem('notification_settings_v2', stored);
    expect(readNotificationSettings()).toEqual(expected);
  });
});
