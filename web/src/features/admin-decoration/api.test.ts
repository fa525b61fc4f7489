import { BIG_ID, LONG_TEXT, readingTable } from '@/test/answers';
import { readHomeDecoration } from './api';

// The decoration state as the back end seeds it, then one field changed at a time.
const publication = { version: 3, summary: '春季版头', publishedAt: '2024-01-01 16:30:00', operatorId: 'u-admin' };
const state = {
  draft: { heroTitle: '草稿' },
  published: { heroTitle: '线上' },
  publishedVersion: 3,
  publishedAt: '2024-01-01 16:30:00',
  history: [publication],
};

readingTable('the home decoration state', readHomeDecoration, state, [
  ['draft', [{ heroTitle: '草稿' }], undefined],
  ['published', '线上', undefined],
  ['publishedVersion', { n: 3 }, undefined],
  ['publishedVersion', [3], undefined],
  ['publishedVersion', 'v3', 'v3'],
  ['publishedAt', 1_704_126_600_000, undefined],
  ['history', {}, []],
  ['history', null, []],
  ['history[0]', null, [], 'history'],
  ['history[0].version', {}, ''],
  ['history[0].summary', LONG_TEXT, LONG_TEXT],
  ['history[0].summary', 7, undefined],
  ['history[0].operatorId', {}, undefined],
  ['history[0].operatorId', BIG_ID, undefined],
]);
