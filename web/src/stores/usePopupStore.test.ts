import { describe, expect, it } from 'vitest';
import { usePopupStore } from '@/stores/usePopupStore';

describe('pop-up queue', () => {
  it('eleven pushes keep ten, the oldest shown is the second pushed, and dismiss removes by id', () => {
    usePopupStore.getState().clear();
    for (let i = 1; i <= 11; i++) usePopupStore.getState().push({ type: 'new_order', title: `#${i}` });
    const { items } = usePopupStore.getState();
    expect(items.map((i) => i.title)).toEqual(['#2', '#3', '#4', '#5', '#6', '#7', '#8', '#9', '#10', '#11']);
    expect(new Set(items.map((i) => i.id)).size).toBe(10);
    expect(items[0].id).toMatch(/^popup_\d+_\d+$/);
    usePopupStore.getState().dismiss(items[0].id);
    expect(usePopupStore.getState().items[0].title).toBe('#3');
  });
});
