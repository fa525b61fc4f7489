// Endpoints of the content settings: recommend tags, the legal and help-centre
// documents, the entry configuration and the contact details.
import { apiGet, apiPost } from '@/api/client';
import {
  readAmount,
  readFlag,
  readList,
  readNumericId,
  readNumber,
  readRecord,
  readText,
  type Fields,
} from '@/shared/read';

export type TagTargetType = 'goods' | 'service' | 'station';
export type TagStatus = 'active' | 'inactive';

export interface RecommendTag {
  id: number;
  name: string;
  targetType: TagTargetType | string;
  scope?: string;
  imageUrl?: string;
  status: TagStatus | string;
  sort: number;
}

export interface NewRecommendTag {
  name: string;
  targetType: TagTargetType;
  imageUrl?: string;
  status: TagStatus;
  sort: number;
}

export interface EntryConfigItem {
  id: number;
  entryKey?: string;
  displayName?: string;
  scope?: string;
  regionId?: number;
  sort?: number;
  imageUrl?: string;
  topText?: string;
}

export const CONTACT_FIELDS = [
  'servicePhone',
  'serviceWechat',
  'serviceImageUrl',
  'emergencyPhone',
  'serviceHours',
  'note',
] as const;
export type ContactField = (typeof CONTACT_FIELDS)[number];
/** A value as the back end keeps it; a number comes back as it came. */
export type ContactConfig = Partial<Record<ContactField, string | number>>;
export type ContactConfigReply = ContactConfig & { canEdit?: boolean };

/** A JSON document of the back end's own keys. */
export type JsonDocument = Record<string, unknown>;

/** The document; an answer that is no object holds no keys. */
export const readJsonDocument = (answer: unknown): JsonDocument => readRecord(answer) ?? {};

/** The contact details: a value that is neither a text nor a number is missing, and so is a `canEdit` that is no flag. */
export function readContactConfig(answer: unknown): ContactConfigReply {
  const r = readRecord(answer) ?? {};
  const reply: ContactConfigReply = { canEdit: readFlag(r.canEdit) };
  for (const field of CONTACT_FIELDS) reply[field] = readAmount(r[field]);
  return reply;
}

// The lists as they enter: a row is keyed by its id, so one without a numeric id is left out; a
// field of the wrong type is missing.

export function readRecommendTags(answer: unknown): RecommendTag[] {
  return readList(readRecord(answer)?.items, (t: Fields) => {
    const id = readNumericId(t.id);
    if (id === undefined) return undefined;
    return {
      id,
      name: readText(t.name) ?? '',
      targetType: readText(t.targetType) ?? '',
      scope: readText(t.scope),
      imageUrl: readText(t.imageUrl),
      status: readText(t.status) ?? '',
      sort: readNumber(t.sort) ?? 0,
    };
  });
}

export function readEntryConfig(answer: unknown): EntryConfigItem[] {
  return readList(readRecord(answer)?.items, (e: Fields) => {
    const id = readNumericId(e.id);
    if (id === undefined) return undefined;
    return {
      id,
      entryKey: readText(e.entryKey),
      displayName: readText(e.displayName),
      scope: readText(e.scope),
      regionId: readNumber(e.regionId),
      sort: readNumber(e.sort),
      imageUrl: readText(e.imageUrl),
      topText: readText(e.topText),
    };
  });
}

export const fetchRecommendTags = async () => readRecommendTags(await apiGet('/api/v3/admin/recommend-tags'));
export const createRecommendTag = (tag: NewRecommendTag) => apiPost('/api/v3/admin/recommend-tags', tag);

export const fetchLegalConfig = async () => readJsonDocument(await apiGet('/api/v3/admin/legal-config'));
export const saveLegalConfig = (config: JsonDocument) => apiPost('/api/v3/admin/legal-config', config);

export const fetchHelpCenterConfig = async () => readJsonDocument(await apiGet('/api/v3/admin/help-center-config'));
export const saveHelpCenterConfig = (config: JsonDocument) => apiPost('/api/v3/admin/help-center-config', config);

export const fetchEntryConfig = async () => readEntryConfig(await apiGet('/api/v3/admin/entry-config'));

export const fetchContactConfig = async () => readContactConfig(await apiGet('/api/v3/admin/contact-config'));
export const saveContactConfig = (config: ContactConfig) => apiPost('/api/v3/admin/contact-config', config);
