import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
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
