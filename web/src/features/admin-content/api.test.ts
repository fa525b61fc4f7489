import { describe, expect, it } from 'vitest';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';
import { readContactConfig, readEntryConfig, readJsonDocument, readRecommendTags } from './api';

// The content settings' lists as the back end seeds them, then one field changed at a time.
const tag = {
  id: 31,
  name: '新鲜果蔬',
  targetType: 'goods',
  scope: 'global',
  imageUrl: 'https://img/t.png',
  status: 'active',
  sort: 1,
};

readingTable('the recommend tags', readRecommendTags, { items: [tag] }, [
  ['items', {}, [], ''],
  ['items', null, [], ''],
  ['items', MISSING, [], ''],
  ['items[0]', null, [], ''],
  ['items[0].id', BIG_ID, [], ''],
  ['items[0].id', 'abc', [], ''],
  ['items[0].name', 42, '', '[0].name'],
  ['items[0].name', LONG_TEXT, LONG_TEXT, '[0].name'],
  ['items[0].sort', 'abc', 0, '[0].sort'],
  ['items[0].status', null, '', '[0].status'],
]);

const item = {
  id: 41,
  entryKey: 'market',
  displayName: '集市',
  scope: 'region',
  regionId: 3,
  sort: 2,
  imageUrl: 'https://img/e.png',
  topText: '热卖',
};

readingTable('the entry configuration', readEntryConfig, { items: [item] }, [
  ['items', {}, [], ''],
  ['items[0]', null, [], ''],
  ['items[0].id', BIG_ID, [], ''],
  ['items[0].regionId', 'abc', undefined, '[0].regionId'],
  ['items[0].displayName', 42, undefined, '[0].displayName'],
  ['items[0].topText', LONG_TEXT, LONG_TEXT, '[0].topText'],
]);

const contact = {
  servicePhone: '400-888-8888',
  serviceWechat: 'orvane_service',
  note: '节假日客服时间顺延',
  canEdit: true,
};
readingTable('the contact details', readContactConfig, contact, [
  ['servicePhone', 4008888888, 4008888888],
  ['serviceWechat', { id: 'orvane_service' }, undefined],
  ['note', null, undefined],
  ['note', LONG_TEXT, LONG_TEXT],
  ['canEdit', 'true', undefined],
  ['canEdit', MISSING, undefined],
]);

describe('reading a JSON document', () => {
  it.each([
    [
      'an object, whole',
      { privacyPolicy: { title: '隐私政策' }, n: [1] },
      { privacyPolicy: { title: '隐私政策' }, n: [1] },
    ],
    ['null', null, {}],
    ['a list', [{ title: 'x' }], {}],
    ['a text', '{"title":"x"}', {}],
  ])('%s', (_name, answer, document) => {
    expect(readJsonDocument(answer)).toEqual(document);
  });
});
