import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { message } from 'antd';
import { backend, held, ok, refuse, type Outcome } from '@/test/backend';
import { shownMessages } from '@/test/messages';

const { default: EntrustDetailPage } = await import('./EntrustDetailPage');

let path = '';
function Where() {
  path = useLocation().pathname;
  return null;
}

const ORDER = {
  orderNo: 'WT202612157005',
  title: '全麦面包 2 袋',
  status: 'purchased',
  displayStatus: '已采购',
  buyerName: '朱先生',
  buyerPhone: '13800000307',
  totalEstimated: 100,
  estimatedProductPrice: 80,
  createdAt: '2024-01-01 16:30:00',
  items: [
    { itemTitle: '全麦吐司', quantity: 2, estimatedProductPrice: 15, actualProductPrice: 14, purchased: true },
    { estimatedProductPrice: 12 },
  ],
};

const AUDITS = [
  { offerId: 70051, status: 0 },
  {
    offerId: 70052,
    status: 1,
    card: { ingredients: [{ name: '生牛乳' }], summary: { total: 1, text: '配料均在常见食品添加范围内。' } },
  },
  {
    offerId: 70053,
    status: 3,
    riskHigh: 1,
    riskMedium: 0,
    allergen: 2,
    card: {
      ingredients: [
        { name: '氢化植物油', status: 'violation', detail: '可能含反式脂肪酸' },
        { name: '白砂糖', status: 'warning' },
        { name: '燕麦' },
      ],
      summary: { text: '部分配料需留意。' },
    },
    recheck: {
      diffSummary: '复核后 1 项配料风险下降',
      recheckedAt: '2026-12-14 10:20:00',
      diffJson: {
        changes: [
          { name: '白砂糖', from: 'violation', to: 'warning' },
          { name: '燕麦', from: 'warning', to: 'compliant' },
        ],
      },
    },
  },
];

function show(id = '7005', detail: Outcome = ok(ORDER), audits: Outcome = ok({ items: AUDITS })) {
  backend.on(`GET /api/v3/entrust-orders/${id}`, detail);
  backend.on(`GET /api/v3/entrust-orders/${id}/ingredient-audits`, audits);
  render(
    <MemoryRouter initialEntries={[`/entrust/${id}`]}>
      <Routes>
        <Route path="/entrust/:id" element={<EntrustDetailPage />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const row = (label: string) => screen.getByText(label).closest('td, tr, .ant-descriptions-item') as HTMLElement;
const messageShown = (text: string) => waitFor(() => expect(shownMessages()).toContain(text));

beforeEach(() => {
  path = '';
});
afterEach(() => {
  message.destroy();
  expect(backend.unknown).toEqual([]);
});

describe('loading', () => {
  it('the detail with its amount fallbacks, its goods and its status', async () => {
    show();
    await screen.findByTestId('entrust-detail');
    expect(row('预估商品金额')).toHaveTextContent('¥80.00');
    expect(row('服务费')).toHaveTextContent('¥20.00');
    // Nothing paid given: actual goods 14 and estimated goods 12.
    expect(row('已付金额')).toHaveTextContent('¥26.00');
    expect(screen.queryByText('完成时间')).toBeNull();
    const goods = within(screen.getByText('商品明细').closest('.ant-card') as HTMLElement);
    expect(goods.getByText('全麦吐司')).toBeInTheDocument();
    expect(goods.getByText('商品 #2')).toBeInTheDocument();
    expect(goods.getByText('×2')).toBeInTheDocument();
    expect(goods.getByText('×1')).toBeInTheDocument();
    expect(goods.getByText('已采购')).toBeInTheDocument();
    expect(goods.getByText('待采购')).toBeInTheDocument();
    expect(screen.getAllByText('已采购')[0]).toHaveClass('ant-tag-cyan');
    // The detail is asked for with the id as given, the audits with it as a number (they follow the detail).
    await waitFor(() =>
      expect(backend.requests.map((r) => r.path)).toEqual([
        '/api/v3/entrust-orders/7005',
        '/api/v3/entrust-orders/7005/ingredient-audits',
      ]),
    );
  });

  it('without a status text the status key falls back to the order-status label', async () => {
    show('7005', ok({ ...ORDER, displayStatus: undefined, status: 'paid', completedAt: '2024-01-02 00:00:00' }));
    await screen.findByTestId('entrust-detail');
    expect(screen.getByText('未知')).toBeInTheDocument();
    expect(row('完成时间')).toHaveTextContent('2024-01-02 08:00:00');
  });

  it('a failed load shows its toast and the not-found card, whose button leads to the hub', async () => {
    show('7005', refuse(404, '委托单不存在'), refuse(404, '委托单不存在'));
    await messageShown('加载详情失败');
    fireEvent.click(screen.getByRole('button', { name: /返回列表/ }));
    await waitFor(() => expect(path).toBe('/orders'));
  });

  it('a failed audit load shows nothing and no audit card', async () => {
    show('7005', ok(ORDER), refuse(400));
    await screen.findByTestId('entrust-detail');
    await waitFor(() => expect(backend.sent('GET /api/v3/entrust-orders/7005/ingredient-audits')).toHaveLength(1));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByText('配料审核')).toBeNull();
    expect(shownMessages()).toEqual([]);
  });

  it('"返回" leads to the hub', async () => {
    show();
    fireEvent.click(await screen.findByRole('button', { name: /返回$/ }));
    await waitFor(() => expect(path).toBe('/orders'));
  });
});

describe('ingredient audits', () => {
  it('each audit in the order received: no result, all compliant, risks with a re-check record', async () => {
    show();
    await screen.findByText('配料审核');
    const blocks = screen.getAllByTestId('audit-block');
    expect(blocks.map((b) => within(b).getByText(/^商品 #/).textContent)).toEqual([
      '商品 #70051',
      '商品 #70052',
      '商品 #70053',
    ]);

    const [none, compliant, risky] = blocks.map((b) => within(b));
    expect(none.queryByTestId('ingredient-audit')).toBeNull();
    expect(none.getByRole('button', { name: /复核配料/ })).toBeInTheDocument();

    expect(compliant.getByText('配料表审核 全部合规')).toBeInTheDocument();
    expect(compliant.queryByText(/风险 \d 项/)).toBeNull();
    expect(compliant.getByText('配料清单 (1 项) ▸')).toBeInTheDocument();

    expect(risky.getByText('配料表审核 含风险提示')).toBeInTheDocument();
    expect(risky.getByText('高风险 1 项')).toBeInTheDocument();
    expect(risky.getByText('过敏原 2 项')).toBeInTheDocument();
    expect(risky.queryByText(/中风险/)).toBeNull();
    expect(risky.getByRole('button', { name: /再次复核/ })).toBeInTheDocument();
    expect(risky.getByText('复核记录 — 复核后 1 项配料风险下降')).toBeInTheDocument();
    expect(risky.getByText('2026-12-14 10:20:00')).toBeInTheDocument();
    expect(risky.getByText('violation → warning')).toHaveClass('ant-tag-orange');
    expect(risky.getByText('warning → compliant')).toHaveClass('ant-tag-green');
    expect(risky.getByText('部分配料需留意。')).toBeInTheDocument();

    // No summary total: the listed ingredients are counted. The list opens and closes.
    fireEvent.click(risky.getByText('配料清单 (3 项) ▸'));
    expect(risky.getByText('氢化植物油').parentElement).toHaveTextContent('氢化植物油风险可能含反式脂肪酸');
    expect(risky.getByText('白砂糖', { selector: 'div > span' }).parentElement).toHaveTextContent('白砂糖注意');
    expect(risky.getByText('燕麦', { selector: 'div > span' }).parentElement).toHaveTextContent('燕麦合规');
    fireEvent.click(risky.getByText('配料清单 (3 项) ▾'));
    expect(risky.queryByText('氢化植物油')).toBeNull();
  });
});

describe('re-check', () => {
  const photo = () => new File(['png'], 'label.png', { type: 'image/png' });
  const choose = async (index: number) => {
    const block = (await screen.findAllByTestId('audit-block'))[index];
    const input = block.querySelector('input[type="file"]') as HTMLInputElement;
    expect(input.accept).toBe('image/*');
    await act(async () => {
      fireEvent.change(input, { target: { files: [photo()] } });
    });
    return block;
  };

  it('uploads the photo, sends its address, says so and reloads the audits; the button spins meanwhile', async () => {
    show();
    const recheck = held();
    backend.on('POST /api/v3/system/upload-image', ok({ url: '/uploads/ingredient/a.png' }));
    backend.on('POST /api/v3/proxy-purchase/70051/recheck-ingredient', () => recheck.promise);
    const block = await choose(0);
    await waitFor(() => expect(backend.sent('POST /api/v3/proxy-purchase/70051/recheck-ingredient')).toHaveLength(1));
    expect(within(block).getByRole('button', { name: /复核配料/ })).toHaveClass('ant-btn-loading');
    expect(backend.sent('POST /api/v3/proxy-purchase/70051/recheck-ingredient')[0].json).toEqual({
      imageUrl: 'http://127.0.0.1:8787/uploads/ingredient/a.png',
    });
    backend.on(
      'GET /api/v3/entrust-orders/7005/ingredient-audits',
      ok({ items: [{ ...AUDITS[0], recheck: { diffSummary: '' } }] }),
    );
    recheck.release(ok({ status: 2 }));
    await messageShown('复核完成');
    expect(await screen.findByText('复核记录 — 已复核')).toBeInTheDocument();
    expect(screen.getAllByTestId('audit-block')).toHaveLength(1);
    expect(screen.getByRole('button', { name: /再次复核/ })).not.toHaveClass('ant-btn-loading');
  });

  it("two offers at once: A's end leaves B spinning, and B's second photo sends nothing while B runs", async () => {
    show();
    const uploads = [held(), held()];
    let uploaded = 0;
    backend.on('POST /api/v3/system/upload-image', () => uploads[uploaded++].promise);
    backend.on('POST /api/v3/proxy-purchase/70051/recheck-ingredient', ok({ status: 1 }));
    backend.on('POST /api/v3/proxy-purchase/70052/recheck-ingredient', ok({ status: 1 }));
    await choose(0);
    await choose(1);
    await waitFor(() => expect(uploaded).toBe(2));
    const spins = (block: HTMLElement) => within(block).getByRole('button').classList.contains('ant-btn-loading');

    uploads[0].release(ok({ url: '/uploads/ingredient/a.png' }));
    await messageShown('复核完成');
    await waitFor(() => expect(backend.sent('GET /api/v3/entrust-orders/7005/ingredient-audits')).toHaveLength(2));
    await waitFor(() => expect(spins(screen.getAllByTestId('audit-block')[0])).toBe(false));
    expect(spins(screen.getAllByTestId('audit-block')[1])).toBe(true);

    await choose(1);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(uploaded).toBe(2);
    uploads[1].release(ok({ url: '/uploads/ingredient/b.png' }));
    await waitFor(() => expect(spins(screen.getAllByTestId('audit-block')[1])).toBe(false));
    expect(backend.sent('POST /api/v3/proxy-purchase/70052/recheck-ingredient')).toHaveLength(1);
  });

  it.each([
    ['a failed upload ends it: the re-check is not sent', { status: 413 }, null, /^上传失败 \(413\)/],
    [
      "a refused re-check shows the back end's text",
      { ok: true },
      refuse(400, '请先上传配料表照片'),
      /^请先上传配料表照片$/,
    ],
  ])('%s', async (_name, upload, answer, text) => {
    show();
    backend.on(
      'POST /api/v3/system/upload-image',
      'ok' in upload ? ok({ url: '/uploads/ingredient/b.png' }) : refuse(upload.status),
    );
    if (answer !== null) backend.on('POST /api/v3/proxy-purchase/70051/recheck-ingredient', answer);
    const block = await choose(0);
    await waitFor(() => expect(shownMessages().some((m) => text.test(m))).toBe(true));
    expect(backend.sent('POST /api/v3/proxy-purchase/70051/recheck-ingredient')).toHaveLength(answer === null ? 0 : 1);
    expect(backend.sent('GET /api/v3/entrust-orders/7005/ingredient-audits')).toHaveLength(1);
    expect(within(block).getByRole('button', { name: /复核配料/ })).not.toHaveClass('ant-btn-loading');
  });
});
