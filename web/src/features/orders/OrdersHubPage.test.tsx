import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { message } from 'antd';
import { backend, held, ok, refuse, type Outcome } from '@/test/backend';
import { openDialogs, shownMessages } from '@/test/messages';

const { default: OrdersHubPage } = await import('./OrdersHubPage');

let path = '';
function Where() {
  path = useLocation().pathname;
  return null;
}

const ENTRUST = [
  {
    id: 7011,
    orderNo: 'WT1',
    title: '婴儿奶粉 2 罐',
    status: 'paid',
    buyerName: '周女士',
    totalEstimatedProduct: 90,
    totalEstimatedService: 10,
    totalPaid: 100,
    createdAt: '2024-01-01 16:30:00',
  },
  { id: 7010, orderId: 1008, orderNo: 'WT2', title: '', status: 'purchased', totalPaid: 30 },
  { id: 7003, orderNo: 'WT3', title: '有机蔬菜周套餐', status: 'completed' },
];

/** The entrust list answers by its status query; the two counters by theirs. */
function entrustRoutes(rows = ENTRUST, counts = { paid: 3, purchased: 2 }) {
  backend.on('GET /api/v3/entrust-orders/manage', ({ query }) => {
    if (query.pageSize === '1') return ok({ items: [], total: counts[query.status as 'paid' | 'purchased'] });
    const filtered = query.status === undefined ? rows : rows.filter((r) => r.status === query.status);
    return ok({ items: filtered, total: query.status === undefined ? 45 : filtered.length, page: Number(query.page) });
  });
}

function show(station: Outcome = ok({ station: { id: 'st-001', name: '东湖一号站', verificationFeeAmount: 2.5 } })) {
  backend.on('GET /api/v3/station/my', station);
  render(
    <MemoryRouter initialEntries={['/orders']}>
      <Routes>
        <Route path="/orders" element={<OrdersHubPage />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const messageShown = (text: string) => waitFor(() => expect(shownMessages()).toContain(text));
const statistic = (title: string) =>
  screen.getByText(title, { selector: '.ant-statistic-title' }).closest('.ant-statistic') as HTMLElement;
const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

async function chooseStatus(label: string, option: string) {
  fireEvent.mouseDown(screen.getByRole('combobox', { name: label }));
  const options = await screen.findAllByText(option, { selector: '.ant-select-item-option-content' });
  fireEvent.click(options[options.length - 1]);
}

async function openTab(label: string) {
  fireEvent.click(screen.getByRole('tab', { name: new RegExp(label) }));
}

beforeEach(() => {
  path = '';
});
afterEach(() => {
  message.destroy();
  expect(backend.unknown).toEqual([]);
});

describe('the hub', () => {
  it('opens on the entrust tab; "采购清单" opens the purchase list and leaves the tab as it was', async () => {
    entrustRoutes();
    show();
    expect(screen.getByText('待办处理')).toBeInTheDocument();
    expect(screen.getByText('扫码核销 · 委托单管理 · 家政服务 · 闲物核验')).toBeInTheDocument();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      '代买委托',
      '采购清单',
      '家政服务订单',
      '闲物核验',
    ]);
    await screen.findAllByTestId('hub-row');
    await openTab('采购清单');
    expect(path).toBe('/purchase-list');
  });

  it('a tab keeps its filter and data when the user comes back to it; each tab looks the station up once', async () => {
    entrustRoutes();
    backend.on('GET /api/v3/station/orders', ok({ items: [{ id: 1029, title: '家政保洁 2 小时' }], total: 1 }));
    backend.on('GET /api/v3/station/overview', ok({ servicePendingCount: 1 }));
    show();
    await screen.findAllByTestId('hub-row');
    await chooseStatus('委托单状态', '待取货');
    await waitFor(() => expect(screen.getAllByTestId('hub-row')).toHaveLength(1));
    await openTab('家政服务订单');
    await screen.findByText('家政保洁 2 小时');
    await openTab('代买委托');
    await settle();
    const active = within(document.querySelector('.ant-tabs-content-active') as HTMLElement);
    expect(active.getAllByTestId('hub-row')).toHaveLength(1);
    expect(active.getByTitle('待取货')).toBeInTheDocument();
    expect(backend.sent('GET /api/v3/entrust-orders/manage')).toHaveLength(4);
    expect(backend.sent('GET /api/v3/station/my')).toHaveLength(2);
  });

  it.each([
    ['a failed lookup: its toast, and the skeleton stays', refuse(400, 'x'), ['获取站点信息失败']],
    ['a station without an id: the skeleton stays, no toast', ok({ station: { name: '无名站' } }), []],
    ['no station at all', ok({ station: null }), []],
  ])('%s', async (_name, answer, messages) => {
    show(answer);
    await waitFor(() => expect(backend.sent('GET /api/v3/station/my')).toHaveLength(1));
    await settle();
    expect(shownMessages()).toEqual(messages);
    expect(screen.queryByText('待采购')).toBeNull();
    expect(document.querySelector('.ant-skeleton')).not.toBeNull();
    expect(backend.requests).toHaveLength(1);
  });
});

describe('entrust orders', () => {
  it('loads page 1 with the station and the two counters; shows the rows with their amounts and actions', async () => {
    entrustRoutes();
    show();
    const rows = await screen.findAllByTestId('hub-row');
    expect(backend.sent('GET /api/v3/entrust-orders/manage').map((r) => r.query)).toEqual([
      { stationId: 'st-001', page: '1', pageSize: '20' },
      { stationId: 'st-001', page: '1', pageSize: '1', status: 'paid' },
      { stationId: 'st-001', page: '1', pageSize: '1', status: 'purchased' },
    ]);
    expect(statistic('待采购')).toHaveTextContent('3');
    expect(statistic('待取货')).toHaveTextContent('2');
    expect(statistic('委托单总数')).toHaveTextContent('45');
    expect(screen.getByText('共 45 条')).toBeInTheDocument();

    const [paid, purchased, completed] = rows.map((r) => within(r));
    expect(paid.getByText('待采购')).toHaveClass('ant-tag-orange');
    for (const text of ['周女士', '商品预估 ¥90.00', '服务费 ¥10.00', '实付 ¥100.00', '2024-01-02 00:30:00', 'WT1']) {
      expect(paid.getByText(text)).toBeInTheDocument();
    }
    expect(paid.getByRole('button', { name: /去采购/ })).toBeInTheDocument();
    // No title: the order number; missing amounts count as 0.
    expect(purchased.getAllByText('WT2')).toHaveLength(2);
    expect(purchased.getByText('商品预估 ¥0.00')).toBeInTheDocument();
    expect(purchased.getByRole('button', { name: /去核销/ })).toBeInTheDocument();
    expect(completed.queryByRole('button')).toBeNull();
  });

  it.each([
    ['a row without an order id opens its own id', 0, null, '/entrust/7011'],
    ['a row with an order id opens that one', 1, null, '/entrust/1008'],
    ['a completed row has no button but opens', 2, null, '/entrust/7003'],
    ['"去采购" opens the detail', 0, /去采购/, '/entrust/7011'],
    ['"去核销" opens the detail', 1, /去核销/, '/entrust/1008'],
  ])('%s', async (_name, index, button, target) => {
    entrustRoutes();
    show();
    const row = (await screen.findAllByTestId('hub-row'))[index];
    fireEvent.click(
      button === null ? within(row).getAllByText(/WT/)[0] : within(row).getByRole('button', { name: button }),
    );
    expect(path).toBe(target);
  });

  it('a filter shows the filtered total and keeps the counters; "全部状态" refreshes them', async () => {
    let counts = { paid: 3, purchased: 2 };
    backend.on('GET /api/v3/entrust-orders/manage', ({ query }) => {
      if (query.pageSize === '1') return ok({ total: counts[query.status as 'paid' | 'purchased'] });
      return ok({
        items: ENTRUST.filter((r) => query.status === undefined || r.status === query.status),
        total: query.status === undefined ? 45 : 1,
      });
    });
    show();
    await screen.findAllByTestId('hub-row');
    counts = { paid: 9, purchased: 8 };
    await chooseStatus('委托单状态', '已完成');
    await waitFor(() => expect(statistic('委托单总数')).toHaveTextContent('1'));
    expect(backend.sent('GET /api/v3/entrust-orders/manage').at(-1)?.query).toEqual({
      stationId: 'st-001',
      page: '1',
      pageSize: '20',
      status: 'completed',
    });
    expect(backend.sent('GET /api/v3/entrust-orders/manage')).toHaveLength(4);
    expect(statistic('待采购')).toHaveTextContent('3');

    await chooseStatus('委托单状态', '全部状态');
    await waitFor(() => expect(statistic('待采购')).toHaveTextContent('9'));
    expect(statistic('待取货')).toHaveTextContent('8');
    expect(statistic('委托单总数')).toHaveTextContent('45');
  });

  it('a page change asks for that page with the filter', async () => {
    entrustRoutes();
    show();
    await screen.findAllByTestId('hub-row');
    fireEvent.click(screen.getByRole('button', { name: 'Page 3' }));
    await waitFor(() => expect(backend.sent('GET /api/v3/entrust-orders/manage').at(-3)?.query.page).toBe('3'));
    await waitFor(() => expect(document.querySelector('.ant-pagination-item-active')).toHaveTextContent('3'));
  });

  it('a failed counter fails the load: its toast, and what was shown stays', async () => {
    entrustRoutes();
    show();
    await screen.findAllByTestId('hub-row');
    backend.on('GET /api/v3/entrust-orders/manage', ({ query }) =>
      query.pageSize === '1' ? refuse(400) : ok({ items: [], total: 0 }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Page 2' }));
    await messageShown('加载委托单失败');
    expect(await screen.findAllByTestId('hub-row')).toHaveLength(3);
    expect(statistic('委托单总数')).toHaveTextContent('45');
  });

  it('an empty list reads "暂无委托单"', async () => {
    entrustRoutes([]);
    show();
    expect(await screen.findByText('暂无委托单')).toBeInTheDocument();
  });

  it('a late answer for an earlier filter does not replace the newer one', async () => {
    const slow = held();
    backend.on('GET /api/v3/entrust-orders/manage', ({ query }) => {
      if (query.pageSize === '1') return ok({ total: 1 });
      if (query.status === 'paid') return slow.promise;
      return ok({ items: ENTRUST.filter((r) => query.status === undefined || r.status === query.status), total: 3 });
    });
    show();
    await screen.findAllByTestId('hub-row');
    await chooseStatus('委托单状态', '待采购');
    await chooseStatus('委托单状态', '已完成');
    await waitFor(() => expect(screen.getAllByTestId('hub-row')).toHaveLength(1));
    slow.release(ok({ items: ENTRUST, total: 3 }));
    await settle();
    expect(screen.getAllByTestId('hub-row')).toHaveLength(1);
    expect(screen.getByText('有机蔬菜周套餐')).toBeInTheDocument();
  });
});

describe('service orders', () => {
  it('rows normalised with their fallbacks and colours; counters from the overview; a row opens the order', async () => {
    entrustRoutes();
    backend.on(
      'GET /api/v3/station/orders',
      ok({
        data: {
          items: [
            {
              id: 1029,
              orderNo: 'QM1',
              title: '空调清洗 1 台',
              amount: 80,
              displayStatus: '待接单',
              statusLabel: '待接单',
              orderType: '家电清洗',
              sellerName: '东湖一号站',
              buyerName: '刘女士',
            },
            { id: 1016, orderNo: 'QM2', displayStatus: '已完成' },
            { id: 1012, orderNo: 'QM3' },
          ],
          total: 3,
        },
      }),
    );
    backend.on('GET /api/v3/station/overview', ok({ data: { servicePendingCount: 8, serviceActiveCount: 1 } }));
    show();
    await openTab('家政服务订单');
    const rows = await screen.findAllByText(/^QM\d$/);
    expect(rows).toHaveLength(3);
    expect(backend.sent('GET /api/v3/station/orders')[0].query).toEqual({
      stationId: 'st-001',
      page: '1',
      pageSize: '20',
    });
    expect(statistic('待接单')).toHaveTextContent('8');
    expect(statistic('服务中')).toHaveTextContent('1');
    expect(statistic('已完成')).toHaveTextContent('0');

    const [first, done, bare] = screen
      .getAllByTestId('hub-row')
      .slice(-3)
      .map((r) => within(r));
    expect(first.getByText('待接单')).toHaveClass('ant-tag-orange');
    expect(first.getByText('¥80.00')).toBeInTheDocument();
    expect(done.getByText('已完成')).toHaveClass('ant-tag-green');
    expect(bare.getAllByText('家政服务')).toHaveLength(2); // title and type
    expect(bare.getByText('未知')).toHaveClass('ant-tag-blue');
    expect(bare.getByText('¥0.00')).toBeInTheDocument();
    fireEvent.click(bare.getByText('QM3'));
    expect(path).toBe('/orders/1012');
  });

  it('a row without an id it can trust is not listed, so none opens /orders/undefined', async () => {
    entrustRoutes();
    backend.on(
      'GET /api/v3/station/orders',
      ok({
        items: [
          { orderNo: 'QM0', title: '无编号的单' },
          null,
          { id: null, orderNo: 'QM00' },
          { id: 1012, orderNo: 'QM3' },
        ],
        total: 4,
      }),
    );
    backend.on('GET /api/v3/station/overview', ok({}));
    show();
    await openTab('家政服务订单');
    await screen.findByText('QM3');
    const rows = within(document.querySelector('.ant-tabs-content-active') as HTMLElement).getAllByTestId('hub-row');
    expect(rows).toHaveLength(1);
    expect(screen.queryByText('无编号的单')).toBeNull();
    fireEvent.click(rows[0]);
    expect(path).toBe('/orders/1012');
  });

  it('a filter keeps the counters of the last unfiltered load and does not ask for them', async () => {
    entrustRoutes();
    backend.on('GET /api/v3/station/orders', ({ query }) =>
      ok({ items: query.status ? [] : [{ id: 1 }], total: query.status ? 0 : 1 }),
    );
    backend.on('GET /api/v3/station/overview', ok({ servicePendingCount: 8 }));
    show();
    await openTab('家政服务订单');
    await waitFor(() => expect(statistic('待接单')).toHaveTextContent('8'));
    await chooseStatus('服务订单状态', '服务中');
    expect(await screen.findByText('暂无家政服务订单')).toBeInTheDocument();
    expect(backend.sent('GET /api/v3/station/orders').at(-1)?.query.status).toBe('active');
    expect(backend.sent('GET /api/v3/station/overview')).toHaveLength(1);
    expect(statistic('待接单')).toHaveTextContent('8');
  });

  it('a failed overview fails the load with its toast', async () => {
    entrustRoutes();
    backend.on('GET /api/v3/station/orders', ok({ items: [{ id: 1 }], total: 1 }));
    backend.on('GET /api/v3/station/overview', refuse(403, '无权访问'));
    show();
    await openTab('家政服务订单');
    await messageShown('加载服务订单失败');
  });
});

describe('a tab keeps its place', () => {
  // Each tab's list answers by page and status, and fails while `failing` says so.
  const TABS = [
    {
      tab: '代买委托',
      select: '委托单状态',
      route: 'GET /api/v3/entrust-orders/manage',
      failure: '加载委托单失败',
      status: ['purchased', '待取货'],
    },
    {
      tab: '家政服务订单',
      select: '服务订单状态',
      route: 'GET /api/v3/station/orders',
      failure: '加载服务订单失败',
      status: ['active', '服务中'],
    },
  ] as const;
  type Tab = (typeof TABS)[number];
  let failing: (query: Record<string, string>) => boolean;
  let answers: { status?: string; page: string; release: (answer: Outcome) => void }[];

  const rowsOf = (query: Record<string, string>) =>
    [1, 2].map((n) => ({
      id: Number(query.page) * 100 + n,
      title: '订单',
      orderNo: `${query.status ?? 'all'}-p${query.page}-${n}`,
    }));

  async function openList({ tab, route }: Tab, hold = false) {
    failing = () => false;
    answers = [];
    const list = (query: Record<string, string>): Outcome | Promise<Outcome> => {
      if (query.pageSize === '1') return ok({ total: 1 });
      const answer = failing(query) ? refuse(400) : ok({ items: rowsOf(query), total: 45, page: Number(query.page) });
      if (!hold || query.status === undefined) return answer;
      const late = held();
      answers.push({ status: query.status, page: query.page, release: late.release });
      return late.promise;
    };
    entrustRoutes();
    backend.on(route, ({ query }) => list(query));
    backend.on('GET /api/v3/station/overview', ok({}));
    show();
    await openTab(tab);
    await pane().findByText('all-p1-1');
  }

  const pane = () => within(document.querySelector('.ant-tabs-content-active') as HTMLElement);
  const shownRows = () =>
    pane()
      .getAllByTestId('hub-row')
      .map((row) => within(row).getAllByText(/-p\d-/)[0].textContent);
  const asked = (route: string) =>
    backend
      .sent(route)
      .filter((r) => r.query.pageSize !== '1')
      .map((r) => r.query);

  it.each(TABS)(
    '$tab: after a failed filter the select shows the filter on screen; the pager keeps it, the same filter asked again loads',
    async (tab) => {
      await openList(tab);
      const [status, label] = tab.status;
      failing = (query) => query.status === status;
      await chooseStatus(tab.select, label);
      await messageShown(tab.failure);
      await waitFor(() => expect(pane().getByTitle('全部状态')).toBeInTheDocument());
      expect(shownRows()).toEqual(['all-p1-1', 'all-p1-2']);

      // The next page is the next page of the rows on screen.
      fireEvent.click(pane().getByRole('button', { name: 'Page 2' }));
      await waitFor(() => expect(shownRows()).toEqual(['all-p2-1', 'all-p2-2']));
      expect(asked(tab.route).at(-1)).toEqual({ stationId: 'st-001', page: '2', pageSize: '20' });

      failing = () => false;
      await chooseStatus(tab.select, label);
      await waitFor(() => expect(shownRows()).toEqual([`${status}-p1-1`, `${status}-p1-2`]));
      expect(pane().getByTitle(label)).toBeInTheDocument();
    },
  );

  it('a filter answered after a later one failed is dropped; the select shows the rows on screen', async () => {
    const tab = TABS[1];
    await openList(tab, true);
    await chooseStatus(tab.select, '待接单');
    await chooseStatus(tab.select, '服务中');
    await waitFor(() => expect(answers.map((a) => a.status)).toEqual(['pending', 'active']));
    answers[1].release(refuse(400));
    await messageShown(tab.failure);
    answers[0].release(ok({ items: rowsOf({ status: 'pending', page: '1' }), total: 2 }));
    await settle();
    expect(shownRows()).toEqual(['all-p1-1', 'all-p1-2']);
    expect(pane().getByTitle('全部状态')).toBeInTheDocument();
  });
});

describe('idle goods', () => {
  const ITEMS = [
    {
      id: 8006,
      publicationId: 9006,
      title: '儿童自行车',
      price: 120,
      priceLabel: '可小刀',
      statusLabel: '待核验',
      description: '16 寸',
      userName: '唐女士',
      createdAt: '2024-01-01 16:30:00',
      images: ['a.svg', '', 'b.svg'],
    },
    { id: 8002, statusLabel: '待核验', price: 10, userName: '董先生', images: [''] },
    { id: 8001, publicationId: 9001, title: '旧书一箱', price: 20, statusLabel: '待核验', images: [] },
  ];

  async function openIdle(items: unknown[] = ITEMS, total = 3, fee: unknown = 2.5) {
    entrustRoutes();
    backend.on('GET /api/v3/station/idle/pending-verify', ok({ items, total }));
    show(ok({ station: { id: 'st-001', verificationFeeAmount: fee } }));
    await openTab('闲物核验');
    await waitFor(() => expect(backend.sent('GET /api/v3/station/idle/pending-verify')).toHaveLength(1));
  }

  it('lists the items with the total, the fee and the fallbacks', async () => {
    await openIdle(ITEMS, 73);
    const rows = await screen.findAllByTestId('idle-row');
    expect(backend.sent('GET /api/v3/station/idle/pending-verify')[0].query).toEqual({ page: '1', pageSize: '50' });
    expect(statistic('待验闲物')).toHaveTextContent('73');
    expect(screen.getByText('共 73 件')).toBeInTheDocument();
    expect(screen.getByText('住户发布闲物后通知你，验货后方可上架。核验费 ¥2.5/件。')).toBeInTheDocument();
    const [bike, bare, books] = rows.map((r) => within(r));
    expect(bike.getByText('可小刀')).toHaveClass('ant-tag-purple');
    expect(bike.getByText('提交人：唐女士')).toBeInTheDocument();
    expect(bare.getByText('闲物')).toBeInTheDocument();
    expect(bare.getByText('暂无描述')).toBeInTheDocument();
    expect(books.queryByTestId('idle-thumb')).toBeNull();
  });

  it('lists only the first 50 items of a longer answer, while both counts show the full total', async () => {
    const many = Array.from({ length: 55 }, (_, i) => ({
      id: 9100 + i,
      title: `闲物 ${i + 1}`,
      price: 1,
      statusLabel: '待核验',
      userName: '住户',
    }));
    await openIdle(many, 73);
    await waitFor(() => expect(screen.getAllByTestId('idle-row')).toHaveLength(50));
    expect(screen.queryByText('闲物 51')).toBeNull();
    expect(statistic('待验闲物')).toHaveTextContent('73');
    expect(screen.getByText('共 73 件')).toBeInTheDocument();
  });

  it.each([
    [0, '免费'],
    [null, '免费'],
  ])('a fee of %j reads 免费', async (fee, text) => {
    await openIdle([], 0, fee);
    expect(await screen.findByText('暂无待验闲物')).toBeInTheDocument();
    expect(screen.getByText(`住户发布闲物后通知你，验货后方可上架。核验费 ${text}。`)).toBeInTheDocument();
  });

  it('the viewer shows the non-empty images and closes on the backdrop, not on an image; empty ones open nothing', async () => {
    await openIdle();
    const [bike, bare] = await screen.findAllByTestId('idle-thumb');
    fireEvent.click(bare);
    expect(screen.queryByTestId('image-viewer')).toBeNull();
    fireEvent.click(bike);
    const viewer = screen.getByTestId('image-viewer');
    expect(
      within(viewer)
        .getAllByRole('img')
        .map((i) => i.getAttribute('alt')),
    ).toEqual(['图片 1', '图片 2']);
    fireEvent.click(within(viewer).getByAltText('图片 1'));
    expect(screen.getByTestId('image-viewer')).toBeInTheDocument();
    fireEvent.click(viewer);
    expect(screen.queryByTestId('image-viewer')).toBeNull();
    fireEvent.click(bike);
    fireEvent.click(within(screen.getByTestId('image-viewer')).getByRole('button', { name: '关闭' }));
    expect(screen.queryByTestId('image-viewer')).toBeNull();
  });

  const DECISIONS = [
    {
      button: /通过并上架/,
      ok: '通过并上架',
      endpoint: 'verify-and-list',
      title: '确认通过并上架',
      success: '已通过并上架',
      text: '确定将「闲物」审核通过并上架？',
    },
    {
      button: '拒绝',
      ok: '确认拒绝',
      endpoint: 'reject',
      title: '确认拒绝',
      success: '已拒绝',
      text: '确定拒绝「闲物」？拒绝后住户可重新提交。',
    },
  ];
  const OUTCOMES = [
    { outcome: 'success', answer: ok({}), shows: (success: string) => success, reloads: true },
    {
      outcome: 'refusal',
      answer: refuse(409, '该闲物已处理或不存在'),
      shows: () => '该闲物已处理或不存在',
      reloads: false,
    },
    { outcome: 'failure', answer: refuse(400), shows: () => '请求失败 (400)', reloads: false },
  ];
  const cases = DECISIONS.flatMap((d) => OUTCOMES.map((o) => ({ ...d, ...o, name: `${d.endpoint} ${o.outcome}` })));

  it.each(cases)(
    '$name: an item without title or publication id; one request, its message, the dialog closes',
    async ({ button, ok: okText, endpoint, title, text, answer, shows, success, reloads }) => {
      await openIdle();
      backend.on(`POST /api/v3/station/idle/${endpoint}`, answer);
      const bare = (await screen.findAllByTestId('idle-row'))[1];
      fireEvent.click(within(bare).getByRole('button', { name: button }));
      await waitFor(() => expect(openDialogs()).toHaveLength(1));
      const [confirm] = openDialogs();
      expect(within(confirm).getByText(title, { selector: '.ant-modal-confirm-title' })).toBeInTheDocument();
      expect(confirm).toHaveTextContent(text);
      expect(confirm).not.toHaveTextContent('undefined');
      fireEvent.click(within(confirm).getByRole('button', { name: okText }));
      await messageShown(shows(success));
      await waitFor(() => expect(openDialogs()).toEqual([]));
      expect(backend.sent(`POST /api/v3/station/idle/${endpoint}`).map((r) => r.json)).toEqual([
        { publicationId: 8002 },
      ]);
      await screen.findAllByTestId('idle-row');
      expect(backend.sent('GET /api/v3/station/idle/pending-verify')).toHaveLength(reloads ? 2 : 1);
    },
  );

  it('a double click on OK sends one request; the entry spins while it runs', async () => {
    await openIdle();
    const answer = held();
    backend.on('POST /api/v3/station/idle/verify-and-list', () => answer.promise);
    const bike = (await screen.findAllByTestId('idle-row'))[0];
    fireEvent.click(within(bike).getByRole('button', { name: /通过并上架/ }));
    await waitFor(() => expect(openDialogs()).toHaveLength(1));
    const okButton = within(openDialogs()[0]).getByRole('button', { name: '通过并上架' });
    fireEvent.click(okButton);
    fireEvent.click(okButton);
    await waitFor(() => expect(backend.sent('POST /api/v3/station/idle/verify-and-list')).toHaveLength(1));
    expect(openDialogs()).toHaveLength(1);
    expect(within(bike).getByRole('button', { name: /拒绝$/ })).toHaveClass('ant-btn-loading');
    answer.release(ok({}));
    await messageShown('已通过并上架');
    await waitFor(() => expect(openDialogs()).toEqual([]));
    expect(backend.sent('POST /api/v3/station/idle/verify-and-list').map((r) => r.json)).toEqual([
      { publicationId: 9006 },
    ]);
  });

  /** Approvals of the bike (A) and the books (B), each held until released; each success reloads the list, held too. */
  async function approveBoth() {
    await openIdle();
    const decisions = new Map([9006, 9001].map((id) => [id, held()]));
    backend.on(
      'POST /api/v3/station/idle/verify-and-list',
      ({ json }) => decisions.get((json as { publicationId: number }).publicationId)!.promise,
    );
    const reloads = [held(), held()];
    let asked = 0;
    backend.on('GET /api/v3/station/idle/pending-verify', () => reloads[asked++].promise);
    const approve = async (row: HTMLElement) => {
      fireEvent.click(within(row).getByRole('button', { name: /通过并上架/ }));
      await waitFor(() => expect(openDialogs().length).toBeGreaterThan(0));
      const dialogs = openDialogs();
      fireEvent.click(within(dialogs[dialogs.length - 1]).getByRole('button', { name: '通过并上架' }));
    };
    const [bike, , books] = await screen.findAllByTestId('idle-row');
    await approve(bike);
    await approve(books);
    await waitFor(() => expect(backend.sent('POST /api/v3/station/idle/verify-and-list')).toHaveLength(2));
    const release = async (id: number) => {
      const before = asked;
      decisions.get(id)!.release(ok({}));
      await waitFor(() => expect(asked).toBe(before + 1));
    };
    return { A: () => release(9006), B: () => release(9001), reloads };
  }

  it("approve A, then B: A's end leaves B spinning", async () => {
    const { A, reloads } = await approveBoth();
    await A();
    reloads[0].release(ok({ items: [ITEMS[1], ITEMS[2]], total: 2 }));
    await waitFor(() => expect(screen.getAllByTestId('idle-row')).toHaveLength(2));
    const books = screen.getAllByTestId('idle-row')[1];
    expect(within(books).getByRole('button', { name: /拒绝$/ })).toHaveClass('ant-btn-loading');
    expect(within(screen.getAllByTestId('idle-row')[0]).getByRole('button', { name: /拒绝$/ })).not.toHaveClass(
      'ant-btn-loading',
    );
  });

  it('approve A, then B: the list asked for after A, answering last, does not bring B back', async () => {
    const { A, B, reloads } = await approveBoth();
    await A();
    await B();
    reloads[1].release(ok({ items: [ITEMS[1]], total: 1 }));
    await waitFor(() => expect(screen.getAllByTestId('idle-row')).toHaveLength(1));
    reloads[0].release(ok({ items: [ITEMS[1], ITEMS[2]], total: 2 }));
    await settle();
    expect(screen.getAllByTestId('idle-row')).toHaveLength(1);
    expect(screen.queryByText('旧书一箱')).toBeNull();
    expect(statistic('待验闲物')).toHaveTextContent('1');
  });

  it('a failed list shows its toast', async () => {
    entrustRoutes();
    backend.on('GET /api/v3/station/idle/pending-verify', refuse(400));
    show();
    await openTab('闲物核验');
    await messageShown('加载闲物核验失败');
  });
});
