import { describe, expect, it } from 'vitest';
import { telUrl } from './phone';

describe('the tel: link of a number', () => {
  it.each([
    // Numbers as people write them.
    ['13800000001', 'tel:13800000001'],
    ['+86 (10) 8888-0000', 'tel:+86 (10) 8888-0000'],
    ['138-0000 (0110)', 'tel:138-0000 (0110)'],
    ['(027) 8888-0000', 'tel:(027) 8888-0000'],
    [' 138 0000 0101 ', 'tel:138 0000 0101'],
    // An extension after "转" is the extension, not more digits of the number.
    ['0571-87654321转8001', 'tel:0571-87654321;ext=8001'],
    ['+86 (27) 8888-0000 转 2', 'tel:+86 (27) 8888-0000;ext=2'],
    ['400-000-0000 转 8（前台）', 'tel:400-000-0000;ext=8'],
    ['0571-87654321转', 'tel:0571-87654321'],
    ['0571-87654321 转 前台', 'tel:0571-87654321'],
    // Pauses, waits and tone keys stay where they were.
    ['400-800-1234,,5', 'tel:400-800-1234,,5'],
    ['400-800-1234;5', 'tel:400-800-1234;5'],
    ['400-800-1234p5w6', 'tel:400-800-1234p5w6'],
    ['400-800-1234 P 5', 'tel:400-800-1234 p 5'],
    ['*100#', 'tel:*100#'],
    // Words and other characters go, a "p" or "w" inside a word with them; nothing hangs at the ends.
    ['138-0000-0001\nmailto:x', 'tel:138-0000-0001'],
    ['13800000001";calc', 'tel:13800000001'],
    ['138;calc.exe&13', 'tel:138;13'],
    ['电话：13800000001（王师傅）', 'tel:13800000001'],
    ['wechat 13800000001 now', 'tel:13800000001'],
    ['13800000001 (wang)', 'tel:13800000001'],
    ['138-0000 (0110);x', 'tel:138-0000 (0110)'],
    ['  138,  ', 'tel:138'],
    // Nothing to dial: no link.
    ['无', null],
    ['未留电话', null],
    ['javascript:', null],
    ['p,w;#', null],
    ['转8001', null],
    ['   ', null],
    ['', null],
    [null, null],
    [undefined, null],
    [13800000001, null],
  ])('%j gives %j', (phone, url) => {
    expect(telUrl(phone)).toBe(url);
  });
});
