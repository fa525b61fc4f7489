// Endpoints of the settings area: the operator's own profile.
import { apiGet, apiPost } from '@/api/client';
import { isRecord } from '@/shared/records';

/** The profile as the form shows it: each field a text, empty when missing or of another type. */
export interface ProfileForm {
  nickname: string;
  avatarUrl: string;
  buildingNo: string;
  unitNo: string;
  phone: string;
  communityName: string;
}

/** A text as written; a number as its digits; anything else empty. */
const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

/** The profile, whether it comes bare or under `data`; an answer that is no record holds nothing. */
export function readProfile(answer: unknown): ProfileForm {
  const profile = isRecord(answer) && isRecord(answer.data) ? answer.data : isRecord(answer) ? answer : {};
  const community = isRecord(profile.currentCommunity) ? profile.currentCommunity : {};
  return {
    nickname: text(profile.nickname),
    avatarUrl: text(profile.avatarUrl) || text(profile.avatar),
    buildingNo: text(profile.buildingNo),
    unitNo: text(profile.unitNo),
    phone: text(profile.phone),
    communityName: text(community.name),
  };
}

export async function getProfile(): Promise<ProfileForm> {
  return readProfile(await apiGet('/api/v3/profile'));
}

export function saveProfile(fields: Record<string, unknown>): Promise<unknown> {
  return apiPost('/api/v3/profile', fields);
}
