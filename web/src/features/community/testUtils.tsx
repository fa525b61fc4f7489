// Test helpers of the console pages, on top of the workbench's page helper: a page inside a
// router, and text queries for its tables and dialogs.
import type { ReactElement } from 'react';
import { configure, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { ConfigProvider } from 'antd';
import { renderPage as renderInLocale } from '@/test/pageRender';

// Tables and dialogs are slow to paint in jsdom on a loaded machine.
configure({ asyncUtilTimeout: 15_000 });

// The static message holder renders outside the page's providers: without motion there
// too, so a destroyed message leaves the document at once.
ConfigProvider.config({
  holderRender: (children) => <ConfigProvider theme={{ token: { motion: false } }}>{children}</ConfigProvider>,
});

export function renderPage(page: ReactElement) {
  return renderInLocale(<MemoryRouter>{page}</MemoryRouter>);
}

// Text queries: role queries over a page of tables are very slow in jsdom.
export const buttonOf = (container: HTMLElement, text: string) =>
  ([...container.querySelectorAll('button')].find((b) => b.textContent === text) ?? null) as HTMLButtonElement | null;

export const rowOf = (text: string) => screen.getByText(text, { selector: 'td, td *' }).closest('tr') as HTMLElement;

export const cellsOf = (row: HTMLElement) => [...row.querySelectorAll('td')].map((cell) => cell.textContent);

/** The open dialog (antd keeps closed ones in the document). */
export const dialog = () => document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal') as HTMLElement | null;
