import { describe, expect, it } from 'vitest';
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import ReloadableTableCard from '@/components/ReloadableTableCard';
import { deferred, renderPage } from '@/test/pageRender';
import { shownMessages } from '@/test/messages';

interface Row {
  id: number;
  name: string;
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('ReloadableTableCard', () => {
  it.each([
    ['older rows', (held: ReturnType<typeof deferred<Row[]>>) => held.resolve([{ id: 1, name: '旧的一行' }])],
    ['an older failure', (held: ReturnType<typeof deferred<Row[]>>) => held.reject(new Error('旧的失败'))],
  ])('when a slow first read is overtaken by 刷新, %s answering last change nothing', async (_, answerOld) => {
    const first = deferred<Row[]>();
    const replies = [first.promise, Promise.resolve([{ id: 2, name: '新的一行' }])];
    renderPage(
      <ReloadableTableCard<Row>
        title="表"
        load={() => replies.shift() ?? Promise.resolve([])}
        failurePrefix="加载失败: "
        rowKey="id"
        columns={[{ title: '名称', dataIndex: 'name' }]}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('新的一行')).toBeInTheDocument();
    await act(async () => {
      answerOld(first);
      await settle();
    });
    expect(screen.getByText('新的一行')).toBeInTheDocument();
    expect(screen.queryByText('旧的一行')).toBeNull();
    expect(shownMessages()).toEqual([]);
  });
});
