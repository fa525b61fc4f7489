// Endpoints of the home-page decoration editor, and its image uploads.
import { apiGet, apiPost, uploadImage, type UploadFile } from '@/api/client';
import { readId, readList, readNumber, readRecord, readText, type Fields } from '@/shared/read';
import type { HomeDecorationConfig } from './decoration';

export interface DecorationPublication {
  version: number | string;
  summary?: string;
  publishedAt?: string;
  operatorId?: string | number;
}

export interface HomeDecorationState {
  draft?: Fields;
  published?: Fields;
  publishedVersion?: number | string;
  publishedAt?: string;
  history: DecorationPublication[];
}

/** A version label: a number or a text, as the back end numbers its publications. */
const readVersion = (value: unknown): number | string | undefined => readNumber(value) ?? readText(value);

/**
 * The decoration state as it enters: documents that are no objects are missing, a history that
 * is not a list is empty, and a field of the wrong type is missing. The documents themselves are
 * read field by field when the editor takes one (`normaliseDecoration`).
 */
export function readHomeDecoration(answer: unknown): HomeDecorationState {
  const state = readRecord(answer) ?? {};
  return {
    draft: readRecord(state.draft),
    published: readRecord(state.published),
    publishedVersion: readVersion(state.publishedVersion),
    publishedAt: readText(state.publishedAt),
    history: readList(state.history, (p) => ({
      version: readVersion(p.version) ?? '',
      summary: readText(p.summary),
      publishedAt: readText(p.publishedAt),
      operatorId: readId(p.operatorId),
    })),
  };
}

export const fetchHomeDecoration = async () => readHomeDecoration(await apiGet('/api/v3/admin/home-decoration'));

export const saveHomeDecorationDraft = (config: HomeDecorationConfig) =>
  apiPost('/api/v3/admin/home-decoration/draft', { config });

export const publishHomeDecoration = (summary: string, config: HomeDecorationConfig) =>
  apiPost('/api/v3/admin/home-decoration/publish', { useDraft: true, summary, config });

/** Backdrop, people layer and banners. */
export const uploadDecorationImage = async (file: UploadFile) => (await uploadImage(file, 'home_decor')).url;

export const uploadQuickEntryImage = async (file: UploadFile) => (await uploadImage(file, 'home_quick_entry')).url;
