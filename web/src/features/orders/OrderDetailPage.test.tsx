import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { message } from 'antd';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import { backend, held, ok, refuse } from '@/test/backend';
import { openDialogs, shownMessages } from '@/test/messages';

const { default: OrderDetailPage } = await import('./OrderDetailPage');

let host: FakeHost;
let path = '';
function Where() {
  path = useLocation().pathname;
  return null;
}

const ORDER = {
  orderNo: 'QM202612151029',
  displayStatus: '待接单',
  permissions: { canAccept: true, canMerchantComplete: true, canCancel: true },
  offerType: 'service',
  paidAmount: 0,
  amount: 120,
  title: '家政保洁 2 小时',
  buyerName: '王先生',
  buyerPhone: '138 0000-0110',
  businessName: '东湖家政服务部',
  sellerPhone: '13800000001',
  createdAt: '2024-01-01 16:30:00',
  items: [
    { offerId: 1, title: '家政保洁', offerType: 'service', quantity: 1, unitPrice: 120, price: 120, imageUrl: null },
  ],
};

function show(id = '5', order: Record<string, unknown> = ORDER) {
  backend.on(`GET /api/v3/orders/${id}`, ok(order));
  render(
    <MemoryRouter initialEntries={['/orders', `/orders/${id}`]} initialIndex={1}>
      <Routes>
        <Route path="/orders/:id" element={<OrderDetailPage />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const dialog = () =>
  waitFor(() => {
    const [open] = openDialogs();
    expect(open).toBeDefined();
    return open;
  });
const dialogGone = () => waitFor(() => expect(openDialogs()).toEqual([]));
const messageShown = (text: string) => waitFor(() => expect(shownMessages()).toContain(text));

beforeEach(() => {
  host = installFakeHost();
  path = '';
});
afterEach(() => {
  host.close();
  message.destroy();
  expect(backend.unknown).toEqual([]);
});

describe('loading', () => {
  it('a failed load shows the toast and the not-found state', async () => {
    backend.on('GET /api/v3/orders/9', refuse(404, '订单不存在'));
    render(
      <MemoryRouter initialEntries={['/orders/9']}>
        <Routes>
          <Route path="/orders/:id" element={<OrderDetailPage />} />
        </Routes>
      </MemoryRouter>,
    );
    await messageShown('加载订单详情失败');
    expect(screen.getByText('订单不存在')).toBeInTheDocument();
  });
});

describe('what the order shows', () => {
  it('the amount falls back to the order amount; the seller to the business name; the parties and times', async () => {
    show();
    const card = await screen.findByTestId('order-detail');
    expect(within(card).getAllByText('¥120.00').length).toBeGreaterThan(0);
    expect(within(card).getByText('东湖家政服务部')).toBeInTheDocument();
    expect(within(card).getAllByText('服务项目').length).toBe(2); // the order's type and the item's
    expect(within(card).getByText('2024-01-02 00:30:00')).toBeInTheDocument();
    // Pay, accept and completion times are missing.
    expect(within(card).getAllByText('-').length).toBe(3);
    expect(within(card).queryByText('履约信息')).toBeNull();
    expect(within(card).getByText('无图')).toBeInTheDocument();
    expect(screen.getAllByRole('button').map((b) => b.textContent?.replace(/\s/g, ''))).toEqual([
      '返回列表',
      '接单',
      '完成订单',
      '取消订单',
      '复制',
      '拨打',
      '复制',
      '拨打',
    ]);
  });

  it.each([
    [
      'no permissions: no action buttons',
      { permissions: undefined },
      () => expect(screen.queryByRole('button', { name: /接单|完成订单|取消订单/ })).toBeNull(),
    ],
    [
      'no title nor offer name: "-" as the product name',
      { title: '', offerName: null },
      () => expect(screen.getByText('产品名称').closest('tr')).toHaveTextContent(/^产品名称-$/),
    ],
    [
      'another offer type unchanged, an empty one as 商品',
      { offerType: 'bundle', items: [{ offerId: 2, offerType: '' }] },
      () => {
        expect(screen.getByText('bundle')).toBeInTheDocument();
        expect(screen.getByText('商品')).toBeInTheDocument();
      },
    ],
    [
      'no buyer phone: "-" and only the seller phone buttons',
      { buyerPhone: undefined },
      () => expect(screen.getAllByRole('button', { name: /复制/ }).length).toBe(1),
    ],
    [
      'a fulfilment',
      { fulfillment: { deliveryMode: '送货上门' } },
      () => {
        expect(screen.getByText('送货上门')).toBeInTheDocument();
        expect(screen.getByText('履约状态').closest('tr')).toHaveTextContent('-');
      },
    ],
  ])('%s', async (_name, change, check) => {
    show('5', { ...ORDER, ...change });
    await screen.findByTestId('order-detail');
    check();
  });

  it('"返回列表" goes one step back in the history', async () => {
    show();
    fireEvent.click(await screen.findByRole('button', { name: /返回列表/ }));
    await waitFor(() => expect(path).toBe('/orders'));
  });
});

describe('actions', () => {
  const ACTIONS = [
    { button: '接单', ok: '确认接单', title: '确认接单', endpoint: 'accept', success: '接单成功' },
    { button: '完成订单', ok: '确认完成', title: '确认完成', endpoint: 'complete', success: '订单已完成' },
    { button: '取消订单', ok: '确认取消', title: '确认取消', endpoint: 'cancel', success: '订单已取消' },
  ];
  const OUTCOMES = [
    { outcome: 'success', answer: ok(true), shows: (success: string) => success, reloads: true },
    {
      outcome: 'refusal',
      answer: refuse(409, '订单状态不允许该操作'),
      shows: () => '订单状态不允许该操作',
      reloads: false,
    },
    { outcome: 'failure', answer: refuse(400), shows: () => '请求失败 (400)', reloads: false },
  ];
  const cases = ACTIONS.flatMap((action) =>
    OUTCOMES.map((o) => ({ ...action, ...o, name: `${action.endpoint} ${o.outcome}` })),
  );

  it.each(cases)(
    '$name: one request, its message, the dialog closes',
    async ({ button, ok: okText, title, endpoint, answer, shows, success, reloads }) => {
      show();
      backend.on(`POST /api/v3/orders/5/${endpoint}`, answer);
      fireEvent.click(await screen.findByRole('button', { name: new RegExp(button) }));
      const confirm = await dialog();
      expect(within(confirm).getByText(title, { selector: '.ant-modal-confirm-title' })).toBeInTheDocument();
      fireEvent.click(within(confirm).getByRole('button', { name: okText }));
      await messageShown(shows(success));
      await dialogGone();
      expect(backend.sent(`POST /api/v3/orders/5/${endpoint}`)).toHaveLength(1);
      await screen.findByTestId('order-detail');
      expect(backend.sent('GET /api/v3/orders/5')).toHaveLength(reloads ? 2 : 1);
    },
  );

  it('the accept dialog shows the order number and the amount that falls back to the order amount', async () => {
    show();
    fireEvent.click(await screen.findByRole('button', { name: /接单/ }));
    const confirm = await dialog();
    expect(confirm).toHaveTextContent('确认接单后，您将负责处理此订单。');
    expect(within(confirm).getByText('QM202612151029')).toBeInTheDocument();
    expect(within(confirm).getByText('¥120.00')).toBeInTheDocument();
    expect(confirm).not.toHaveTextContent('undefined');
  });

  it('an order without any amount shows ¥0.00 in the accept dialog, never "undefined"', async () => {
    show('5', { ...ORDER, orderNo: undefined, paidAmount: undefined, amount: undefined });
    fireEvent.click(await screen.findByRole('button', { name: /接单/ }));
    const confirm = await dialog();
    expect(within(confirm).getByText('¥0.00')).toBeInTheDocument();
    expect(confirm).not.toHaveTextContent('undefined');
  });

  it('a double click on OK sends one request; the dialog waits for it and the buttons spin', async () => {
    show();
    const answer = held();
    backend.on('POST /api/v3/orders/5/accept', () => answer.promise);
    fireEvent.click(await screen.findByRole('button', { name: /接单/ }));
    const okButton = within(await dialog()).getByRole('button', { name: '确认接单' });
    fireEvent.click(okButton);
    fireEvent.click(okButton);
    await waitFor(() => expect(backend.sent('POST /api/v3/orders/5/accept')).toHaveLength(1));
    // The dialog waits for the call.
    expect(openDialogs()).toHaveLength(1);
    expect(okButton).toHaveClass('ant-btn-loading');
    const page = screen.getByTestId('order-detail');
    await waitFor(() => expect(within(page).getByRole('button', { name: /取消订单/ })).toHaveClass('ant-btn-loading'));
    answer.release(ok(true));
    await messageShown('接单成功');
    await dialogGone();
    expect(backend.sent('POST /api/v3/orders/5/accept')).toHaveLength(1);
  });

  it('the cancel dialog goes back without a request', async () => {
    show();
    fireEvent.click(await screen.findByRole('button', { name: /取消订单/ }));
    fireEvent.click(within(await dialog()).getByRole('button', { name: '返回' }));
    await dialogGone();
    expect(backend.requests.filter((r) => r.method === 'POST')).toEqual([]);
  });
});

describe('phone numbers', () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    host.on('open_url', () => ({ value: null }));
  });

  it('copy writes the number and says so; a refused write shows nothing', async () => {
    show();
    const [buyerCopy, sellerCopy] = await screen.findAllByRole('button', { name: /复制/ });
    fireEvent.click(buyerCopy);
    await messageShown('已复制买家电话');
    expect(writeText).toHaveBeenCalledWith('138 0000-0110');
    writeText.mockImplementationOnce(() => Promise.reject(new Error('denied')));
    fireEvent.click(sellerCopy);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(shownMessages()).not.toContain('已复制卖家电话');
  });

  it.each([
    ['138 0000-0110', ['tel:138 0000-0110']],
    ['+86 (27) 8888-0000 转 2', ['tel:+86 (27) 8888-0000;ext=2']],
    ['400-800-1234,,5', ['tel:400-800-1234,,5']],
    ['13800000001";calc', ['tel:13800000001']],
    ['无', []],
  ])('calling %j sends %j', async (phone, urls) => {
    show('5', { ...ORDER, buyerPhone: phone });
    fireEvent.click((await screen.findAllByRole('button', { name: /拨打/ }))[0]);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(host.requests.filter((r) => r.cmd === 'open_url').map((r) => r.args.url)).toEqual(urls);
  });

  it('a refused call is ignored', async () => {
    host.on('open_url', () => ({ error: '仅允许 https:// 和 tel: 协议的 URL' }));
    show();
    fireEvent.click((await screen.findAllByRole('button', { name: /拨打/ }))[0]);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(host.requests.map((r) => r.cmd)).toEqual(['open_url']);
    expect(screen.getByTestId('order-detail')).toBeInTheDocument();
  });
});
