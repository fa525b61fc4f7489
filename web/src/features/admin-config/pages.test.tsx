import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { findMessage } from '@/test/messages';
import { deferred, renderPage } from '@/test/pageRender';
import { backend as server, ok, refuse, type Outcome } from '@/test/backend';

const { configureApiClient } = await import('@/api/client');
const { default: AdminConfigCenterPage } = await import('./AdminConfigCenterPage');
const { default: AdminFinanceRulesPage } = await import('./AdminFinanceRulesPage');
const { default: AdminPlatformRulesPage } = await import('./AdminPlatformRulesPage');
const { default: AdminGlobalConfigPage } = await import('./AdminGlobalConfigPage');
const { default: AdminFeatureFlagsPage } = await import('./AdminFeatureFlagsPage');
const { default: AdminAuditLogPage } = await import('./AdminAuditLogPage');

const A = '/api/v3/admin';

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  message.destroy();
  vi.restoreAllMocks();
});

const VERSIONS = [
  {
    versionId: 103,
    version: 'v1.2',
    summary: '开通线下支付',
    publishedAt: '2024-01-01 16:30:00',
    publishedBy: '赵超管',
  },
  { versionId: 102, version: 'v1.1', summary: '提高上限', publishedAt: '2023-12-01T00:00:00Z', publishedBy: '系统' },
];

/** Holds the next request to the route; the returned call answers it and lets the reply reach the page. */
function holdOnce(method: string, path: string, outcome: Outcome) {
  const held = deferred<Outcome>();
  server.once(method, path, { later: held.promise });
  return () =>
    act(async () => {
      held.resolve(outcome);
      await new Promise((settle) => setTimeout(settle, 0));
    });
}

describe('configuration centre', () => {
  const STORED = '{\n  "stored": true\n}';

  function backend(
    editor: unknown = { currentVersion: 'v1.2', lastSavedAt: '2024-01-02 08:00:00', draftJson: STORED },
  ) {
    server.on('GET', `${A}/config-center/editor`, ok(editor));
    server.on('GET', `${A}/config-center/history`, ok({ versions: VERSIONS }));
  }
  const textArea = () => screen.findByRole('textbox', { name: '配置草稿（JSON）' });

  it('an editor state without a draft or a save time shows an empty text and "未保存"; versions show their times', async () => {
    backend({ currentVersion: 'v1.2' });
    renderPage(<AdminConfigCenterPage />);
    expect(await textArea()).toHaveValue('');
    expect(screen.getByText('未保存')).toBeInTheDocument();
    expect(screen.getByText('v1.2', { selector: 'strong' })).toBeInTheDocument();
    expect(screen.getByPlaceholderText('输入 JSON 配置...')).toBeInTheDocument();
    // Read as UTC and shown in Beijing time.
    expect(await screen.findByText('2024-01-02 00:30:00')).toBeInTheDocument();
    expect(screen.getByText('2023-12-01 08:00:00')).toBeInTheDocument();
  });

  it('an editor state of the wrong shape shows what it can: no label, "未保存", an empty draft', async () => {
    backend({ currentVersion: { label: 'v1.2' }, lastSavedAt: 1_700_000_000_000, draftJson: { stored: true } });
    renderPage(<AdminConfigCenterPage />);
    expect(await textArea()).toHaveValue('');
    expect(screen.getByText('未保存')).toBeInTheDocument();
    expect(screen.getByText('当前版本').closest('tr')).toHaveTextContent('当前版本最后保存未保存');
  });

  it.each([
    ['accepted', ok(true), '草稿已保存'],
    ['refused', refuse(400, '草稿过大'), '保存草稿失败: 草稿过大'],
  ])(
    'a draft that is not valid JSON is sent unchanged; %s, the page says what the back end answered',
    async (_, answer, shown) => {
      backend();
      server.on('POST', `${A}/config-center/draft`, answer);
      renderPage(<AdminConfigCenterPage />);
      const area = await textArea();
      await waitFor(() => expect(area).toHaveValue(STORED));
      await userEvent.clear(area);
      await userEvent.type(area, '{{"a": 1,');
      await userEvent.click(screen.getByRole('button', { name: /保存草稿/ }));
      await findMessage(shown);
      expect(server.sent('POST', `${A}/config-center/draft`).map((r) => r.json)).toEqual([{ json: '{"a": 1,' }]);
      expect(area).toHaveValue('{"a": 1,');
      // Nothing reloads after a save.
      expect(server.sent('GET', `${A}/config-center/editor`)).toHaveLength(1);
    },
  );

  it('publishing right after typing sends no body, then shows the stored draft in place of the typed text', async () => {
    backend();
    server.on('POST', `${A}/config-center/publish`, ok({ versionId: 104 }));
    renderPage(<AdminConfigCenterPage />);
    const area = await textArea();
    await waitFor(() => expect(area).toHaveValue(STORED));
    await userEvent.type(area, ' typed');
    await userEvent.click(screen.getByRole('button', { name: /发布/ }));
    await findMessage('配置已发布');
    expect(server.sent('POST', `${A}/config-center/publish`).map((r) => r.json)).toEqual([undefined]);
    await waitFor(() => expect(server.sent('GET', `${A}/config-center/editor`)).toHaveLength(2));
    expect(server.sent('GET', `${A}/config-center/history`)).toHaveLength(2);
    await waitFor(async () => expect(await textArea()).toHaveValue(STORED));
  });

  it('a refused publication keeps the typed text and reloads nothing', async () => {
    backend();
    server.on('POST', `${A}/config-center/publish`, refuse(409, '草稿不是有效的 JSON，无法发布'));
    renderPage(<AdminConfigCenterPage />);
    const area = await textArea();
    await waitFor(() => expect(area).toHaveValue(STORED));
    await userEvent.type(area, ' typed');
    await userEvent.click(screen.getByRole('button', { name: /发布/ }));
    await findMessage('发布失败: 草稿不是有效的 JSON，无法发布');
    expect(area).toHaveValue(`${STORED} typed`);
    expect(server.sent('GET', `${A}/config-center/editor`)).toHaveLength(1);
  });

  it.each([
    ['succeeds', ok(true), '已回滚到版本 #102', 2],
    ['fails', refuse(409, '已是当前版本'), '回滚失败: 已是当前版本', 1],
  ])(
    'a rollback asks with the label, sends the id, and when it %s says so and closes',
    async (_, answer, shown, loads) => {
      backend();
      server.on('POST', `${A}/config-center/rollback`, answer);
      renderPage(<AdminConfigCenterPage />);
      const row = (await screen.findByText('v1.1')).closest('tr') as HTMLElement;
      await userEvent.click(within(row).getByRole('button', { name: /回滚/ }));
      const question = await screen.findByText('确认回滚到版本 v1.1？');
      await userEvent.click(screen.getByRole('button', { name: /^确\s?认$/ }));
      await findMessage(shown);
      expect(server.sent('POST', `${A}/config-center/rollback`).map((r) => r.json)).toEqual([{ versionId: 102 }]);
      await waitFor(() => expect(question).not.toBeVisible());
      await waitFor(() => expect(server.sent('GET', `${A}/config-center/editor`)).toHaveLength(loads));
    },
  );

  it('an editor state that fails to load says why and leaves the card body empty; a failed history says nothing', async () => {
    server.on('GET', `${A}/config-center/editor`, refuse(403, '无权访问：需要平台管理员权限'));
    server.on('GET', `${A}/config-center/history`, refuse(400, '历史不可用'));
    renderPage(<AdminConfigCenterPage />);
    await findMessage('加载配置编辑器失败: 无权访问：需要平台管理员权限');
    expect(screen.queryByRole('textbox')).toBeNull();
    await waitFor(() => expect(server.sent('GET', `${A}/config-center/history`)).toHaveLength(1));
    expect(screen.queryByText(/历史不可用/)).toBeNull();
  });

  // Held open by the test until it calls the returned release.
  const button = (name: RegExp) => screen.getByRole('button', { name });

  it.each([
    ['保存草稿', /保存草稿/, /发\s?布/, 'draft', '草稿已保存'],
    ['发布', /发\s?布/, /保存草稿/, 'publish', '配置已发布'],
  ])(
    '"%s" is busy while its request runs: a double click sends once, and the other action waits',
    async (_, name, other, path, done) => {
      backend();
      server.on('POST', `${A}/config-center/${path}`, ok(true));
      const release = holdOnce('POST', `${A}/config-center/${path}`, ok(true));
      renderPage(<AdminConfigCenterPage />);
      await waitFor(async () => expect(await textArea()).toHaveValue(STORED));
      await userEvent.dblClick(button(name));
      expect(button(name)).toHaveClass('ant-btn-loading');
      expect(button(other)).toBeDisabled();
      await userEvent.click(button(other));
      await release();
      await findMessage(done);
      expect(button(name)).not.toHaveClass('ant-btn-loading');
      expect(button(other)).toBeEnabled();
      expect(server.requests.filter((r) => r.method === 'POST').map((r) => r.path)).toEqual([
        `${A}/config-center/${path}`,
      ]);
    },
  );

  it('while a rollback runs, no other version can be rolled back', async () => {
    backend();
    const release = holdOnce('POST', `${A}/config-center/rollback`, ok(true));
    renderPage(<AdminConfigCenterPage />);
    const rollbackOf = async (label: string) =>
      within((await screen.findByText(label, { selector: 'td' })).closest('tr') as HTMLElement).getByRole('button', {
        name: /回滚/,
      });
    await userEvent.click(await rollbackOf('v1.1'));
    await screen.findByText('确认回滚到版本 v1.1？');
    await userEvent.click(screen.getByRole('button', { name: /^确\s?认$/ }));
    expect(await rollbackOf('v1.2')).toBeDisabled();
    await userEvent.click(await rollbackOf('v1.2'));
    expect(screen.queryByText('确认回滚到版本 v1.2？')).toBeNull();
    await release();
    await findMessage('已回滚到版本 #102');
    expect(server.sent('POST', `${A}/config-center/rollback`).map((r) => r.json)).toEqual([{ versionId: 102 }]);
  });

  it("when two loads overlap, the later one's reply stands even if the earlier one answers last", async () => {
    const releaseEditor = holdOnce(
      'GET',
      `${A}/config-center/editor`,
      ok({ currentVersion: 'v1.1', draftJson: '{"old": true}' }),
    );
    const releaseHistory = holdOnce('GET', `${A}/config-center/history`, ok({ versions: VERSIONS.slice(1) }));
    server.on('GET', `${A}/config-center/editor`, ok({ currentVersion: 'v1.2', draftJson: STORED }));
    server.on('GET', `${A}/config-center/history`, ok({ versions: VERSIONS }));
    renderPage(<AdminConfigCenterPage />);
    await userEvent.click(button(/刷新/));
    await waitFor(async () => expect(await textArea()).toHaveValue(STORED));
    await screen.findByText('开通线下支付');
    await releaseEditor();
    await releaseHistory();
    expect(await textArea()).toHaveValue(STORED);
    expect(screen.getByText('v1.2', { selector: 'strong' })).toBeInTheDocument();
    expect(screen.getByText('开通线下支付')).toBeInTheDocument();
    expect(server.sent('GET', `${A}/config-center/editor`)).toHaveLength(2);
  });
});

const FINANCE = {
  settlementConfig: {
    goodsPlatformServiceFeeRate: 6,
    servicePlatformServiceFeeRate: 8,
    idlePlatformServiceFeeRate: 3,
    paymentChannelFeeRate: 0.6,
    currency: 'CNY',
  },
  stationConfig: { stationManagementFeeRate: 10 },
  settlementTiming: { tPlusDays: 7, qualityAfterSaleExtraDays: 15, singleLimit: 50000, dailyLimit: 200000 },
  per500mAnnualFee: 1200,
  updatedAt: '2024-01-01T00:00:00Z',
};
const PLATFORM = {
  maxPublications: 50,
  maxOrders: 200,
  maxActiveEntrust: 20,
  riskThreshold: 0.85,
  freezeDays: 7,
  updatedAt: 'x',
};
const GLOBAL = {
  per500mAnnualFee: 1200,
  idleVisibilityRadiusKm: 3,
  nearbySyncRadiusKm: 1.5,
  defaultMinStationSpacingMeters: 800,
  stationExpiryMonths: 12,
  idlePlatformServiceFeeRate: 3,
  mapKey: 'k',
};
const { currency: _currency, ...FINANCE_RATES } = FINANCE.settlementConfig;
const { updatedAt: _financeTime, ...FINANCE_FORM } = { ...FINANCE, settlementConfig: FINANCE_RATES };
const { updatedAt: _platformTime, ...PLATFORM_FORM } = PLATFORM;
const { mapKey: _mapKey, ...GLOBAL_FORM } = GLOBAL;

describe('rule forms', () => {
  const pages = [
    [
      '财务规则',
      AdminFinanceRulesPage,
      `${A}/finance-rules`,
      'POST',
      `${A}/finance-rules`,
      FINANCE,
      FINANCE_FORM,
      '商品服务费率',
      '加载财务规则失败: ',
    ],
    [
      '系统规则',
      AdminPlatformRulesPage,
      `${A}/platform-rules`,
      'PUT',
      `${A}/platform-rules/quota`,
      PLATFORM,
      PLATFORM_FORM,
      '最大发布数 MaxPublications',
      '加载系统规则失败: ',
    ],
    [
      '全局配置',
      AdminGlobalConfigPage,
      `${A}/global-config`,
      'PUT',
      `${A}/global-config`,
      GLOBAL,
      GLOBAL_FORM,
      '过期月数',
      '加载全局配置失败: ',
    ],
  ] as const;

  it.each(pages)(
    '%s: the loaded reply fills the form; "保存" sends only the form\'s fields and does not reload',
    async (title, Page, getPath, method, savePath, reply, sentBody) => {
      server.on('GET', getPath, ok(reply));
      server.on(method, savePath, ok(true));
      renderPage(<Page />);
      expect(await screen.findByText(title)).toBeInTheDocument();
      await userEvent.click(await screen.findByRole('button', { name: /保存/ }));
      await findMessage(`${title}已保存`);
      expect(server.sent(method, savePath).map((r) => r.json)).toEqual([sentBody]);
      expect(server.sent('GET', getPath)).toHaveLength(1);
    },
  );

  it.each(pages)(
    "%s: an empty field refuses to save with the locale's message naming it",
    async (_, Page, getPath, method, savePath, reply, _body, label) => {
      server.on('GET', getPath, ok(reply));
      renderPage(<Page />);
      const input = await screen.findByRole('spinbutton', { name: label });
      await waitFor(() => expect(input).not.toHaveValue(''));
      await userEvent.clear(input);
      await userEvent.click(screen.getByRole('button', { name: /保存/ }));
      expect(await screen.findByText(`请输入${label}`)).toBeInTheDocument();
      expect(server.sent(method, savePath)).toEqual([]);
    },
  );

  it.each(pages)(
    '%s: a refused save says why and keeps what was typed; a failed load names the step',
    async (title, Page, getPath, method, savePath, reply, _body, label, loadFailure) => {
      server.on('GET', getPath, ok(reply));
      server.on(method, savePath, refuse(400, `${title}字段无效`));
      renderPage(<Page />);
      const input = await screen.findByRole('spinbutton', { name: label });
      await waitFor(() => expect(input).not.toHaveValue(''));
      await userEvent.clear(input);
      await userEvent.type(input, '5');
      await userEvent.click(screen.getByRole('button', { name: /保存/ }));
      await findMessage(`保存失败: ${title}字段无效`);
      // A field with a fractional step shows its decimals.
      expect(Number((input as HTMLInputElement).value)).toBe(5);

      server.on('GET', getPath, refuse(403, '无权访问'));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await findMessage(`${loadFailure}无权访问`);
      // The form was hidden while loading; what was typed is still there.
      await waitFor(async () =>
        expect(Number(((await screen.findByRole('spinbutton', { name: label })) as HTMLInputElement).value)).toBe(5),
      );
    },
  );

  it('"刷新" replaces typed values with the reply, a field the reply lacks included', async () => {
    server.on('GET', `${A}/platform-rules`, ok(PLATFORM));
    renderPage(<AdminPlatformRulesPage />);
    const input = await screen.findByRole('spinbutton', { name: '风控阈值' });
    await waitFor(() => expect(input).toHaveValue('0.85'));
    await userEvent.clear(input);
    await userEvent.type(input, '3');
    const { riskThreshold: _gone, ...withoutThreshold } = PLATFORM;
    server.on('GET', `${A}/platform-rules`, ok({ ...withoutThreshold, maxOrders: 300 }));
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await waitFor(async () =>
      expect(await screen.findByRole('spinbutton', { name: '最大订单数 MaxOrders' })).toHaveValue('300'),
    );
    expect(screen.getByRole('spinbutton', { name: '风控阈值' })).toHaveValue('');
  });

  it.each([
    ['first then second', [0, 1]],
    ['second then first', [1, 0]],
  ])(
    'two quick "刷新" answered %s fill in the second reply; a failed load after it keeps what was typed',
    async (_name, order) => {
      const PATH = `${A}/platform-rules`;
      server.on('GET', PATH, ok(PLATFORM));
      renderPage(<AdminPlatformRulesPage />);
      const orders = () => screen.findByRole('spinbutton', { name: '最大订单数 MaxOrders' });
      await waitFor(async () => expect(await orders()).toHaveValue('200'));
      const release = [
        holdOnce('GET', PATH, ok({ ...PLATFORM, maxOrders: 301 })),
        holdOnce('GET', PATH, ok({ ...PLATFORM, maxOrders: 302 })),
      ];
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      for (const i of order) await release[i]();
      await waitFor(async () => expect(await orders()).toHaveValue('302'));

      await userEvent.clear(await orders());
      await userEvent.type(await orders(), '7');
      server.on('GET', PATH, refuse(403, '无权访问'));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await findMessage('加载系统规则失败: 无权访问');
      await waitFor(async () => expect(await orders()).toHaveValue('7'));
      await new Promise((settle) => setTimeout(settle, 50));
      expect(await orders()).toHaveValue('7');
    },
  );
});

describe('feature flags', () => {
  const PATH = `${A}/commerce-feature-flags`;

  it('sends the whole object back: keys beyond the five kept, a missing key toggled on sent as true', async () => {
    server.on(
      'GET',
      PATH,
      ok({ commerceTrade: true, runner: false, refundSimulation: false, offlinePay: true, groupBuyPilot: false }),
    );
    server.on('POST', PATH, ok(true));
    renderPage(<AdminFeatureFlagsPage />);
    const direct = await screen.findByRole('switch', { name: '商户直收' });
    expect(direct).not.toBeChecked();
    expect(screen.getByRole('switch', { name: '商业交易' })).toBeChecked();
    expect(screen.getByText('商户直接收款功能开关')).toBeInTheDocument();
    await userEvent.click(direct);
    await userEvent.click(screen.getByRole('switch', { name: '商业交易' }));
    expect(server.sent('POST', PATH)).toEqual([]);
    await userEvent.click(screen.getByRole('button', { name: /保存/ }));
    await findMessage('经营开关已保存');
    expect(server.sent('POST', PATH).map((r) => r.json)).toEqual([
      {
        commerceTrade: false,
        runner: false,
        refundSimulation: false,
        offlinePay: true,
        groupBuyPilot: false,
        merchantDirectCollection: true,
      },
    ]);
  });

  it('a failed first load says why and keeps the spinner; a failed save keeps the toggles', async () => {
    server.once('GET', PATH, refuse(403, '无权访问'));
    server.on('GET', PATH, ok({ runner: false }));
    server.on('POST', PATH, refuse(400, '字段 runner 无效'));
    const view = renderPage(<AdminFeatureFlagsPage />);
    await findMessage('加载经营开关失败: 无权访问');
    expect(screen.queryByRole('switch')).toBeNull();
    expect(view.container.querySelector('.ant-spin')).not.toBeNull();

    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await userEvent.click(await screen.findByRole('switch', { name: '跑腿服务' }));
    await userEvent.click(screen.getByRole('button', { name: /保存/ }));
    await findMessage('保存失败: 字段 runner 无效');
    expect(screen.getByRole('switch', { name: '跑腿服务' })).toBeChecked();
  });
});

describe('audit log', () => {
  const PATH = `${A}/audit-logs`;
  const entry = (id: number, detailJson?: string) => ({
    id,
    operatorName: '赵超管',
    action: 'config.publish',
    target: '配置中心',
    detailJson,
    ipAddress: '10.0.0.1',
    createdAt: '2024-01-01 10:00:00',
  });

  it('asks for the latest 50; cuts a long detail at 200 characters, shows "-" for none, and counts the total', async () => {
    const long = `{"k":"${'x'.repeat(300)}"}`;
    server.on(
      'GET',
      PATH,
      ok({
        entries: [
          entry(12, long),
          entry(11),
          entry(10, ''),
          ...Array.from({ length: 9 }, (_, i) => entry(9 - i, '{}')),
        ],
      }),
    );
    renderPage(<AdminAuditLogPage />);
    expect(await screen.findByText(long.slice(0, 200))).toBeInTheDocument();
    expect(screen.queryByText(long)).toBeNull();
    expect(screen.getAllByText('-')).toHaveLength(2);
    expect(screen.getByText('共 12 条')).toBeInTheDocument();
    // 10 rows a page.
    expect(screen.getAllByText('config.publish')).toHaveLength(10);
    expect(server.sent('GET', PATH).map((r) => r.query)).toEqual([{ limit: '50' }]);
  });

  it('a failed load names the step and keeps the rows', async () => {
    server.on('GET', PATH, ok({ entries: [entry(1, '{}')] }));
    renderPage(<AdminAuditLogPage />);
    await screen.findByText('config.publish');
    server.on('GET', PATH, refuse(403, '无权访问'));
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await findMessage('加载操作日志失败: 无权访问');
    expect(screen.getByText('config.publish')).toBeInTheDocument();
  });
});
