// The lint rules hold only while the config still resolves '@/' and names the
// folders right; a broken resolver lets every import through without a word.
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

let eslint: ESLint;
// Loading the config and reading the module graph once takes a while on a busy machine.
beforeAll(async () => {
  eslint = new ESLint();
  await eslint.lintText("export * from '@/App';\n", { filePath: 'src/probe.ts' });
}, 120_000);

async function ruleIds(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return result.messages.map((m) => m.ruleId ?? m.message);
}

const zone = 'import-x/no-restricted-paths';

describe('the import direction', () => {
  it.each([
    { file: 'src/services/probe.ts', from: '@/stores/useAuthStore', found: [zone] },
    { file: 'src/stores/probe.ts', from: '@/services/notificationStream', found: [] },
    { file: 'src/api/probe.ts', from: '@/services/notification/toasts', found: [zone] },
    { file: 'src/host/probe.ts', from: '@/api/client', found: [zone] },
    { file: 'src/shared/probe.ts', from: '@/components/PageSkeleton', found: [zone] },
    { file: 'src/shared/probe.ts', from: '@/api/client', found: [zone] },
    { file: 'src/host/probe.ts', from: '@/shared/records', found: [] },
    { file: 'src/components/probe.tsx', from: '@/layout/MainLayout', found: [zone] },
    { file: 'src/layout/probe.tsx', from: '@/features/orders/OrdersHubPage', found: [zone] },
    { file: 'src/layout/probe.tsx', from: '@/routes', found: [zone] },
    { file: 'src/features/orders/probe.tsx', from: '@/layout/MainLayout', found: [] },
    { file: 'src/features/orders/probe.tsx', from: '@/features/orders/OrderDetailPage', found: [] },
    { file: 'src/features/orders/probe.tsx', from: './OrderDetailPage', found: [] },
    { file: 'src/features/orders/probe.tsx', from: '@/features/chat/ChatListPage', found: [zone] },
    { file: 'src/features/orders/probe.tsx', from: '@/pages/login/LoginPage', found: [zone] },
    { file: 'src/features/orders/probe.tsx', from: '@/features/registry', found: [zone, zone] },
    { file: 'src/pages/login/probe.tsx', from: '@/features/orders/OrdersHubPage', found: [zone] },
    { file: 'src/routes.tsx', from: '@/features/orders/OrdersHubPage', found: [] },
    { file: 'src/stores/probe.ts', from: '@/host/ipc', found: [zone] },
    { file: 'src/host/probe.ts', from: '@/host/ipc', found: [] },
    { file: 'src/stores/probe.ts', from: '@/test/fakeHost', found: [zone] },
    // Tests may set up any layer, but not reach into another page area.
    { file: 'src/services/probe.test.ts', from: '@/stores/useAuthStore', found: [] },
    { file: 'src/features/orders/probe.test.tsx', from: '@/features/chat/ChatListPage', found: [zone] },
  ])('$file importing $from: $found', { timeout: 60_000 }, async ({ file, from, found }) => {
    expect(await ruleIds(file, `import * as probe from '${from}';\nexport const all = probe;\n`)).toEqual(found);
  });
});

describe('the hooks rules', () => {
  it.each([
    {
      name: 'a hook behind a condition',
      code: "import { useState } from 'react';\nexport function Probe({ on }: { on: boolean }) {\n  if (on) useState(0);\n  return null;\n}\n",
      found: ['react-hooks/rules-of-hooks'],
    },
    {
      name: 'an effect missing a dependency',
      code: "import { useEffect } from 'react';\nexport function Probe({ id }: { id: string }) {\n  useEffect(() => console.log(id), []);\n  return null;\n}\n",
      found: ['react-hooks/exhaustive-deps'],
    },
  ])('$name', { timeout: 60_000 }, async ({ code, found }) => {
    expect(await ruleIds('src/components/Probe.tsx', code)).toEqual(found);
  });
});

describe("the workbench's one table", () => {
  it.each([
    {
      file: 'src/features/orders/Probe.tsx',
      code: "import { Table } from 'antd';\nexport const T = Table;\n",
      found: ['no-restricted-imports'],
    },
    { file: 'src/features/orders/Probe.tsx', code: "import { Tag } from 'antd';\nexport const T = Tag;\n", found: [] },
    {
      file: 'src/components/DataTable.tsx',
      code: "import { Table } from 'antd';\nexport const T = Table;\n",
      found: [],
    },
  ])('$file: $code', { timeout: 60_000 }, async ({ file, code, found }) => {
    expect(await ruleIds(file, code)).toEqual(found);
  });
});
