import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { waitForLoad, renderPage } from '@/test/pageRender';

const api = vi.hoisted(() => ({
  fetchCommunityReviews: vi.fn(),
  approveCommunityReview: vi.fn(),
  rejectCommunityReview: vi.fn(),
}));
vi.mock('@/features/community/api', () => api);

const { ApiError } = await import('@/api/client');
const { default: CommunityReviewPage } = await import('@/features/community/CommunityReviewPage');
const { buttonOf, cellsOf, rowOf } = await import('@/features/community/testUtils');
const { deferred } = await import('@/test/pageRender');

const T = { timeout: 60_000 };
const MARKUP = '电梯坏了<b>物业</b>快修<img src=x onerror="window.hacked=1">';

const ITEMS = [
  {
    id: 1,
    type: 'post',
    title: '3 号楼电梯又停了',
    content: MARKUP,
    authorName: '王阿姨',
    createdAt: '2024-01-01 16:30:00',
    status: 'pending',
  },
  {
    id: 2,
    type: 'vote',
    title: '投票：周末活动',
    content: '去不去？',
    authorName: '周晓',
    createdAt: null,
    status: 'approved',
  },
  {
    id: 3,
    type: 'idle',
    title: '旧书转让',
    content: '免费',
    authorName: '卫静',
    createdAt: '2024-01-01 16:30:00',
    status: 'rejected',
  },
  {
    id: 4,
    type: 'comment',
    title: '回复',
    content: '好',
    authorName: '赵',
    createdAt: '2024-01-01 16:30:00',
    status: 'archived',
  },
];

function arrange(list: unknown[] = ITEMS, total = 4) {
  api.fetchCommunityReviews.mockResolvedValue({ list, total });
}

const tab = (label: string) => screen.getByText(label, { selector: '[role="tab"], [role="tab"] *' });
const modal = () => document.querySelector('.ant-modal') as HTMLElement | null;
const modalButton = (text: string) => buttonOf(modal() as HTMLElement, text) as HTMLButtonElement;
const reasonBox = () => (modal() as HTMLElement).querySelector('textarea') as HTMLTextAreaElement;

async function openRejection(title: string) {
  await screen.findByText(title);
  fireEvent.click(buttonOf(rowOf(title), '驳回') as HTMLButtonElement);
  await waitFor(() => expect(modal()?.textContent).toContain('驳回内容'));
}

beforeEach(() => vi.resetAllMocks());
afterEach(() => message.destroy());

describe('content review: the table', T, () => {
  it('shows each item with its labels, and actions only for pending items', async () => {
    arrange();
    renderPage(<CommunityReviewPage />);
    await screen.findByText('旧书转让');
    expect(api.fetchCommunityReviews).toHaveBeenCalledWith({ page: 1, pageSize: 20, status: 'pending' });
    expect(screen.getByText('共 4 条')).toBeInTheDocument();
    expect(cellsOf(rowOf('3 号楼电梯又停了'))).toEqual([
      '帖子',
      '3 号楼电梯又停了',
      MARKUP,
      '王阿姨',
      '2024-01-02 00:30:00',
      '待审核',
      '通过驳回',
    ]);
    expect(cellsOf(rowOf('投票：周末活动'))).toEqual([
      'vote',
      '投票：周末活动',
      '去不去？',
      '周晓',
      '-',
      '已通过',
      '-',
    ]);
    expect(cellsOf(rowOf('旧书转让')).slice(5)).toEqual(['已驳回', '-']);
    expect(cellsOf(rowOf('回复')).slice(5)).toEqual(['archived', '-']);
    expect(screen.getByText('待审核', { selector: 'td *' })).toHaveClass('ant-tag-orange');
  });

  it("a resident's post is shown as text, never as markup", async () => {
    arrange();
    renderPage(<CommunityReviewPage />);
    expect(await screen.findByText(MARKUP)).toBeInTheDocument();
    expect(document.querySelector('td b, img[src="x"]')).toBeNull();
  });

  it('the tabs filter by status and go back to page 1', async () => {
    arrange(ITEMS, 45);
    renderPage(<CommunityReviewPage />);
    await screen.findByText('旧书转让');
    fireEvent.click(screen.getByTitle('2').querySelector('a') as HTMLElement);
    await waitFor(() =>
      expect(api.fetchCommunityReviews).toHaveBeenLastCalledWith({ page: 2, pageSize: 20, status: 'pending' }),
    );
    fireEvent.click(tab('已驳回'));
    await waitFor(() =>
      expect(api.fetchCommunityReviews).toHaveBeenLastCalledWith({ page: 1, pageSize: 20, status: 'rejected' }),
    );
  });

  it('a tab whose load fails is not shown as chosen over the rows of another; choosing it again asks again', async () => {
    arrange(ITEMS, 45);
    api.fetchCommunityReviews
      .mockResolvedValueOnce({ list: ITEMS, total: 45 })
      .mockResolvedValueOnce({ list: ITEMS, total: 45 })
      .mockRejectedValueOnce(new ApiError('服务繁忙', 503));
    renderPage(<CommunityReviewPage />);
    await screen.findByText('旧书转让');
    await waitForLoad();
    fireEvent.click(screen.getByTitle('2').querySelector('a') as HTMLElement);
    await waitFor(() =>
      expect(api.fetchCommunityReviews).toHaveBeenLastCalledWith({ page: 2, pageSize: 20, status: 'pending' }),
    );
    await waitForLoad();
    fireEvent.click(tab('已通过'));
    expect(await screen.findByText('服务繁忙')).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('.ant-tabs-tab-active')).toHaveTextContent('待审核'));
    expect(document.querySelector('.ant-pagination-item-active')).toHaveTextContent('2');

    fireEvent.click(tab('已通过'));
    await waitFor(() => expect(api.fetchCommunityReviews).toHaveBeenCalledTimes(4));
    expect(api.fetchCommunityReviews).toHaveBeenLastCalledWith({ page: 1, pageSize: 20, status: 'approved' });
    await waitFor(() => expect(document.querySelector('.ant-tabs-tab-active')).toHaveTextContent('已通过'));
  });

  it.each([
    ['the back end message', new ApiError('当前账号不是社区管理员', 403), '当前账号不是社区管理员'],
    ['the fallback', new Error(''), '加载审核列表失败'],
  ])('a failed load reports %s', async (_name, failure, text) => {
    api.fetchCommunityReviews.mockRejectedValue(failure);
    renderPage(<CommunityReviewPage />);
    expect(await screen.findByText(text)).toBeInTheDocument();
  });
});

describe('content review: decisions', T, () => {
  it('approves at once, then reports and reloads', async () => {
    arrange();
    api.approveCommunityReview.mockResolvedValue(true);
    renderPage(<CommunityReviewPage />);
    await screen.findByText('3 号楼电梯又停了');
    fireEvent.click(buttonOf(rowOf('3 号楼电梯又停了'), '通过') as HTMLButtonElement);
    expect(await screen.findByText('已通过', { selector: '.ant-message *' })).toBeInTheDocument();
    expect(api.approveCommunityReview).toHaveBeenCalledWith(1);
    await waitFor(() => expect(api.fetchCommunityReviews).toHaveBeenCalledTimes(2));
  });

  it.each([
    ['without a reason, none is sent', '', undefined],
    ['with a typed reason, it is sent', '涉及他人隐私', '涉及他人隐私'],
  ])('rejects after asking: %s', async (_name, typed, sent) => {
    arrange();
    api.rejectCommunityReview.mockResolvedValue(true);
    renderPage(<CommunityReviewPage />);
    await openRejection('3 号楼电梯又停了');
    expect(modal()?.textContent).toContain('确定驳回「3 号楼电梯又停了」吗？');
    expect(reasonBox()).toHaveAttribute('placeholder', '输入驳回原因（选填）');
    expect(reasonBox()).toHaveAttribute('rows', '3');
    expect(modalButton('确定驳回')).toHaveClass('ant-btn-dangerous');
    if (typed) fireEvent.change(reasonBox(), { target: { value: typed } });
    fireEvent.click(modalButton('确定驳回'));
    expect(await screen.findByText('已驳回', { selector: '.ant-message *' })).toBeInTheDocument();
    expect(api.rejectCommunityReview).toHaveBeenCalledWith(1, sent);
    await waitFor(() => expect(modal()).toBeNull());
    expect(api.fetchCommunityReviews).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['approve', '该内容已审核', new ApiError('该内容已审核', 409)],
    ['approve', '操作失败', new Error('')],
    ['reject', '该内容已审核', new ApiError('该内容已审核', 409)],
    ['reject', '操作失败', new Error('')],
  ])('a refused %s reports "%s" and does not reload', async (action, text, failure) => {
    arrange();
    api.approveCommunityReview.mockRejectedValue(failure);
    api.rejectCommunityReview.mockRejectedValue(failure);
    renderPage(<CommunityReviewPage />);
    if (action === 'approve') {
      await screen.findByText('3 号楼电梯又停了');
      fireEvent.click(buttonOf(rowOf('3 号楼电梯又停了'), '通过') as HTMLButtonElement);
    } else {
      await openRejection('3 号楼电梯又停了');
      fireEvent.click(modalButton('确定驳回'));
    }
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(api.fetchCommunityReviews).toHaveBeenCalledTimes(1);
  });

  it('a double click on "通过", and a click while the list reloads, send one approval', async () => {
    arrange();
    api.approveCommunityReview.mockResolvedValue(true);
    renderPage(<CommunityReviewPage />);
    await screen.findByText('3 号楼电梯又停了');
    const reload = deferred<unknown>();
    api.fetchCommunityReviews.mockReturnValueOnce(reload.promise);
    const approve = () => buttonOf(rowOf('3 号楼电梯又停了'), '通过') as HTMLButtonElement;
    fireEvent.click(approve());
    fireEvent.click(approve());
    expect(await screen.findByText('已通过', { selector: '.ant-message *' })).toBeInTheDocument();
    await waitFor(() => expect(api.fetchCommunityReviews).toHaveBeenCalledTimes(2));
    fireEvent.click(approve());
    reload.resolve({ list: ITEMS.slice(1), total: 3 });
    await waitFor(() => expect(screen.queryByText('3 号楼电梯又停了')).not.toBeInTheDocument());
    expect(api.approveCommunityReview).toHaveBeenCalledTimes(1);
  });

  it('a reason cleared before a rejection that failed does not come back', async () => {
    arrange();
    api.rejectCommunityReview.mockRejectedValue(new ApiError('服务繁忙', 503));
    renderPage(<CommunityReviewPage />);
    for (const typed of ['广告', '']) {
      await openRejection('3 号楼电梯又停了');
      fireEvent.change(reasonBox(), { target: { value: typed } });
      fireEvent.click(modalButton('确定驳回'));
      await waitFor(() => expect(api.rejectCommunityReview).toHaveBeenLastCalledWith(1, typed || undefined));
      await waitFor(() => expect(modal()).toBeNull());
    }
    await openRejection('3 号楼电梯又停了');
    expect(reasonBox()).toHaveValue('');
  });

  it('the reason typed for a rejection that failed is offered again', async () => {
    arrange();
    api.rejectCommunityReview.mockRejectedValueOnce(new ApiError('服务繁忙', 503)).mockResolvedValueOnce(true);
    renderPage(<CommunityReviewPage />);
    await openRejection('3 号楼电梯又停了');
    fireEvent.change(reasonBox(), { target: { value: '广告' } });
    fireEvent.click(modalButton('确定驳回'));
    expect(await screen.findByText('服务繁忙')).toBeInTheDocument();
    await waitFor(() => expect(modal()).toBeNull());

    await openRejection('3 号楼电梯又停了');
    expect(reasonBox()).toHaveValue('广告');
    fireEvent.click(modalButton('确定驳回'));
    await waitFor(() => expect(api.rejectCommunityReview).toHaveBeenLastCalledWith(1, '广告'));
  });
});
