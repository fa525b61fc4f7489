import { describe, expect, it } from 'vitest';
import { BIG_ID, LONG_TEXT, readingTable } from '@/test/answers';
import {
  TEXT_DEFAULTS,
  addBanner,
  addMoreAction,
  chooseDocument,
  isPngFile,
  moveItem,
  normaliseDecoration,
  removeBanner,
  removeMoreAction,
  sortFromInput,
  withQuickEntryImage,
  writeDecoration,
  type EditableDecoration,
  type HeroBanner,
  type MoreAction,
} from './decoration';

const DEFAULT_ENTRIES = [
  { key: 'merchant', label: '便民服务站', topText: '', imageUrl: '', imageUrls: [], enabled: true, sort: 10 },
  { key: 'info', label: '便民信息', topText: '', imageUrl: '', imageUrls: [], enabled: true, sort: 20 },
];

const EMPTY_DOCUMENT: EditableDecoration = {
  ...TEXT_DEFAULTS,
  backdropImageUrl: '',
  peopleLayerImageUrl: '',
  heroBanners: [],
  quickEntries: DEFAULT_ENTRIES,
  moreActions: [],
  guestModeEnabled: false,
  guestModeText: '',
};

describe('the document to edit is the draft with keys, else the published one, else nothing', () => {
  const draft = { heroTitle: '草稿' };
  const published = { heroTitle: '线上' };
  it.each([
    ['a draft with keys', { draft, published }, draft],
    ['an empty draft object', { draft: {}, published }, published],
    ['a null draft', { draft: null, published }, published],
    ['a draft that is a list', { draft: [1], published }, published],
    ['an empty published object without draft', { published: {} }, {}],
    ['neither', {}, {}],
    ['no state at all', null, {}],
  ])('%s', (_, state, expected) => {
    expect(chooseDocument(state)).toEqual(expected);
  });
});

describe('normalising a stored document', () => {
  it.each<[string, unknown, Partial<EditableDecoration>]>([
    ['nothing gives the defaults and the two default entries', {}, {}],
    ['not an object gives the same', 'oops', {}],
    ['a title saved as empty text loads as its default', { heroTitle: '', guideText: '' }, {}],
    ['a title that is set is kept', { heroTitle: '邻里生活圈' }, { heroTitle: '邻里生活圈' }],
    [
      'guest mode is carried through',
      { guestModeEnabled: 1, guestModeText: '游客可看' },
      { guestModeEnabled: true, guestModeText: '游客可看' },
    ],
    [
      'images are kept as given',
      { backdropImageUrl: '/a.png', peopleLayerImageUrl: '/p.png' },
      { backdropImageUrl: '/a.png', peopleLayerImageUrl: '/p.png' },
    ],
    ['an empty quick-entry list loads the two defaults', { quickEntries: [] }, {}],
    ['quick entries that are not a list load the two defaults', { quickEntries: { key: 'x' } }, {}],
  ])('%s', (_, stored, changed) => {
    expect(normaliseDecoration(stored)).toEqual({ ...EMPTY_DOCUMENT, ...changed });
  });

  it.each<[string, unknown[], HeroBanner[]]>([
    [
      'banners without an image are dropped and the rest numbered in order',
      [{ id: 7, imageUrl: '/a.png', sort: 30 }, { id: 8 }, { imageUrl: '' }, { imageUrl: '/b.png' }],
      [
        { id: 7, imageUrl: '/a.png', sort: 30 },
        { id: 2, imageUrl: '/b.png', sort: 20 },
      ],
    ],
    [
      'a missing or 0 id and sort take the position',
      [{ imageUrl: '/a.png', id: 0, sort: 0 }, { imageUrl: '/b.png' }],
      [
        { id: 1, imageUrl: '/a.png', sort: 10 },
        { id: 2, imageUrl: '/b.png', sort: 20 },
      ],
    ],
    [
      'entries that are not objects are dropped',
      [null, 'x', { imageUrl: '/a.png' }],
      [{ id: 1, imageUrl: '/a.png', sort: 10 }],
    ],
  ])('banners: %s', (_, banners, expected) => {
    expect(normaliseDecoration({ heroBanners: banners }).heroBanners).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      'missing fields take empty texts, enabled and sort 99',
      {},
      { key: '', label: '', topText: '', imageUrl: '', imageUrls: [], enabled: true, sort: 99 },
    ],
    ['sort 0 loads as 99', { key: 'a', sort: 0 }, { sort: 99 }],
    ['a sort that is not a number loads as 99', { key: 'a', sort: 'soon' }, { sort: 99 }],
    ['a numeric text sort is read as its number', { key: 'a', sort: '15' }, { sort: 15 }],
    ['enabled is false only when exactly false', { key: 'a', enabled: 0 }, { enabled: true }],
    ['enabled false is kept', { key: 'a', enabled: false }, { enabled: false }],
    ['imageUrls that are not a list become empty', { key: 'a', imageUrls: '/x.png' }, { imageUrls: [] }],
    ["fields beyond the entry's own are not carried", { key: 'a', extra: 1, sort: 5 }, { sort: 5 }],
  ])('quick entries: %s', (_, stored, changed) => {
    const [entry] = normaliseDecoration({ quickEntries: [stored] }).quickEntries;
    expect(entry).toEqual({
      key: '',
      label: '',
      topText: '',
      imageUrl: '',
      imageUrls: [],
      enabled: true,
      sort: 99,
      ...(stored.key ? { key: stored.key } : {}),
      ...changed,
    });
  });

  it.each<[string, unknown, MoreAction[]]>([
    ['missing list is empty', undefined, []],
    ['missing fields and sort 0', [{ sort: 0 }], [{ action: '', label: '', desc: '', enabled: true, sort: 99 }]],
    [
      'kept as stored',
      [{ action: 'feedback', label: '反馈', desc: '说说', enabled: false, sort: 20 }],
      [{ action: 'feedback', label: '反馈', desc: '说说', enabled: false, sort: 20 }],
    ],
  ])('more actions: %s', (_, stored, expected) => {
    expect(normaliseDecoration({ moreActions: stored }).moreActions).toEqual(expected);
  });
});

// A stored document, then one field changed at a time.
const STORED = {
  heroTitle: '邻里生活圈',
  backdropImageUrl: '/back.png',
  peopleLayerImageUrl: '/people.png',
  heroBanners: [{ id: 3, imageUrl: '/banner.png', sort: 10 }],
  quickEntries: [
    {
      key: 'runner',
      label: '跑腿代办',
      topText: '',
      imageUrl: '/q.png',
      imageUrls: ['/q.png'],
      enabled: true,
      sort: 10,
    },
  ],
  moreActions: [{ action: 'feedback', label: '意见反馈', desc: '说说', enabled: true, sort: 10 }],
  guestModeEnabled: true,
  guestModeText: '游客可看',
};

readingTable('a stored decoration document', normaliseDecoration, STORED, [
  ['heroTitle', { text: '邻里生活圈' }, TEXT_DEFAULTS.heroTitle],
  ['heroTitle', 42, TEXT_DEFAULTS.heroTitle],
  ['heroTitle', LONG_TEXT, LONG_TEXT],
  ['backdropImageUrl', {}, ''],
  ['peopleLayerImageUrl', ['/people.png'], ''],
  ['guestModeText', {}, ''],
  ['heroBanners[0]', null, [], 'heroBanners'],
  ['heroBanners[0].id', BIG_ID, 1],
  ['heroBanners[0].id', '3', 1],
  ['quickEntries[0]', null, DEFAULT_ENTRIES, 'quickEntries'],
  ['quickEntries[0].key', 5, ''],
  ['quickEntries[0].label', {}, ''],
  ['quickEntries[0].imageUrls', ['/q.png', 7, null], ['/q.png']],
  ['moreActions[0]', null, [], 'moreActions'],
  ['moreActions[0].label', {}, ''],
  ['moreActions[0].desc', LONG_TEXT, LONG_TEXT],
]);

describe('writing the document', () => {
  const doc: EditableDecoration = {
    ...EMPTY_DOCUMENT,
    heroBanners: [
      { id: 4, imageUrl: '/b.png', sort: 10 },
      { id: 2, imageUrl: '/a.png', sort: 20 },
    ],
    guestModeEnabled: true,
    guestModeText: '游客',
  };

  it('writes every field in its fixed order, heroImageUrl following the first banner', () => {
    const written = writeDecoration(doc);
    expect(Object.keys(written)).toEqual([
      'heroTitle',
      'heroSubtitle',
      'guideTitle',
      'guideText',
      'highlightsTitle',
      'highlightsMoreText',
      'backdropImageUrl',
      'peopleLayerImageUrl',
      'heroImageUrl',
      'heroBanners',
      'quickEntries',
      'moreActions',
      'guestModeEnabled',
      'guestModeText',
    ]);
    expect(written.heroImageUrl).toBe('/b.png');
    expect(written.guestModeText).toBe('游客');
    expect(Object.keys(written.quickEntries[0])).toEqual([
      'key',
      'label',
      'topText',
      'imageUrl',
      'imageUrls',
      'enabled',
      'sort',
    ]);
  });

  it.each<[string, HeroBanner[], string, HeroBanner[]]>([
    ['no banner leaves heroImageUrl empty', [], '', []],
    [
      'a banner without id or sort is written with its position',
      [
        { id: 0, imageUrl: '/a.png', sort: 0 },
        { id: 0, imageUrl: '/b.png', sort: 0 },
      ],
      '/a.png',
      [
        { id: 1, imageUrl: '/a.png', sort: 10 },
        { id: 2, imageUrl: '/b.png', sort: 20 },
      ],
    ],
  ])('%s', (_, banners, hero, expected) => {
    const written = writeDecoration({ ...doc, heroBanners: banners });
    expect(written.heroImageUrl).toBe(hero);
    expect(written.heroBanners).toEqual(expected);
  });

  it('a stored banner without an image disappears on load and is not written back', () => {
    const reloaded = writeDecoration(
      normaliseDecoration({ heroBanners: [{ id: 1 }, { id: 2, imageUrl: '/a.png', sort: 20 }] }),
    );
    expect(reloaded.heroBanners).toEqual([{ id: 2, imageUrl: '/a.png', sort: 20 }]);
    expect(reloaded.heroImageUrl).toBe('/a.png');
  });

  it('what is written loads back as the same document', () => {
    const written = writeDecoration(doc);
    expect(normaliseDecoration(written)).toEqual(doc);
  });
});

describe('editing', () => {
  const banners = (...ids: number[]) => ids.map((id, i) => ({ id, imageUrl: `/${id}.png`, sort: (i + 1) * 7 }));

  it.each<[string, number, -1 | 1, number[]]>([
    ['the first down swaps the first two', 0, 1, [2, 1, 3]],
    ['the last up swaps the last two', 2, -1, [1, 3, 2]],
    ['the middle up', 1, -1, [2, 1, 3]],
  ])('moving: %s and renumbers the whole list 10, 20, 30', (_, index, step, order) => {
    const moved = moveItem(banners(1, 2, 3), index, step);
    expect(moved.map((b) => b.id)).toEqual(order);
    expect(moved.map((b) => b.sort)).toEqual([10, 20, 30]);
  });

  it.each<[string, number, -1 | 1]>([
    ['the first up', 0, -1],
    ['the last down', 2, 1],
    ['an index outside the list', 5, 1],
  ])('moving %s does nothing, not even renumbering', (_, index, step) => {
    const list = banners(1, 2, 3);
    expect(moveItem(list, index, step)).toBe(list);
  });

  it('moving the first banner down makes heroImageUrl follow the new first banner', () => {
    const doc = { ...EMPTY_DOCUMENT, heroBanners: banners(1, 2) };
    expect(writeDecoration({ ...doc, heroBanners: [...moveItem(doc.heroBanners, 0, 1)] }).heroImageUrl).toBe('/2.png');
  });

  it("deleting a banner renumbers the rest; deleting a more action leaves the others' sorts alone", () => {
    expect(removeBanner(banners(1, 2, 3), 1)).toEqual([
      { id: 1, imageUrl: '/1.png', sort: 10 },
      { id: 3, imageUrl: '/3.png', sort: 20 },
    ]);
    const actions = [10, 20, 30].map((sort) => ({ action: `a${sort}`, label: '', desc: '', enabled: true, sort }));
    expect(removeMoreAction(actions, 1).map((a) => a.sort)).toEqual([10, 30]);
  });

  it.each<[string, HeroBanner[], HeroBanner]>([
    ['to an empty list', [], { id: 1, imageUrl: '/new.png', sort: 10 }],
    [
      'after the largest id and sort, wherever they are',
      [
        { id: 9, imageUrl: '/a.png', sort: 10 },
        { id: 3, imageUrl: '/b.png', sort: 40 },
      ],
      { id: 10, imageUrl: '/new.png', sort: 50 },
    ],
  ])('adding a banner %s', (_, list, added) => {
    const next = addBanner(list, '/new.png');
    expect(next.slice(0, -1)).toEqual(list);
    expect(next.at(-1)).toEqual(added);
  });

  it.each<[string, MoreAction[], number]>([
    ['to an empty list', [], 10],
    [
      'after the largest sort',
      [
        { action: 'a', label: '', desc: '', enabled: true, sort: 99 },
        { action: 'b', label: '', desc: '', enabled: false, sort: 20 },
      ],
      109,
    ],
  ])('adding a more action %s', (_, list, sort) => {
    expect(addMoreAction(list, 1_700_000_000_123).at(-1)).toEqual({
      action: 'action_1700000000123',
      label: '',
      desc: '',
      enabled: true,
      sort,
    });
  });

  it.each([
    [5, 5],
    [0, 0],
    [12.5, 12.5],
    [null, 0],
    [undefined, 0],
    ['7', 0],
    [Number.NaN, 0],
  ])('a typed sort of %s is %s', (typed, sort) => {
    expect(sortFromInput(typed)).toBe(sort);
  });

  it('an uploaded quick-entry image sets both its address and its list of one', () => {
    const [entry] = DEFAULT_ENTRIES;
    expect(withQuickEntryImage({ ...entry, imageUrls: ['/old.png', '/older.png'] }, '/new.png')).toEqual({
      ...entry,
      imageUrl: '/new.png',
      imageUrls: ['/new.png'],
    });
  });

  it.each([
    ['a PNG type', { type: 'image/png', name: 'a.jpg' }, true],
    ['a name in capitals, whatever its type', { type: 'image/jpeg', name: 'PEOPLE.PNG' }, true],
    ['a name without type', { type: '', name: 'x.Png' }, true],
    ['a JPEG', { type: 'image/jpeg', name: 'a.jpg' }, false],
    ['"png" inside a name', { type: 'image/webp', name: 'png-copy.webp' }, false],
    ['nothing known', {}, false],
  ])('a people-layer file that is %s: %s', (_, file, accepted) => {
    expect(isPngFile(file)).toBe(accepted);
  });
});
