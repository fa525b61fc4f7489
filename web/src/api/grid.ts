// Service-grid endpoints.
import { apiGet, apiPost } from '@/api/client';
import { segment } from '@/api/path';

export function fetchMyGrids<T = unknown>(): Promise<T> {
  return apiGet<T>('/api/v3/grids/mine');
}

export function fetchPendingStations<T = unknown>(): Promise<T> {
  return apiGet<T>('/api/v3/grids/mine/pending-stations');
}

export function releaseGridReservations(): Promise<unknown> {
  return apiPost('/api/v3/grids/reservations/release');
}

export function fetchGridStations<T = unknown>(regionConfigId: string | number): Promise<T> {
  return apiGet<T>(`/api/v3/grids/${segment(regionConfigId)}/stations`);
}

export function fetchRevenueTrend<T = unknown>(stationId: string | number, period = 'month'): Promise<T> {
  return apiGet<T>('/api/v3/grid/revenue/summary', { stationId, period });
}
