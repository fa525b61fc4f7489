// Endpoints of the home-page decoration editor, and its image uploads.
import { apiGet, apiPost, uploadImage, type UploadFile } from '@/api/client';
import type { HomeDecorationConfig } from './decoration';

export interface DecorationPublication {
  version: number | string;
  summary?: string;
  publishedAt?: string;
  operatorId?: string | number;
}

export interface HomeDecorationState {
  draft?: unknown;
  published?: unknown;
  publishedVersion?: number | string;
  publishedAt?: string;
  history?: DecorationPublication[];
}

export const fetchHomeDecoration = () => apiGet<HomeDecorationState>('/api/v3/admin/home-decoration');

export const saveHomeDecorationDraft = (config: HomeDecorationConfig) =>
  apiPost('/api/v3/admin/home-decoration/draft', { config });

export const publishHomeDecoration = (summary: string, config: HomeDecorationConfig) =>
  apiPost<unknown>('/api/v3/admin/home-decoration/publish', { useDraft: true, summary, config });

/** Backdrop, people layer and banners. */
export const uploadDecorationImage = async (file: UploadFile) => (await uploadImage(file, 'home_decor')).url;

export const uploadQuickEntryImage = async (file: UploadFile) => (await uploadImage(file, 'home_quick_entry')).url;

