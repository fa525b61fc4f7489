import { beforeEach, describe, expect, it } from 'vitest';
import { sentBy } from '@/test/backend';
import { MISSING, readingTable } from '@/test/answers';

const { configureApiClient } = await import('@/api/client');
const profile = await import('@/features/settings/api');

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

describe('profile endpoints send their method, path and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['getProfile', () => profile.getProfile(), 'GET', '/api/v3/profile'],
    ['saveProfile', () => profile.saveProfile({ nickname: 'n' }), 'POST', '/api/v3/profile', { nickname: 'n' }],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sentBy(call)).toEqual({ method, path, body });
  });
});

const answer = {
  nickname: '张站长',
  avatarUrl: 'https://img/a.png',
  buildingNo: '3',
  unitNo: 2,
  phone: '13800000001',
  currentCommunity: { name: '东湖社区' },
};
readingTable('the profile', profile.readProfile, answer, [
  ['nickname', { first: '张' }, ''],
  ['unitNo', 2, '2'],
  ['avatarUrl', MISSING, ''],
  ['currentCommunity', '东湖社区', '', 'communityName'],
  ['currentCommunity.name', null, '', 'communityName'],
]);

describe('reading the profile', () => {
  it('takes the profile under data when the answer wraps it', () => {
    expect(profile.readProfile({ data: { nickname: '张站长', avatar: '/a.png' } })).toMatchObject({
      nickname: '张站长',
      avatarUrl: '/a.png',
    });
  });
  it.each([
    ['null', null],
    ['a list', [answer]],
    ['a text', '张站长'],
  ])('an answer that is %s holds nothing', (_name, value) => {
    expect(profile.readProfile(value)).toEqual({
      nickname: '',
      avatarUrl: '',
      buildingNo: '',
      unitNo: '',
      phone: '',
      communityName: '',
    });
  });
});
