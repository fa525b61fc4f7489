import { expect, it } from 'vitest';
import { isMacPlatform } from '@/host/platform';

const macUA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko)';
const winUA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)';

it.each([
  ['MacIntel', winUA, true],
  ['macintosh', winUA, true],
  ['Win32', macUA, false], // the platform decides when there is one
  ['Linux x86_64', winUA, false],
  ['', macUA, true], // no platform: the user agent decides
  ['', winUA, false],
])('platform %j with user agent %#: Mac = %s', (platform, userAgent, expected) => {
  expect(isMacPlatform({ platform, userAgent })).toBe(expected);
});
