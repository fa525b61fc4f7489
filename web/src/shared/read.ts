// Reading the back end's answers where they enter: a field of the wrong type reads as missing
// (undefined), a list that is not a list reads as empty, so a page meets only the shapes it
// draws. Each area builds its readers from these.
import { isRecord } from '@/shared/records';

export type Fields = Record<string, unknown>;
export type Id = string | number;

/** A text; anything else is missing. */
export const readText = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** A text that is not empty; anything else is missing. */
export const readFilled = (value: unknown): string | undefined =>
  typeof value === 'string' && value !== '' ? value : undefined;

/** A finite number; a text, even of digits, is missing. */
export const readNumber = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/** A number, or a text the page shows as it came (some amounts arrive as texts). */
export const readAmount = (value: unknown): number | string | undefined => readNumber(value) ?? readText(value);

export const readFlag = (value: unknown): boolean | undefined => (typeof value === 'boolean' ? value : undefined);

/**
 * An id: a whole number a double holds exactly, or a text that is not empty. A number above
 * 2^53 has already lost its last digits in parsing, so it would name another record: missing.
 */
export function readId(value: unknown): Id | undefined {
  if (typeof value === 'number') return Number.isSafeInteger(value) ? value : undefined;
  return readFilled(value);
}

/** An id that must be a number (rows keyed and acted on by it): a text id is missing. */
export function readNumericId(value: unknown): number | undefined {
  const id = readId(value);
  return typeof id === 'number' ? id : undefined;
}

/** A plain object; a list, null or a scalar is missing. */
export const readRecord = (value: unknown): Fields | undefined => (isRecord(value) ? value : undefined);

/**
 * A list of records, each read by `readItem`: not a list reads as empty, and an item that is
 * not a record (null among them) or that `readItem` turns away is left out.
 */
export function readList<T>(value: unknown, readItem: (item: Fields) => T | undefined): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const item of value) {
    if (!isRecord(item)) continue;
    const read = readItem(item);
    if (read !== undefined) out.push(read);
  }
  return out;
}

/** A list of texts: not a list reads as empty; an item that is no text is left out. */
export function readTexts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}
