// Test helpers of the console pages (rendered with renderPage of @/test/pageRender): text
// queries for their tables and dialogs.
import { screen } from '@testing-library/react';

// Text queries: role queries over a page of tables are very slow in jsdom.
export const buttonOf = (container: HTMLElement, text: string) =>
  ([...container.querySelectorAll('button')].find((b) => b.textContent === text) ?? null) as HTMLButtonElement | null;

export const rowOf = (text: string) => screen.getByText(text, { selector: 'td, td *' }).closest('tr') as HTMLElement;

export const cellsOf = (row: HTMLElement) => [...row.querySelectorAll('td')].map((cell) => cell.textContent);

/** The open dialog (antd keeps closed ones in the document). */
export const dialog = () =>
  document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal') as HTMLElement | null;
