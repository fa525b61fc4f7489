import { describe, expect, it } from 'vitest';
import { backend, type Outcome } from '@/test/backend';

const { fetchMapKey } = await import('@/features/station/api');
const { apiBaseUrl, configureApiClient } = await import('@/api/client');

describe('fetchMapKey', () => {
  it('asks the back end directly: no session token, one attempt, no envelope', async () => {
    configureApiClient({ getToken: () => 'secret-token' });
    backend.answer({ status: 200, body: { key: 'K-1' } });
    await expect(fetchMapKey()).resolves.toBe('K-1');
    expect(backend.requests.map(({ url, method, headers, body }) => ({ url, method, headers, body }))).toEqual([
      { url: `${apiBaseUrl}/api/v3/map/config`, method: 'GET', headers: {}, body: undefined },
    ]);
    configureApiClient({});
  });

  it.each([
    ['an error status with an error text', { status: 500, body: { error: '地图服务未开通' } }, '地图服务未开通'],
    [
      'an error status with another body',
      { status: 502, raw: '<html>bad gateway</html>' },
      '地图配置获取失败: HTTP 502',
    ],
    ['an error status with an empty error', { status: 404, body: { error: '' } }, '地图配置获取失败: HTTP 404'],
    ['a success with an error text', { status: 200, body: { error: '密钥已停用', key: 'K' } }, '密钥已停用'],
    ['a success without a key', { status: 200, body: {} }, 'TencentMap:WebMapKey 未配置'],
    ['a success with an empty key', { status: 200, body: { key: '' } }, 'TencentMap:WebMapKey 未配置'],
    [
      'an envelope instead of the object',
      { status: 200, body: { code: 0, data: { key: 'K' } } },
      'TencentMap:WebMapKey 未配置',
    ],
  ] as [string, Outcome, string][])('fails on %s', async (_name, outcome, message) => {
    backend.answer(outcome);
    await expect(fetchMapKey()).rejects.toThrow(message);
    expect(backend.requests).toHaveLength(1);
  });

  it("fails on a success that is not JSON with the JSON reader's error", async () => {
    backend.answer({ status: 200, raw: 'key=K' });
    const error = await fetchMapKey().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
  });
});
