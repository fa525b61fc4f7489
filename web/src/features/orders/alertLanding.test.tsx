import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { message } from 'antd';
import { backend, ok } from '@/test/backend';

const { PopupCard } = await import('@/layout/PopupCard');
const { PopupOrdersContext } = await import('@/layout/popupOrders');
const { popupOrders } = await import('./popupOrders');
const { default: OrderDetailPage } = await import('./OrderDetailPage');
const { default: EntrustDetailPage } = await import('./EntrustDetailPage');

beforeEach(() => {
  backend.on(
    'GET /api/v3/orders/1029',
    ok({ orderNo: 'QM1029', title: '家政保洁 2 小时', displayStatus: '待接单', buyerPhone: '13800000199' }),
  );
  // The card of an entrust alert also asks for the phones under the same id.
  backend.on('GET /api/v3/orders/7009', ok({}));
  backend.on('GET /api/v3/entrust-orders/7009', ok({ orderNo: 'WT7009', title: '进口燕麦片', status: 'paid' }));
  backend.on('GET /api/v3/entrust-orders/7009/ingredient-audits', ok({ items: [] }));
});
afterEach(() => {
  message.destroy();
  expect(backend.unknown).toEqual([]);
});

describe("a pop-up card's view action", () => {
  it.each([
    ['an order alert', { targetKind: 'order', targetId: 1029 }, 'order-detail', '家政保洁 2 小时'],
    ['an entrust alert', { targetKind: 'entrust', targetId: 7009 }, 'entrust-detail', '进口燕麦片'],
  ])('%s lands on its detail page with the order shown', async (_name, target, page, title) => {
    const item = {
      id: 'p1',
      createdAt: Date.now(),
      type: 'order_status',
      sceneKey: 'order_paid',
      title: '订单更新',
      ...target,
    };
    const onDismiss = vi.fn();
    render(
      <PopupOrdersContext.Provider value={popupOrders}>
        <MemoryRouter initialEntries={['/']}>
          <Routes>
            <Route path="/" element={<PopupCard item={item as never} onDismiss={onDismiss} />} />
            <Route path="/orders/:id" element={<OrderDetailPage />} />
            <Route path="/entrust/:id" element={<EntrustDetailPage />} />
          </Routes>
        </MemoryRouter>
      </PopupOrdersContext.Provider>,
    );
    fireEvent.click(screen.getByRole('button', { name: '查看详情' }));
    expect(within(await screen.findByTestId(page)).getAllByText(title).length).toBeGreaterThan(0);
    expect(onDismiss).toHaveBeenCalledWith('p1');
  });
});
