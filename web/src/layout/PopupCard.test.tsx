import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';

const orders = vi.hoisted(() => ({
  getOrderDetail: vi.fn(),
  postOrderAccept: vi.fn(),
  getAssignableProviders: vi.fn(),
  assignOrderProvider: vi.fn(),
}));
// The answers pass through the endpoints' own readers, as they do in the app.
vi.mock('@/api/orders', async (original) => {
  const real = await original<typeof import('@/api/orders')>();
  return {
    ...orders,
    getOrderContacts: async (id: string) => real.readOrderContacts(await orders.getOrderDetail(id)),
    getAssignableProviders: async (id: string) => real.readAssignableProviders(await orders.getAssignableProviders(id)),
  };
});
// A scene that makes the route lookup throw stands for any failure inside a card.
vi.mock('@/services/notificationRoute', async (original) => {
  const real = await original<typeof import('@/services/notificationRoute')>();
  return {
    ...real,
    resolveNotificationRoute: (target: Parameters<typeof real.resolveNotificationRoute>[0]) => {
      if (target.sceneKey === 'explodes') throw new Error('card failure');
      return real.resolveNotificationRoute(target);
    },
  };
});

const { ApiError } = await import('@/api/client');
const { PopupCard, ageText } = await import('@/layout/PopupCard');
const { PopupHost } = await import('@/layout/PopupHost');
const { PopupOrdersContext } = await import('@/layout/popupOrders');
const { popupOrders } = await import('@/features/orders/popupOrders');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { usePopupStore } = await import('@/stores/usePopupStore');

const fetchPendingCount = vi.fn(() => Promise.resolve());
let path = '';
function Where() {
  path = useLocation().pathname;
  return null;
}

function show(fields: Record<string, unknown>) {
  const onDismiss = vi.fn();
  const item = { id: 'p1', createdAt: Date.now(), type: 'new_order', title: '新订单提醒', ...fields };
  render(
    <MemoryRouter initialEntries={['/start']}>
      <Routes>
        <Route path="*" element={<Where />} />
      </Routes>
      <PopupOrdersContext.Provider value={popupOrders}>
        <PopupCard item={item as never} onDismiss={onDismiss} />
      </PopupOrdersContext.Provider>
    </MemoryRouter>,
  );
  return onDismiss;
}

beforeEach(() => {
  for (const fn of Object.values(orders)) fn.mockReset();
  orders.getOrderDetail.mockResolvedValue({ buyerPhone: '13800000001', sellerPhone: '13800000002' });
  useOrderStore.setState({ fetchPendingCount });
  fetchPendingCount.mockClear();
  path = '';
});
afterEach(() => {
  cleanup();
  usePopupStore.getState().clear();
});

describe('age text', () => {
  it.each([
    [10, '刚刚'],
    [90, '1 分钟前'],
    [7200, '2 小时前'],
  ])('%i seconds reads %s', { timeout: 20_000 }, (seconds, text) => {
    expect(ageText(0, seconds * 1000)).toBe(text);
  });
});

describe('action rows', () => {
  it.each([
    ['a seller new order', { sceneKey: 'SELLER_NEW_ORDER', targetId: 5 }, ['接单', '稍后']],
    [
      'a station new order',
      { type: 'order_status', sceneKey: 'station_new_order', targetId: 5 },
      ['查看详情', '指派服务方', '联系服务方', '稍后'],
    ],
    [
      'another order card',
      { type: 'order_status', sceneKey: 'order_paid', targetId: 5 },
      ['查看详情', '联系服务方', '稍后'],
    ],
    ['a non-order alert', { type: 'system' }, []],
  ])('%s', { timeout: 20_000 }, (_name, fields, buttons) => {
    show(fields);
    expect(screen.queryAllByRole('button').map((b) => b.textContent?.replace(/\s/g, ''))).toEqual(buttons);
  });

  it('a click on a non-order alert opens its route and dismisses it', { timeout: 20_000 }, () => {
    const onDismiss = show({ type: 'chat', targetKind: 'conversation', targetId: 3 });
    fireEvent.click(screen.getByRole('article'));
    expect(onDismiss).toHaveBeenCalledWith('p1');
    expect(path).not.toBe('/start');
  });
});

describe('accept', () => {
  it('success accepts the target, refreshes the counters and dismisses', { timeout: 20_000 }, async () => {
    orders.postOrderAccept.mockResolvedValueOnce(null);
    const onDismiss = show({ sceneKey: 'seller_new_order', targetId: 'a/b' });
    fireEvent.click(screen.getByRole('button', { name: '接单' }));
    await waitFor(() => expect(onDismiss).toHaveBeenCalledWith('p1'));
    expect(orders.postOrderAccept).toHaveBeenCalledWith('a/b');
    expect(fetchPendingCount).toHaveBeenCalled();
    expect(path).toBe('/start');
  });

  it.each([
    ['an error text', new ApiError('订单已被接走', 409), '订单已被接走'],
    ['the fallback', 'x', '接单失败'],
  ])(
    'failure shows %s, keeps the card and the button usable again',
    { timeout: 20_000 },
    async (_name, failure, text) => {
      orders.postOrderAccept.mockRejectedValueOnce(failure);
      const onDismiss = show({ sceneKey: 'seller_new_order', targetId: 5 });
      fireEvent.click(screen.getByRole('button', { name: '接单' }));
      expect(await screen.findByText(text)).toBeInTheDocument();
      await waitFor(() => expect(screen.getByRole('button', { name: '接单' })).toBeEnabled());
      expect(onDismiss).not.toHaveBeenCalled();
    },
  );
});

describe('assign', () => {
  const providers = { providers: [{ userId: 11, displayName: '王师傅', businessType: '家政', phone: '139' }] };

  async function choose() {
    const onDismiss = show({ type: 'order_status', sceneKey: 'station_new_order', targetId: '42' });
    fireEvent.click(screen.getByRole('button', { name: '指派服务方' }));
    fireEvent.click(await screen.findByText(/王师傅/));
    expect(onDismiss).not.toHaveBeenCalled(); // clicks in the dialog stay there
    fireEvent.click(screen.getByRole('button', { name: '确认指派' }));
    return onDismiss;
  }

  it('success assigns the target id as given, closes the dialog and dismisses', { timeout: 20_000 }, async () => {
    orders.getAssignableProviders.mockResolvedValueOnce(providers);
    orders.assignOrderProvider.mockResolvedValueOnce(null);
    const onDismiss = await choose();
    await waitFor(() => expect(onDismiss).toHaveBeenCalledWith('p1'));
    expect(orders.getAssignableProviders).toHaveBeenCalledWith('42');
    expect(orders.assignOrderProvider).toHaveBeenCalledWith('42', 11);
    expect(fetchPendingCount).toHaveBeenCalled();
    expect(await screen.findByText('已指派服务方，请等待对方接单')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('button', { name: '确认指派' })).not.toBeInTheDocument());
  });

  it(
    'failure shows the fallback and keeps the dialog open with the choice; confirming again assigns',
    { timeout: 20_000 },
    async () => {
      orders.getAssignableProviders.mockResolvedValueOnce(providers);
      orders.assignOrderProvider.mockRejectedValueOnce('x').mockResolvedValueOnce(null);
      const onDismiss = await choose();
      expect(await screen.findByText('指派失败')).toBeInTheDocument();
      // The busy icon's leave animation never ends in this test DOM, so the name may keep its "loading".
      const confirm = () => screen.getByRole('button', { name: /确认指派/ });
      await waitFor(() => expect(confirm()).toBeEnabled());
      expect(screen.getByRole('radio', { checked: true })).toBeInTheDocument();
      expect(onDismiss).not.toHaveBeenCalled();
      expect(screen.getByRole('article')).toBeInTheDocument();

      fireEvent.click(confirm());
      await waitFor(() => expect(onDismiss).toHaveBeenCalledWith('p1'));
      expect(orders.assignOrderProvider).toHaveBeenCalledTimes(2);
      expect(orders.getAssignableProviders).toHaveBeenCalledTimes(1);
    },
  );

  it('a failed provider load reports it and the list reads empty', { timeout: 20_000 }, async () => {
    orders.getAssignableProviders.mockRejectedValueOnce(new Error('x'));
    show({ type: 'order_status', sceneKey: 'station_new_order', targetId: 42 });
    fireEvent.click(screen.getByRole('button', { name: '指派服务方' }));
    expect(await screen.findByText('加载服务方失败')).toBeInTheDocument();
    expect(screen.getByText('该站点暂无可用服务方')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '确认指派' })).toBeDisabled();
  });
});

describe('a card cannot throw on any field', () => {
  it.each([
    ['a title that is an object', { title: { text: 'x' }, content: '内容' }, ['内容']],
    ['a content that is a list', { title: '标题', content: ['a', 'b'] }, ['标题']],
    [
      'a scene key that is a number',
      { type: 'order_status', title: '更新', sceneKey: 7, targetId: 5 },
      ['订单更新', '查看详情'],
    ],
    [
      'a scene key that is an object',
      { type: 'order_status', title: '更新', sceneKey: { s: 1 }, targetId: 5 },
      ['订单更新'],
    ],
    [
      'a target id that is an object',
      { title: '订单', sceneKey: 'seller_new_order', targetId: { id: 5 } },
      ['订单', '接单'],
    ],
    ['a type that is not a text', { type: ['new_order'], title: '通知' }, ['通知']],
    [
      'a target id with a lone surrogate',
      { title: '订单', sceneKey: 'seller_new_order', targetId: '5\ud800' },
      ['订单'],
    ],
    ['no fields at all', { type: undefined, title: undefined }, ['通知']],
  ])('%s', { timeout: 20_000 }, async (_name, fields, texts) => {
    orders.getOrderDetail.mockResolvedValue({ buyerPhone: { n: 1 }, sellerPhone: ['x'] });
    const onDismiss = show(fields);
    for (const text of texts) expect(screen.getAllByText(text).length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('article'));
    expect(onDismiss).toHaveBeenCalledWith('p1');
    expect(path).toMatch(/^\//);
  });
});

describe('PopupHost', () => {
  it(
    'a card that fails leaves the queue; the pages around the host and the next card stay',
    { timeout: 20_000 },
    () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      render(
        <MemoryRouter>
          <Routes>
            <Route path="*" element={<p>工作台页面</p>} />
          </Routes>
          <PopupHost />
        </MemoryRouter>,
      );
      act(() => {
        usePopupStore.getState().push({ type: 'system', title: '坏卡片', sceneKey: 'explodes' });
        usePopupStore.getState().push({ type: 'system', title: '下一张' });
      });
      expect(screen.getByText('工作台页面')).toBeInTheDocument();
      expect(screen.getByText('下一张')).toBeInTheDocument();
      expect(usePopupStore.getState().items.map((i) => i.title)).toEqual(['下一张']);
      expect(console.error).toHaveBeenCalledWith(
        '[PopupHost] 弹窗渲染失败，已移除:',
        expect.any(Error),
        expect.anything(),
      );
    },
  );

  it('shows the oldest card and the next one after a dismiss', { timeout: 20_000 }, async () => {
    render(
      <MemoryRouter>
        <PopupHost />
      </MemoryRouter>,
    );
    expect(screen.queryByRole('article')).not.toBeInTheDocument();
    act(() => {
      usePopupStore.getState().push({ type: 'system', title: '第一条' });
      usePopupStore.getState().push({ type: 'system', title: '第二条' });
    });
    expect(screen.getByText('第一条')).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText('关闭'));
    expect(screen.getByText('第二条')).toBeInTheDocument();
  });
});

describe('phone copy', () => {
  it.each([
    ['a granted clipboard confirms', () => Promise.resolve(), '已复制'],
    ['a refused clipboard shows the number', () => Promise.reject(new Error('denied')), '13800000001'],
  ])('%s without opening the card', { timeout: 20_000 }, async (_name, writeText, text) => {
    const write = vi.fn(writeText);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: write }, configurable: true });
    const onDismiss = show({ sceneKey: 'seller_new_order', targetId: 5 });
    fireEvent.click(await screen.findByLabelText('复制买家电话'));
    expect(write).toHaveBeenCalledWith('13800000001');
    await waitFor(() => expect(document.querySelector('.ant-message')?.textContent).toContain(text));
    expect(onDismiss).not.toHaveBeenCalled();
    expect(path).toBe('/start');
  });
});
