// What the legal and help-centre editors accept: the text of one JSON object.

export const JSON_SYNTAX_ERROR = 'JSON 格式错误';
export const NOT_AN_OBJECT_ERROR = '配置必须是一个 JSON 对象（{ ... }）';

export type ParsedDocument = { ok: true; value: Record<string, unknown> } | { ok: false; error: string };

/**
 * Parses the editor's text. Only an object is a document: null, numbers, texts, booleans and
 * lists are refused too, since the back end keeps an object and a null, 0 or "" would even
 * leave without any body.
 */
export function parseDocumentText(text: string): ParsedDocument {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: JSON_SYNTAX_ERROR };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return { ok: false, error: NOT_AN_OBJECT_ERROR };
  }
  return { ok: true, value: value as Record<string, unknown> };
}
