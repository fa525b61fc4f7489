// What a pop-up card asks the back end for, with answers held and released when the test
// chooses: the assign dialog's provider list and the assignment, and the phone copy.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { message } from 'antd';
import { renderPage } from '@/test/pageRender';
import {
  createTestBackend,
  held,
  ok,
  refused,
  shownMessages,
  type Answer,
  type TestBackend,
} from '@/features/orders/testBackend';

const http = vi.hoisted(() => ({ backend: null as unknown as TestBackend }));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: (input: string | URL | Request, init?: RequestInit) => http.backend.fetch(input, init),
}));

const { PopupCard } = await import('@/layout/PopupCard');
const { PopupOrdersContext } = await import('@/layout/popupOrders');
const { popupOrders } = await import('@/features/orders/popupOrders');
const { useOrderStore } = await import('@/stores/useOrderStore');

const T = { timeout: 20_000 };
const PROVIDERS_42 = 'GET /api/v3/orders/42/assignable-providers';
const provider = (userId: number, displayName: string) => ({
  userId,
  displayName,
  businessType: '跑腿',
  phone: `1390000${userId}`,
});

let backend: TestBackend;
const onDismiss = vi.fn();
const fetchPendingCount = vi.fn(() => Promise.resolve());

function showCard(fields: Record<string, unknown>) {
  const item = {
    id: 'p1',
    createdAt: Date.now(),
    type: 'order_status',
    title: '站点新订单',
    sceneKey: 'station_new_order',
    ...fields,
  };
  renderPage(
    <MemoryRouter>
      <PopupOrdersContext.Provider value={popupOrders}>
        <PopupCard item={item as never} onDismiss={onDismiss} />
      </PopupOrdersContext.Provider>
    </MemoryRouter>,
  );
}

/** Answers each request of `route` with the next held answer, in the order asked. */
function holdEach(route: string) {
  const answers: ReturnType<typeof held>[] = [];
  backend.on(route, () => {
    const answer = held();
    answers.push(answer);
    return answer.promise;
  });
  return answers;
}

const dialog = () => screen.getByRole('dialog');
const openAssign = () => fireEvent.click(screen.getByRole('button', { name: '指派服务方' }));
const cancelAssign = () => fireEvent.click(within(dialog()).getByRole('button', { name: /取\s*消/ }));
/** Waits until `count` requests are held. */
const asked = (answers: unknown[], count: number) => waitFor(() => expect(answers).toHaveLength(count));
const release = async (answer: ReturnType<typeof held>, reply: Answer) => {
  await act(async () => answer.release(reply));
};

beforeEach(() => {
  backend = http.backend = createTestBackend();
  // The card also asks for the order's phones under its id.
  for (const id of ['42', 'A-17', 'a%2Fb']) backend.on(`GET /api/v3/orders/${id}`, ok({}));
  onDismiss.mockReset();
  fetchPendingCount.mockClear();
  useOrderStore.setState({ fetchPendingCount });
});
afterEach(() => {
  message.destroy();
  vi.restoreAllMocks();
  expect(backend.unknown).toEqual([]);
});

describe('the assign dialog', () => {
  it('shows a loading state while the providers are on their way, then the list', T, async () => {
    const answers = holdEach(PROVIDERS_42);
    showCard({ targetId: 42 });
    openAssign();
    await asked(answers, 1);
    expect(within(dialog()).getByRole('status')).toHaveTextContent('加载中...');
    expect(within(dialog()).queryByText('该站点暂无可用服务方')).not.toBeInTheDocument();
    expect(within(dialog()).getByRole('button', { name: '确认指派' })).toBeDisabled();

    await release(answers[0], ok({ providers: [provider(101, '跑腿小刘')] }));
    expect(await within(dialog()).findByText(/跑腿小刘/)).toBeInTheDocument();
    expect(within(dialog()).queryByRole('status')).not.toBeInTheDocument();
  });

  it.each([
    ['a list', ok({ providers: [provider(102, '旧列表的师傅')] })],
    ['a failure', refused(400, '参数错误')],
  ])(
    "opened, closed and opened again: the first opening's %s, answered last, changes nothing",
    T,
    async (_name, late) => {
      const answers = holdEach(PROVIDERS_42);
      showCard({ targetId: 42 });
      openAssign();
      await asked(answers, 1);
      cancelAssign();
      openAssign();
      await asked(answers, 2);

      await release(answers[1], ok({ providers: [provider(101, '跑腿小刘')] }));
      expect(await within(dialog()).findByText(/跑腿小刘/)).toBeInTheDocument();
      await release(answers[0], late);
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
      expect(within(dialog()).getByText(/跑腿小刘/)).toBeInTheDocument();
      expect(within(dialog()).queryByText(/旧列表的师傅/)).not.toBeInTheDocument();
      expect(shownMessages()).toEqual([]);
    },
  );

  it('a list answered after the dialog was closed leaves it closed and says nothing', T, async () => {
    const answers = holdEach(PROVIDERS_42);
    showCard({ targetId: 42 });
    openAssign();
    await asked(answers, 1);
    cancelAssign();
    await release(answers[0], refused(400, '参数错误'));
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(shownMessages()).toEqual([]);
  });

  // The order id is a path segment: whatever the alert carries is sent as it is, encoded,
  // never turned into a number first (a text id would become NaN).
  it.each([
    [42, '42'],
    ['42', '42'],
    ['A-17', 'A-17'],
    ['a/b', 'a%2Fb'],
  ])('target id %j: the list and the assignment go to /orders/%s', T, async (targetId, segment) => {
    backend.on(`GET /api/v3/orders/${segment}/assignable-providers`, ok({ providers: [provider(101, '跑腿小刘')] }));
    backend.on(`POST /api/v3/orders/${segment}/assign`, ok({}));
    showCard({ targetId });
    openAssign();
    fireEvent.click(await within(dialog()).findByText(/跑腿小刘/));
    fireEvent.click(within(dialog()).getByRole('button', { name: '确认指派' }));
    await waitFor(() => expect(onDismiss).toHaveBeenCalledWith('p1'));
    expect(backend.sent(`POST /api/v3/orders/${segment}/assign`).map((r) => r.body)).toEqual([{ providerUserId: 101 }]);
    expect(backend.requests.map((r) => r.path).filter((path) => path.includes('NaN'))).toEqual([]);
    expect(fetchPendingCount).toHaveBeenCalledTimes(1);
  });
});

describe('the phone copy', () => {
  const write = vi.fn<(text: string) => Promise<void>>();
  afterEach(() => {
    // jsdom gives the page no clipboard; each case sets its own.
    Reflect.deleteProperty(navigator, 'clipboard');
  });

  it.each([
    { name: 'no clipboard in the engine', clipboard: undefined, shown: '13800000001' },
    { name: 'a clipboard without a write', clipboard: {}, shown: '13800000001' },
    {
      name: 'a write that throws at once',
      clipboard: {
        writeText: () => {
          throw new Error('not allowed');
        },
      },
      shown: '13800000001',
    },
    {
      name: 'a refused write',
      clipboard: { writeText: () => Promise.reject(new Error('denied')) },
      shown: '13800000001',
    },
    { name: 'a granted write', clipboard: { writeText: (text: string) => write(text) }, shown: '已复制' },
  ])('$name: shows $shown, and the card stays', T, async ({ clipboard, shown }) => {
    write.mockReset().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
    backend.on('GET /api/v3/orders/42', ok({ buyerPhone: '13800000001' }));
    const errors = vi.fn();
    window.addEventListener('error', errors);
    try {
      showCard({ sceneKey: 'seller_new_order', targetId: 42 });
      fireEvent.click(await screen.findByLabelText('复制买家电话'));
      await waitFor(() => expect(shownMessages()).toEqual([shown]));
    } finally {
      window.removeEventListener('error', errors);
    }
    expect(errors).not.toHaveBeenCalled();
    expect(onDismiss).not.toHaveBeenCalled();
    if (shown === '已复制') expect(write).toHaveBeenCalledWith('13800000001');
  });
});
