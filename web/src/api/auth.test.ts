import { describe, expect, it } from 'vitest';
import { readRoles, readSession } from '@/api/auth';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

const user = {
  id: 7,
  userId: 'u-7',
  nickname: '张站长',
  stationId: 101,
  stationName: '东湖一号站',
  avatar: 'https://img/a.png',
};

readingTable('the session answer', readSession, { user }, [
  ['user.nickname', { first: '张' }, undefined],
  ['user.nickname', 42, undefined],
  ['user.nickname', LONG_TEXT, LONG_TEXT],
  ['user.stationName', ['东湖一号站'], undefined],
  ['user.stationId', 's-101', 's-101'],
  ['user.stationId', '', undefined],
  ['user.stationId', {}, undefined],
  ['user.stationId', BIG_ID, undefined],
  ['user.avatar', 5, undefined],
  ['user.id', BIG_ID, undefined],
  ['user.userId', true, undefined],
  ['user', MISSING, {}],
  ['user', null, {}],
  ['user', '张站长', {}],
  ['user', [user], {}],
]);

describe('reading the role answer', () => {
  it.each([
    ['a list of role ids', ['station_master', 'platform_admin'], ['station_master', 'platform_admin']],
    [
      'a list of role records',
      [{ role: 'community_manager', communityId: 8 }, { role: 'station_master' }],
      ['community_manager', 'station_master'],
    ],
    ['an object with a list of role ids', { roles: ['region_operator'], communityId: 8 }, ['region_operator']],
    ['an object with a list of role records', { roles: [{ role: 'platform_admin' }] }, ['platform_admin']],
    ['an object whose roles is no list', { roles: { role: 'station_master' } }, []],
    ['an object without roles', { role: 'station_master' }, []],
    ['a lone role id', 'station_master', []],
    ['null', null, []],
    ['a number', 7, []],
  ])('%s', (_name, answer, roles) => {
    expect(readRoles(answer)).toEqual(roles);
  });
});

readingTable(
  'a list of role ids',
  readRoles,
  ['station_master', 'platform_admin'],
  [
    ['[0]', 'super_admin', ['platform_admin'], ''],
    ['[0]', 'Station_Master', ['platform_admin'], ''],
    ['[0]', 42, ['platform_admin'], ''],
    ['[0]', null, ['platform_admin'], ''],
    ['[1]', 'station_master', ['station_master'], ''],
  ],
);

readingTable(
  'a list of role records',
  readRoles,
  [
    { role: 'station_master', communityId: 7 },
    { role: 'community_manager', communityId: 8 },
  ],
  [
    ['[0].role', MISSING, ['community_manager'], ''],
    ['[0].role', { id: 'station_master' }, ['community_manager'], ''],
    ['[0].role', 'resident', ['community_manager'], ''],
    ['[1]', null, ['station_master'], ''],
    ['[1]', 'region_operator', ['station_master', 'region_operator'], ''],
  ],
);

readingTable('an object with roles', readRoles, { roles: [{ role: 'station_master' }], communityId: 7 }, [
  ['roles', MISSING, [], ''],
  ['roles', null, [], ''],
  ['roles', 'station_master', [], ''],
  ['roles[0]', 'platform_admin', ['platform_admin'], ''],
  ['roles[0].role', ['station_master'], [], ''],
]);
