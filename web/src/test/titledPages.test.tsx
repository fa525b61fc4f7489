import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import * as pages from '@/test/titledPages';

describe('placeholder pages', () => {
  it('each page has a title of its own', () => {
    render(
      <MemoryRouter>
        {Object.entries(pages).map(([name, Page]) => (
          <Page key={name} />
        ))}
      </MemoryRouter>,
    );
    const titles = screen.getAllByTestId('page-title').map((title) => (title.textContent ?? '').replace(/ #.*$/, ''));
    expect(titles).toHaveLength(Object.keys(pages).length);
    expect(titles.every((title) => title.trim() !== '')).toBe(true);
    expect(new Set(titles).size).toBe(titles.length);
  });

  it.each([
    ['/orders/:id', '/orders/42', pages.OrderDetailPage, '订单详情 #42'],
    ['/chat/:conversationId', '/chat/c-9', pages.ChatConversationPage, '会话 #c-9'],
  ])('shows the route parameter of %s', (pattern, url, Page, title) => {
    render(
      <MemoryRouter initialEntries={[url]}>
        <Routes>
          <Route path={pattern} element={<Page />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByTestId('page-title')).toHaveTextContent(title);
  });
});
