// The tel: link of a phone number as the back end wrote it, free text around it included.

// What a dialler reads: digits, "+", the separators people write numbers with, the tone keys
// "*" and "#", and the pauses "," and waits ";". The letters "p" (pause) and "w" (wait) count
// only on their own, never inside a word.
const DIAL = /[0-9+\-() ,;#*]/;
const PAUSE_LETTER = /^[pw]$/i;
const LETTERS = /\p{L}+/gu;

// The first and the last character of the number itself; around them is no number.
const START = /[0-9+*#(]/;
const END = /[0-9*#)]/;

/** "转" ("transfer to") joins a number and its extension. */
const EXTENSION = '转';

function dialString(text: string): string {
  // Words go whole, so a "w" in a name is no wait; a lone "p" or "w" stays, lower-cased.
  const kept = text
    .replace(LETTERS, (word) => (PAUSE_LETTER.test(word) ? word.toLowerCase() : ''))
    .split('')
    .filter((ch) => DIAL.test(ch) || ch === 'p' || ch === 'w')
    .join('')
    // Brackets that held only words hold nothing now.
    .replace(/\(\s*\)/g, '');
  let start = 0;
  while (start < kept.length && !START.test(kept[start])) start++;
  let end = kept.length;
  while (end > start && !END.test(kept[end - 1])) end--;
  return kept.slice(start, end);
}

/**
 * The tel: link for a number: what a dialler reads is kept in place, "转" and the digits after it
 * become the extension (";ext="). Null when no digit is left to dial.
 */
export function telUrl(phone: unknown): string | null {
  if (typeof phone !== 'string') return null;
  const at = phone.indexOf(EXTENSION);
  const number = dialString(at < 0 ? phone : phone.slice(0, at));
  if (!/\d/.test(number)) return null;
  const extension = at < 0 ? '' : (/^[\s-]*(\d[\d\s-]*)/.exec(phone.slice(at + 1))?.[1] ?? '').replace(/\D/g, '');
  return `tel:${number}${extension === '' ? '' : `;ext=${extension}`}`;
}
