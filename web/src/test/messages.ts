// The component library's in-page messages outlive a test in jsdom: a closed one keeps
// its leaving state forever. These helpers look only at messages still showing.
import { waitFor } from '@testing-library/react';

function showing(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>('.ant-message-notice')).filter(
    (notice) => !notice.className.includes('-leave'),
  );
}

/** The texts of the messages now showing, oldest first. */
export function shownMessages(): string[] {
  return showing().map((notice) => notice.textContent ?? '');
}

/** Waits until a message with exactly this text is showing. */
export async function findMessage(text: string): Promise<void> {
  await waitFor(() => {
    if (!shownMessages().includes(text)) {
      throw new Error(`no message "${text}"; showing: ${JSON.stringify(shownMessages())}`);
    }
  });
}

/** The confirmation dialogs now open (a closed one stays in the document, leaving). */
export const openDialogs = (): HTMLElement[] =>
  [...document.querySelectorAll<HTMLElement>('.ant-modal[role="dialog"]')].filter(
    (node) => !node.className.includes('-leave'),
  );
