import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { message } from 'antd';
import { backend } from '@/test/backend';
import { shownMessages } from '@/test/messages';

const { default: OrderDetailPage } = await import('./OrderDetailPage');
const { default: EntrustDetailPage } = await import('./EntrustDetailPage');

beforeEach(() => {});
afterEach(() => {
  message.destroy();
});

const PAGES = [
  { page: 'the order detail', path: '/orders', element: <OrderDetailPage />, notFound: '订单不存在' },
  { page: 'the entrust detail', path: '/entrust', element: <EntrustDetailPage />, notFound: '未找到该委托单' },
];
// Only a positive integer in its plain decimal form names an order; the route text of any
// other never reaches a request path, where "007" or "5/accept" could name another order.
const IDS = [
  'abc',
  '007',
  '0',
  '-1',
  '1.5',
  '1e3',
  'NaN',
  '+7',
  ' 7',
  '7%2Faccept',
  '7%2Fingredient-audits',
  '9007199254740993',
];
const cases = PAGES.flatMap((page) => IDS.map((id) => ({ ...page, id })));

describe('a route id that is not canonical', () => {
  it.each(cases)(
    '$page, $id: the not-found state, no toast, nothing asked',
    async ({ path, element, notFound, id }) => {
      render(
        <MemoryRouter initialEntries={[`${path}/${id}`]}>
          <Routes>
            <Route path={`${path}/:id`} element={element} />
          </Routes>
        </MemoryRouter>,
      );
      expect(await screen.findByText(notFound)).toBeInTheDocument();
      await act(() => new Promise((r) => setTimeout(r, 20)));
      expect(backend.requests).toEqual([]);
      expect(shownMessages()).toEqual([]);
    },
  );
});
