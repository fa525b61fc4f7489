// The permission to show toasts: asked of the system on a Mac, the system's settings elsewhere.
import { openNotificationSettings } from '@/host/commands';
import { isMacPlatform } from '@/host/platform';
import { answered } from '@/services/notification/hostCall';

let permissionAsked = false;
let permissionGranted = true;

/** Forgets what was asked; for tests. */
export function resetPermission(): void {
  permissionAsked = false;
  permissionGranted = true;
}

/** Whether toasts may show; until the user is asked, they may. */
export function toastsPermitted(): boolean {
  if (!permissionAsked) {
    permissionAsked = true;
    permissionGranted = true;
  }
  return permissionGranted;
}

export async function getNotificationPermission(): Promise<'granted' | 'denied' | 'unknown'> {
  if (!isMacPlatform()) return 'granted';
  try {
    const { isPermissionGranted } = await import('@/host/notification');
    return (await answered(isPermissionGranted(), 'plugin:notification|is_permission_granted')) ? 'granted' : 'denied';
  } catch {
    return 'unknown';
  }
}

export async function requestNotificationPermission(): Promise<'granted' | 'denied' | 'error'> {
  try {
    if (isMacPlatform()) {
      const { requestPermission } = await import('@/host/notification');
      const granted = (await requestPermission()) === 'granted';
      permissionGranted = granted;
      permissionAsked = true;
      return granted ? 'granted' : 'denied';
    }
    try {
      await answered(openNotificationSettings(), 'open_notification_settings');
    } catch (error) {
      console.warn('[notification] 打开系统设置失败:', error);
      // Nothing was opened, so the caller must not report the settings as open.
      return 'error';
    }
    permissionGranted = true;
    permissionAsked = true;
    return 'granted';
  } catch (error) {
    console.warn('[notification] 重新请求权限失败:', error);
    return 'error';
  }
}
