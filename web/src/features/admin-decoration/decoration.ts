// The home-page decoration document: how a stored one is read into the editor
// (normalise), how the editor's one is written back, and the edits between.
import { isRecord } from '@/shared/records';
import { readList, readNumericId, readRecord, readText, readTexts, type Fields } from '@/shared/read';

export interface HeroBanner {
  id: number;
  imageUrl: string;
  sort: number;
}

export interface QuickEntry {
  key: string;
  label: string;
  topText: string;
  imageUrl: string;
  imageUrls: string[];
  enabled: boolean;
  sort: number;
}

export interface MoreAction {
  action: string;
  label: string;
  desc: string;
  enabled: boolean;
  sort: number;
}

/** The document as the editor holds it; `heroImageUrl` is derived when it is written. */
export interface EditableDecoration {
  heroTitle: string;
  heroSubtitle: string;
  guideTitle: string;
  guideText: string;
  highlightsTitle: string;
  highlightsMoreText: string;
  backdropImageUrl: string;
  peopleLayerImageUrl: string;
  heroBanners: HeroBanner[];
  quickEntries: QuickEntry[];
  moreActions: MoreAction[];
  guestModeEnabled: boolean;
  guestModeText: string;
}

/** The document as it is stored: draft and publication. */
export type HomeDecorationConfig = Omit<EditableDecoration, 'heroBanners'> & {
  heroImageUrl: string;
  heroBanners: HeroBanner[];
};

export const TEXT_DEFAULTS = {
  heroTitle: '本地生活服务',
  heroSubtitle: '先看看邻里互助、便民信息和附近动态',
  guideTitle: '第一次使用先看这里',
  guideText: '不用先理解系统，先点最像你当前需求的入口。',
  highlightsTitle: '今天值得看',
  highlightsMoreText: '更多',
} as const;

export type DecorationText = keyof typeof TEXT_DEFAULTS;

const defaultQuickEntries = (): QuickEntry[] => [
  { key: 'merchant', label: '便民服务站', topText: '', imageUrl: '', imageUrls: [], enabled: true, sort: 10 },
  { key: 'info', label: '便民信息', topText: '', imageUrl: '', imageUrls: [], enabled: true, sort: 20 },
];

/** A sort the user never set (missing, 0 or not a number) puts the item at the end. */
const UNSET_SORT = 99;

type Loose = Record<string, unknown>;

/** A text field; one of the wrong type is missing, which the editor holds as the empty text. */
const text = (value: unknown): string => readText(value) ?? '';

/** The value as a number unless it is missing, 0 or not a number. */
function givenNumber(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : null;
}

/** The document to edit from a load's reply: a draft with keys, else what is on line, else nothing. */
export function chooseDocument(state: { draft?: unknown; published?: unknown } | null | undefined): Loose {
  if (isRecord(state?.draft) && Object.keys(state.draft).length > 0) return state.draft;
  if (isRecord(state?.published)) return state.published;
  return {};
}

function normaliseQuickEntry(entry: Fields): QuickEntry {
  return {
    key: text(entry.key),
    label: text(entry.label),
    topText: text(entry.topText),
    imageUrl: text(entry.imageUrl),
    imageUrls: readTexts(entry.imageUrls),
    enabled: entry.enabled !== false,
    sort: givenNumber(entry.sort) ?? UNSET_SORT,
  };
}

function normaliseMoreAction(action: Fields): MoreAction {
  return {
    action: text(action.action),
    label: text(action.label),
    desc: text(action.desc),
    enabled: action.enabled !== false,
    sort: givenNumber(action.sort) ?? UNSET_SORT,
  };
}

/**
 * Reads a stored document into the editor, filling every gap with its default: a text of the
 * wrong type is missing, a list that is not a list is empty, and an item that is no object is
 * left out.
 */
export function normaliseDecoration(value: unknown): EditableDecoration {
  const doc = readRecord(value) ?? {};
  const textOrDefault = (field: DecorationText) => text(doc[field]) || TEXT_DEFAULTS[field];
  const banners = readList(doc.heroBanners, (b) => {
    const imageUrl = text(b.imageUrl);
    return imageUrl === '' ? undefined : { id: b.id, imageUrl, sort: b.sort };
  });
  const entries = readList(doc.quickEntries, normaliseQuickEntry);
  return {
    heroTitle: textOrDefault('heroTitle'),
    heroSubtitle: textOrDefault('heroSubtitle'),
    guideTitle: textOrDefault('guideTitle'),
    guideText: textOrDefault('guideText'),
    highlightsTitle: textOrDefault('highlightsTitle'),
    highlightsMoreText: textOrDefault('highlightsMoreText'),
    backdropImageUrl: text(doc.backdropImageUrl),
    peopleLayerImageUrl: text(doc.peopleLayerImageUrl),
    // An id the number cannot hold exactly would name another banner: it takes the position.
    heroBanners: banners.map((b, i) => ({
      id: readNumericId(b.id) || i + 1,
      imageUrl: b.imageUrl,
      sort: givenNumber(b.sort) ?? (i + 1) * 10,
    })),
    quickEntries: entries.length > 0 ? entries : defaultQuickEntries(),
    moreActions: readList(doc.moreActions, normaliseMoreAction),
    guestModeEnabled: Boolean(doc.guestModeEnabled),
    guestModeText: text(doc.guestModeText),
  };
}

/** The document to store, its fields in their fixed order. */
export function writeDecoration(doc: EditableDecoration): HomeDecorationConfig {
  return {
    heroTitle: doc.heroTitle,
    heroSubtitle: doc.heroSubtitle,
    guideTitle: doc.guideTitle,
    guideText: doc.guideText,
    highlightsTitle: doc.highlightsTitle,
    highlightsMoreText: doc.highlightsMoreText,
    backdropImageUrl: doc.backdropImageUrl,
    peopleLayerImageUrl: doc.peopleLayerImageUrl,
    heroImageUrl: doc.heroBanners[0]?.imageUrl ?? '',
    heroBanners: doc.heroBanners.map((b, i) => ({
      id: b.id || i + 1,
      imageUrl: b.imageUrl,
      sort: b.sort || (i + 1) * 10,
    })),
    quickEntries: doc.quickEntries.map((e) => ({
      key: e.key,
      label: e.label,
      topText: e.topText,
      imageUrl: e.imageUrl,
      imageUrls: [...e.imageUrls],
      enabled: e.enabled,
      sort: e.sort,
    })),
    moreActions: doc.moreActions.map((a) => ({
      action: a.action,
      label: a.label,
      desc: a.desc,
      enabled: a.enabled,
      sort: a.sort,
    })),
    guestModeEnabled: doc.guestModeEnabled,
    guestModeText: doc.guestModeText,
  };
}

/** The list with each item's sort set to its position (from 1) times 10. */
export function renumber<T extends { sort: number }>(items: readonly T[]): T[] {
  return items.map((item, i) => ({ ...item, sort: (i + 1) * 10 }));
}

/** Swaps the item with its neighbour above (-1) or below (+1), then renumbers; at either end the list stays as it is. */
export function moveItem<T extends { sort: number }>(items: readonly T[], index: number, step: -1 | 1): readonly T[] {
  const other = index + step;
  if (index < 0 || index >= items.length || other < 0 || other >= items.length) return items;
  const next = [...items];
  [next[index], next[other]] = [next[other], next[index]];
  return renumber(next);
}

export function removeBanner(banners: readonly HeroBanner[], index: number): HeroBanner[] {
  return renumber(banners.filter((_, i) => i !== index));
}

/** The other actions keep their sort values. */
export function removeMoreAction(actions: readonly MoreAction[], index: number): MoreAction[] {
  return actions.filter((_, i) => i !== index);
}

const largest = (values: number[]) => (values.length === 0 ? 0 : Math.max(...values));

export function addBanner(banners: readonly HeroBanner[], imageUrl: string): HeroBanner[] {
  const banner = {
    id: largest(banners.map((b) => b.id)) + 1,
    imageUrl,
    sort: largest(banners.map((b) => b.sort)) + 10,
  };
  return [...banners, banner];
}

export function addMoreAction(actions: readonly MoreAction[], nowMs: number): MoreAction[] {
  const action = {
    action: `action_${nowMs}`,
    label: '',
    desc: '',
    enabled: true,
    sort: largest(actions.map((a) => a.sort)) + 10,
  };
  return [...actions, action];
}

/** A typed sort: the number, or 0 when it is not one. The list's order does not change. */
export function sortFromInput(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function withQuickEntryImage(entry: QuickEntry, url: string): QuickEntry {
  return { ...entry, imageUrl: url, imageUrls: [url] };
}

/** The people layer must be a PNG: by its type, or by its name whatever the type says. */
export function isPngFile(file: { type?: string; name?: string }): boolean {
  return (file.type ?? '').toLowerCase().includes('png') || (file.name ?? '').toLowerCase().endsWith('.png');
}

/** The list with the item at index replaced by patch applied to it. */
export function updateAt<T>(items: readonly T[], index: number, patch: Partial<T>): T[] {
  return items.map((item, i) => (i === index ? { ...item, ...patch } : item));
}
