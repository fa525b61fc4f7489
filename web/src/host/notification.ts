// Notification permission. Only macOS asks for it, so this module is loaded
// on demand there: import('@/host/notification'), never a static import.
import { invoke } from '@/host/ipc';

export type PermissionState = 'granted' | 'denied' | 'default';

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('plugin:notification|is_permission_granted');
}

export function requestPermission(): Promise<PermissionState> {
  return invoke<PermissionState>('plugin:notification|request_permission');
}
