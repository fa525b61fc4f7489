// Whether a toast shows now: not under do-not-disturb, not for an account that ended while
// the host was asked, and only with the permission.
import { getDnd } from '@/host/commands';
import { alertAccount } from '@/services/notification/account';
import { answered } from '@/services/notification/hostCall';
import { toastsPermitted } from '@/services/notification/permission';

export async function shouldShowToast(): Promise<boolean> {
  const epoch = alertAccount();
  let dnd = false;
  try {
    dnd = (await answered(getDnd(), 'get_dnd')) === true;
  } catch {
    // A failed query counts as do-not-disturb off.
  }
  if (dnd) {
    console.log('[notification] 免打扰模式，通知已静音');
    return false;
  }
  if (epoch !== alertAccount()) return false;
  return toastsPermitted();
}
