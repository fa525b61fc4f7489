// Region endpoints.
import { apiGet, apiPut } from '@/api/client';
import { segment } from '@/api/path';

export function fetchRegionIncome<T = unknown>(regionId: string | number): Promise<T> {
  return apiGet<T>(`/api/v3/region/${segment(regionId)}/income`);
}

export function renameRegion(regionId: string | number, displayName: string): Promise<unknown> {
  return apiPut(`/api/v3/region/${segment(regionId)}/rename`, { DisplayName: displayName });
}
