import { describe, expect, it } from 'vitest';
import { JSON_SYNTAX_ERROR, NOT_AN_OBJECT_ERROR, parseDocumentText } from './jsonDocument';

describe('the document editors accept the text of one JSON object and nothing else', () => {
  it.each([
    ['empty text', '', JSON_SYNTAX_ERROR],
    ['blank text', '  \n', JSON_SYNTAX_ERROR],
    ['a trailing comma', '{"a": 1,}', JSON_SYNTAX_ERROR],
    ['single quotes', "{'a': 1}", JSON_SYNTAX_ERROR],
    ['null', 'null', NOT_AN_OBJECT_ERROR],
    ['zero', '0', NOT_AN_OBJECT_ERROR],
    ['a number', '42', NOT_AN_OBJECT_ERROR],
    ['an empty text value', '""', NOT_AN_OBJECT_ERROR],
    ['a text value', '"协议"', NOT_AN_OBJECT_ERROR],
    ['false', 'false', NOT_AN_OBJECT_ERROR],
    ['a list', '[{"a": 1}]', NOT_AN_OBJECT_ERROR],
    ['an empty list', '[]', NOT_AN_OBJECT_ERROR],
  ])('%s is refused', (_, text, error) => {
    expect(parseDocumentText(text)).toEqual({ ok: false, error });
  });

  it.each([
    ['an empty object', '{}', {}],
    ['any keys, unchecked', ' {"anything": [1, null], "x": {"y": "z"}} ', { anything: [1, null], x: { y: 'z' } }],
  ])('%s is accepted as parsed', (_, text, value) => {
    expect(parseDocumentText(text)).toEqual({ ok: true, value });
  });
});
