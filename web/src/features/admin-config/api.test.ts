import { describe, expect, it } from 'vitest';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';
import { readAuditLogs, readConfigEditor, readConfigHistory, readRuleRecord } from './api';

// The configuration centre's answers as the back end seeds them, then one field changed at a time.
const editor = { currentVersion: 'v1.2', lastSavedAt: '2026-12-01 08:00:00', draftJson: '{"a": 1}' };

readingTable('the configuration editor', readConfigEditor, editor, [
  ['currentVersion', { label: 'v1.2' }, undefined],
  ['currentVersion', ['v1.2'], undefined],
  ['currentVersion', true, undefined],
  ['currentVersion', null, undefined],
  ['currentVersion', 12, 12],
  ['currentVersion', LONG_TEXT, LONG_TEXT],
  ['lastSavedAt', 1_700_000_000_000, undefined],
  ['lastSavedAt', {}, undefined],
  ['draftJson', { a: 1 }, undefined],
  ['draftJson', MISSING, undefined],
  ['draftJson', LONG_TEXT, LONG_TEXT],
]);

const version = {
  versionId: 12,
  version: 'v12',
  summary: '调整运费',
  publishedAt: '2026-12-01T08:00:00Z',
  publishedBy: 'admin',
};

readingTable('the configuration history', readConfigHistory, { versions: [version] }, [
  ['versions', {}, [], ''],
  ['versions', null, [], ''],
  ['versions', MISSING, [], ''],
  ['versions[0]', null, [], ''],
  ['versions[0].versionId', BIG_ID, [], ''],
  ['versions[0].versionId', {}, [], ''],
  ['versions[0].version', 42, '', '[0].version'],
  ['versions[0].summary', LONG_TEXT, LONG_TEXT, '[0].summary'],
  ['versions[0].publishedAt', [], undefined, '[0].publishedAt'],
]);

const entry = {
  id: 801,
  operatorName: 'admin',
  action: 'publish',
  target: 'config',
  detailJson: '{"a":1}',
  ipAddress: '127.0.0.1',
  createdAt: '2026-12-01T08:00:00Z',
};

readingTable('the audit log', readAuditLogs, { entries: [entry] }, [
  ['entries', {}, [], ''],
  ['entries', null, [], ''],
  ['entries[0]', null, [], ''],
  ['entries[0].id', BIG_ID, [], ''],
  ['entries[0].id', 'abc', 'abc', '[0].id'],
  ['entries[0].detailJson', 42, undefined, '[0].detailJson'],
  ['entries[0].operatorName', null, undefined, '[0].operatorName'],
]);

describe('an editor answer that is no object', () => {
  it.each([[['v1.2']], ['v1.2'], [7]])('%j holds nothing', (answer) => {
    expect(readConfigEditor(answer)).toEqual({});
  });
});

// A rule document and the switches go back whole: every key stays as it came.
readingTable(
  'a rule document',
  readRuleRecord,
  { settlementConfig: { goodsPlatformServiceFeeRate: 0.06 }, commerceTrade: true },
  [
    ['commerceTrade', 'yes', 'yes'],
    ['settlementConfig', null, null],
  ],
);

describe('reading a rule document that is no object', () => {
  it.each([
    ['null', null],
    ['a list', [{ commerceTrade: true }]],
    ['a text', 'commerceTrade'],
  ])('%s holds no keys', (_name, answer) => {
    expect(readRuleRecord(answer)).toEqual({});
  });
});
