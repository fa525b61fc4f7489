// Endpoints of the content settings: recommend tags, the legal and help-centre
// documents, the entry configuration and the contact details.
import { apiGet, apiPost } from '@/api/client';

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

export const CONTACT_FIELDS = ['servicePhone', 'serviceWechat', 'serviceImageUrl', 'emergencyPhone', 'serviceHours', 'note'] as const;
export type ContactField = (typeof CONTACT_FIELDS)[number];
export type ContactConfig = Partial<Record<ContactField, string>>;
export type ContactConfigReply = ContactConfig & { canEdit?: boolean };

/** A JSON document of the back end's own keys. */
export type JsonDocument = Record<string, unknown>;

const items = async <T,>(path: string) => (await apiGet<{ items?: T[] }>(path)).items ?? [];

export const fetchRecommendTags = () => items<RecommendTag>('/api/v3/admin/recommend-tags');
export const createRecommendTag = (tag: NewRecommendTag) => apiPost('/api/v3/admin/recommend-tags', tag);

export const fetchLegalConfig = () => apiGet<JsonDocument>('/api/v3/admin/legal-config');
export const saveLegalConfig = (config: JsonDocument) => apiPost('/api/v3/admin/legal-config', config);

export const fetchHelpCenterConfig = () => apiGet<JsonDocument>('/api/v3/admin/help-center-config');
export const saveHelpCenterConfig = (config: JsonDocument) => apiPost('/api/v3/admin/help-center-config', config);

export const fetchEntryConfig = () => items<EntryConfigItem>('/api/v3/admin/entry-config');

export const fetchContactConfig = () => apiGet<ContactConfigReply>('/api/v3/admin/contact-config');
export const saveContactConfig = (config: ContactConfig) => apiPost('/api/v3/admin/contact-config', config);

