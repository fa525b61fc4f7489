// Copying and calling a phone number shown on a page.
import { message } from 'antd';
import { openUrl } from '@/host/commands';
import { telUrl } from '@/shared/phone';

/** Writes the number to the clipboard; a refused write shows nothing. */
export function copyPhone(phone: string, copiedText: string): void {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (clipboard === undefined) return;
  clipboard.writeText(phone).then(
    () => void message.success(copiedText),
    () => {},
  );
}

/** Hands the number to the system's phone handler; nothing dialable, nothing sent. */
export function callPhone(phone: string): void {
  const url = telUrl(phone);
  if (url === null) return;
  openUrl(url).catch(() => {});
}
