// Every table of the workbench goes through here, so they all read the same at the window's size:
// each column is as wide as its content (headers, dates and ids stay on one line), a table wider
// than its card scrolls sideways inside the card rather than squeezing its columns, and a column
// marked `ellipsis` holds long texts to one line of its `width`, cut with "…", the whole text on hover.
import { useEffect, useState, type ReactNode } from 'react';
import { Table, type TableColumnsType, type TableProps } from 'antd';

/** Where a long-text column gives no width of its own. */
export const CLIP_WIDTH = 240;

/** One line of at most `width` px; the whole text is the hover title. */
export function ClippedText({ width = CLIP_WIDTH, children }: { width?: number; children: ReactNode }) {
  const title = typeof children === 'string' || typeof children === 'number' ? String(children) : undefined;
  return (
    <span className="qm-clip" style={{ maxWidth: width }} title={title}>
      {children}
    </span>
  );
}

// Each column is as wide as its content, so a `width` only says where a marked column cuts its
// texts. In a table laid out by its content the library's own ellipsis never cuts (the column
// just grows), so a marked column renders its cells clipped instead.
function clipped<Row>(columns: TableColumnsType<Row>): TableColumnsType<Row> {
  return columns.map((column) => {
    if ('children' in column && column.children) return { ...column, children: clipped(column.children) };
    const { ellipsis, width, ...rest } = column;
    if (!ellipsis) return rest;
    const { render } = rest;
    const limit = typeof width === 'number' ? width : CLIP_WIDTH;
    return {
      ...rest,
      render: (value: unknown, row: Row, index: number) => {
        const shown = render ? render(value, row, index) : value;
        return <ClippedText width={limit}>{shown as ReactNode}</ClippedText>;
      },
    };
  });
}

// The table wraps its body in a spinner that clears its "spinning" look only in an effect after
// `loading` turns false. Rows that came in the same commit would be styled under that look and
// then all over again once it goes. So when a load ends the table first shows one commit more of
// the rows it spun over, with `loading` already false (it still looks as it did while loading),
// and takes the new rows in the commit where the spinner's look goes: this component's effect
// runs after the spinner's, so both updates render together.
function useRowsAfterSpinner<Row>(loading: TableProps<Row>['loading'], rows: TableProps<Row>['dataSource']) {
  const spinning = typeof loading === 'object' && loading !== null ? loading.spinning !== false : Boolean(loading);
  const [spunOver, setSpunOver] = useState<{ rows: TableProps<Row>['dataSource'] } | null>(null);
  if (spinning && (spunOver === null || spunOver.rows !== rows)) setSpunOver({ rows });
  const ending = !spinning && spunOver !== null;
  useEffect(() => {
    if (ending) setSpunOver(null);
  }, [ending]);
  return ending ? { held: true, rows: spunOver.rows } : { held: false, rows };
}

export default function DataTable<Row extends object>({
  columns,
  scroll,
  loading,
  dataSource,
  locale,
  ...table
}: TableProps<Row>) {
  const shown = useRowsAfterSpinner(loading, dataSource);
  return (
    <Table<Row>
      tableLayout="auto"
      {...table}
      loading={loading}
      dataSource={shown.rows}
      // While spinning over no rows at all the table shows no empty text; the held commit keeps that.
      locale={shown.held && shown.rows == null ? { ...locale, emptyText: null } : locale}
      columns={columns && clipped(columns)}
      scroll={{ x: 'max-content', ...scroll }}
    />
  );
}
