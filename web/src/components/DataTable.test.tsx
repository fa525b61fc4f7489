import { useLayoutEffect, useRef } from 'react';
import { describe, expect, it } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import DataTable, { CLIP_WIDTH } from '@/components/DataTable';

interface Row {
  id: number;
  supplier: string;
  note: string;
  createdAt: string;
}

const LONG = '鲜丰农场生鲜配送有限公司城东第二分公司';
const ROWS: Row[] = [{ id: 7, supplier: LONG, note: 'x'.repeat(80), createdAt: '2026-11-01 14:00:00' }];

function renderTable() {
  return render(
    <DataTable<Row>
      rowKey="id"
      pagination={false}
      dataSource={ROWS}
      columns={[
        { title: '编号', dataIndex: 'id', width: 60 },
        { title: '供应商', dataIndex: 'supplier', width: 200, ellipsis: true },
        { title: '备注', dataIndex: 'note', ellipsis: true, render: (note: string) => `备注：${note}` },
        { title: '创建时间', dataIndex: 'createdAt', width: 170 },
      ]}
    />,
  );
}

describe('DataTable', () => {
  it('lays the table out by its content and lets it grow sideways, even with clipped columns', () => {
    // A fixed layout (the library's choice once a column clips) shares the card's width out
    // among the columns and squeezes them.
    renderTable();
    const table = document.querySelector('table') as HTMLTableElement;
    expect(table.style.tableLayout).toBe('auto');
    expect(table.style.width).toBe('max-content');
  });

  it.each([
    { column: 'a marked column with a width', text: LONG, width: 200 },
    {
      column: 'a marked column with its own rendering and no width',
      text: `备注：${'x'.repeat(80)}`,
      width: CLIP_WIDTH,
    },
  ])('$column: one line of its width, the whole text on hover', ({ text, width }) => {
    renderTable();
    const clip = screen.getByText(text);
    expect(clip).toHaveClass('qm-clip');
    expect(clip).toHaveAttribute('title', text);
    expect(clip.style.maxWidth).toBe(`${width}px`);
  });

  it('sizes every column by its content: an unmarked one keeps its text whole and sets no width', () => {
    renderTable();
    expect(screen.getByText('2026-11-01 14:00:00').tagName).toBe('TD');
    expect([...document.querySelectorAll('col')].filter((col) => col.style.width !== '')).toEqual([]);
  });
});

// Shows `text` and notes, as it enters the document, whether the table's spinner still had its
// "spinning" look over it then.
function Probe({ text, seen }: { text: string; seen: Seen }) {
  const node = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    seen.push({ text, underSpinner: node.current?.closest('.ant-spin-spinning') != null });
  }, [text, seen]);
  return <span ref={node}>{text}</span>;
}
type Seen = { text: string; underSpinner: boolean }[];

describe('DataTable while loading', () => {
  const spinner = () => document.querySelector('.ant-spin-spinning');

  function loadingTable() {
    const seen: Seen = [];
    const table = (loading: boolean, rows: { id: number }[] | undefined) => (
      <DataTable<{ id: number }>
        rowKey="id"
        pagination={false}
        loading={loading}
        dataSource={rows}
        locale={{ emptyText: <Probe text="暂无数据" seen={seen} /> }}
        columns={[{ title: '编号', dataIndex: 'id', render: (id: number) => <Probe text={`行${id}`} seen={seen} /> }]}
      />
    );
    const view = render(table(true, undefined));
    return {
      seen,
      show: (loading: boolean, rows: { id: number }[] | undefined) => view.rerender(table(loading, rows)),
    };
  }

  // Whatever a finished load brings enters the document once, and not under the spinner's look.
  it.each([
    { load: 'rows', rows: [{ id: 1 }, { id: 2 }], shown: ['行1', '行2'] },
    { load: 'no rows', rows: [], shown: ['暂无数据'] },
  ])(
    'spins without an empty text, then shows what a load of $load brings once, the spinner gone',
    ({ rows, shown }) => {
      const { seen, show } = loadingTable();
      expect(spinner()).not.toBeNull();
      expect(screen.queryByText('暂无数据')).toBeNull();

      show(false, rows);
      expect(spinner()).toBeNull();
      for (const text of shown) expect(screen.getByText(text)).toBeInTheDocument();
      expect(seen).toEqual(shown.map((text) => ({ text, underSpinner: false })));
    },
  );

  it('keeps the rows it has under the spinner while loading again, then takes the new ones', async () => {
    const { seen, show } = loadingTable();
    show(false, [{ id: 1 }]);
    show(true, [{ id: 1 }]);
    // The spinner comes back from a timer of its own.
    await waitFor(() => expect(spinner()).not.toBeNull());
    expect(screen.getByText('行1')).toBeInTheDocument();

    show(false, [{ id: 3 }]);
    expect(spinner()).toBeNull();
    expect(screen.queryByText('行1')).toBeNull();
    expect(screen.getByText('行3')).toBeInTheDocument();
    expect(seen).toEqual([
      { text: '行1', underSpinner: false },
      { text: '行3', underSpinner: false },
    ]);
  });
});
