import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import PageSkeleton, { type PageSkeletonProps } from '@/components/PageSkeleton';

function shape(container: HTMLElement) {
  return [...container.querySelectorAll('.ant-card')].map(
    (card) => card.querySelectorAll('.ant-skeleton-active .ant-skeleton-paragraph > li').length,
  );
}

describe('PageSkeleton', () => {
  it.each<[string, PageSkeletonProps, number[]]>([
    ['by default one card of three lines', {}, [3]],
    ['a card with the rows asked for', { rows: 5 }, [5]],
    ['a list of three cards of two lines by default', { type: 'list' }, [2, 2, 2]],
    ['a list with one card per row', { type: 'list', rows: 4 }, [2, 2, 2, 2]],
  ])('%s', (_name, props, lines) => {
    const { container } = render(<PageSkeleton {...props} />);
    expect(shape(container)).toEqual(lines);
  });
});
