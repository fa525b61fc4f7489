import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { Button, Input, Select, Tag } from 'antd';

// The sheet's overrides name the component library's classes; a class the library
// no longer renders leaves its rule dead without any error.
const sheet = readFileSync(join(import.meta.dirname, 'global.css'), 'utf8');
const radiusRule = /([^{}]+)\{\s*border-radius:\s*4px;\s*\}/.exec(sheet);
const radiusSelectors = (radiusRule?.[1] ?? '').split(',').map((s) => s.trim());

describe('the control radius override', () => {
  it('covers the Select, and every class it names is one the library renders', () => {
    const { container } = render(
      <>
        <Button>按钮</Button>
        <Input />
        <Select options={[{ value: 1, label: '一' }]} />
        <Tag>标签</Tag>
      </>,
    );
    expect(radiusSelectors.some((s) => s.startsWith('.ant-select'))).toBe(true);
    for (const selector of radiusSelectors) expect(container.querySelector(selector), selector).not.toBeNull();
  });
});
