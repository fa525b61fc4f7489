import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { findMessage } from '@/test/messages';
import { deferred, renderPage } from '@/test/pageRender';
import { backend, ok, refuse, type Outcome } from '@/test/backend';
import { JSON_SYNTAX_ERROR, NOT_AN_OBJECT_ERROR } from './jsonDocument';

const { configureApiClient } = await import('@/api/client');
const { default: AdminLegalConfigPage } = await import('./AdminLegalConfigPage');
const { default: AdminHelpCenterPage } = await import('./AdminHelpCenterPage');
const { default: AdminRecommendTagsPage } = await import('./AdminRecommendTagsPage');
const { default: AdminEntryConfigPage } = await import('./AdminEntryConfigPage');
const { default: AdminContactConfigPage } = await import('./AdminContactConfigPage');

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

// Typing braces through user-event needs escaping; a change event sets the text as it is.
const setText = (area: HTMLElement, text: string) => fireEvent.change(area, { target: { value: text } });

describe.each([
  [
    '法律文档配置',
    AdminLegalConfigPage,
    `${A}/legal-config`,
    '法律配置已保存',
    '加载法律配置失败: ',
    'serviceAgreement',
  ],
  [
    '帮助中心配置',
    AdminHelpCenterPage,
    `${A}/help-center-config`,
    '帮助中心配置已保存',
    '加载帮助中心配置失败: ',
    'contactInfo',
  ],
] as const)('%s', (title, Page, path, savedText, loadFailure, sampleKey) => {
  const STORED = { a: 1, nested: { b: [true] } };

  it('shows the object indented by two spaces; valid JSON is posted as parsed and the text is kept as typed', async () => {
    backend.on('GET', path, ok(STORED));
    backend.on('POST', path, ok(true));
    renderPage(<Page />);
    const area = await screen.findByRole('textbox', { name: title });
    expect(area).toHaveValue(JSON.stringify(STORED, null, 2));
    expect(area.getAttribute('placeholder')).toContain(`"${sampleKey}"`);
    setText(area, '{"any":   "key"}');
    await userEvent.click(screen.getByRole('button', { name: /保存/ }));
    await findMessage(savedText);
    expect(backend.sent('POST', path).map((r) => r.json)).toEqual([{ any: 'key' }]);
    expect(area).toHaveValue('{"any":   "key"}');
  });

  it.each([
    ['empty', '', JSON_SYNTAX_ERROR],
    ['a trailing comma', '{"a": 1,}', JSON_SYNTAX_ERROR],
    ['null', 'null', NOT_AN_OBJECT_ERROR],
    ['a number', '0', NOT_AN_OBJECT_ERROR],
    ['a text', '"x"', NOT_AN_OBJECT_ERROR],
    ['a list', '[1, 2]', NOT_AN_OBJECT_ERROR],
  ])('text that is %s is refused with a message and nothing is sent', async (_, text, error) => {
    backend.on('GET', path, ok(STORED));
    renderPage(<Page />);
    const area = await screen.findByRole('textbox', { name: title });
    setText(area, text);
    await userEvent.click(screen.getByRole('button', { name: /保存/ }));
    await findMessage(error);
    expect(backend.sent('POST', path)).toEqual([]);
    expect(area).toHaveValue(text);
  });

  it('a failed first load shows the card with an empty text; a failed save keeps the edits; "刷新" replaces them', async () => {
    backend.once('GET', path, refuse(403, `${title}无权访问`));
    backend.on('POST', path, refuse(400, `${title}过大`));
    renderPage(<Page />);
    await findMessage(`${loadFailure}${title}无权访问`);
    const area = await screen.findByRole('textbox', { name: title });
    expect(area).toHaveValue('');

    setText(area, '{"edited": 1}');
    await userEvent.click(screen.getByRole('button', { name: /保存/ }));
    await findMessage(`保存失败: ${title}过大`);
    expect(area).toHaveValue('{"edited": 1}');

    backend.on('GET', path, ok(STORED));
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await waitFor(() =>
      expect(screen.getByRole('textbox', { name: title })).toHaveValue(JSON.stringify(STORED, null, 2)),
    );
  });
});

describe('recommend tags', () => {
  const PATH = `${A}/recommend-tags`;
  const TAGS = [
    {
      id: 1,
      name: '新鲜果蔬',
      targetType: 'goods',
      scope: 'commerce',
      imageUrl: 'https://img.example.com/a.png',
      status: 'active',
      sort: 10,
    },
    { id: 2, name: '明星站点', targetType: 'station', scope: 'station', imageUrl: '', status: 'inactive', sort: 20 },
  ];
  const dialog = () => screen.findByRole('dialog', { name: '新建推荐标签' });

  it('lists the tags with their status labels, and says so when there are none', async () => {
    backend.once('GET', PATH, ok({ items: [] }));
    backend.on('GET', PATH, ok({ items: TAGS }));
    renderPage(<AdminRecommendTagsPage />);
    expect(await screen.findByText('暂无标签')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('已上架')).toBeInTheDocument();
    expect(screen.getByText('已下架')).toBeInTheDocument();
    expect(screen.getByText('goods')).toBeInTheDocument();
  });

  it('a new tag left with its defaults is sent with status active and sort 0 and no image; the list reloads', async () => {
    backend.on('GET', PATH, ok({ items: TAGS }));
    backend.on('POST', PATH, ok({ id: 3 }));
    renderPage(<AdminRecommendTagsPage />);
    await screen.findByText('新鲜果蔬');
    await userEvent.click(screen.getByRole('button', { name: /新建标签/ }));
    const form = await dialog();
    await userEvent.type(within(form).getByLabelText('名称'), '家电维修');
    await userEvent.click(within(form).getByLabelText('目标类型'));
    await userEvent.click(await screen.findByTitle('服务'));
    await userEvent.click(within(form).getByRole('button', { name: /确\s?定/ }));
    await findMessage('保存成功');
    expect(backend.sent('POST', PATH).map((r) => r.json)).toEqual([
      { name: '家电维修', targetType: 'service', status: 'active', sort: 0 },
    ]);
    await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(2));
    await waitFor(() => expect(form).not.toBeVisible());
  });

  it("a missing name or type shows the locale's messages and sends nothing; a refused creation keeps the dialog and its input", async () => {
    backend.on('GET', PATH, ok({ items: TAGS }));
    backend.on('POST', PATH, refuse(409, '标签名称已存在'));
    renderPage(<AdminRecommendTagsPage />);
    await screen.findByText('新鲜果蔬');
    await userEvent.click(screen.getByRole('button', { name: /新建标签/ }));
    const form = await dialog();
    await userEvent.click(within(form).getByRole('button', { name: /确\s?定/ }));
    expect(await within(form).findByText('请输入名称')).toBeInTheDocument();
    expect(within(form).getByText('请输入目标类型')).toBeInTheDocument();
    expect(backend.sent('POST', PATH)).toEqual([]);

    await userEvent.type(within(form).getByLabelText('名称'), '新鲜果蔬');
    await userEvent.click(within(form).getByLabelText('目标类型'));
    await userEvent.click(await screen.findByTitle('商品'));
    await userEvent.click(within(form).getByRole('button', { name: /确\s?定/ }));
    await findMessage('保存失败: 标签名称已存在');
    expect(form).toBeVisible();
    expect(within(form).getByLabelText('名称')).toHaveValue('新鲜果蔬');
  });

  it('a failed load says "加载失败: " with the reason', async () => {
    backend.on('GET', PATH, refuse(403, '标签无权访问'));
    renderPage(<AdminRecommendTagsPage />);
    await findMessage('加载失败: 标签无权访问');
  });
});

describe('entry configuration', () => {
  const PATH = `${A}/entry-config`;

  it('lists the entries read only, with the empty text and the load failure', async () => {
    backend.once('GET', PATH, ok({ items: [] }));
    backend.once(
      'GET',
      PATH,
      ok({
        items: [
          {
            id: 1,
            entryKey: 'merchant',
            displayName: '便民服务站',
            scope: 'home',
            regionId: 9,
            sort: 10,
            imageUrl: '',
            topText: '附近好店',
          },
        ],
      }),
    );
    backend.on('GET', PATH, refuse(403, '入口无权访问'));
    renderPage(<AdminEntryConfigPage />);
    expect(await screen.findByText('暂无入口配置')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByText('便民服务站')).toBeInTheDocument();
    expect(screen.getByText('附近好店')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    await findMessage('加载入口配置失败: 入口无权访问');
    expect(screen.getByText('便民服务站')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /保存|新建/ })).toBeNull();
  });
});

describe('contact configuration', () => {
  const PATH = `${A}/contact-config`;
  const CONTACT = {
    servicePhone: '400-888-8888',
    serviceWechat: 'orvane_service',
    serviceImageUrl: 'https://img.example.com/qr.png',
    emergencyPhone: '110',
    serviceHours: '9:00-21:00',
    note: '节假日顺延',
  };
  const saveButton = () => screen.findByRole('button', { name: /保存/ });

  it.each([
    ['without canEdit', CONTACT],
    ['with canEdit false', { ...CONTACT, canEdit: false }],
  ])('a reply %s leaves "保存" disabled', async (_, reply) => {
    backend.on('GET', PATH, ok(reply));
    renderPage(<AdminContactConfigPage />);
    expect(await screen.findByDisplayValue('400-888-8888')).toBeInTheDocument();
    expect(await saveButton()).toBeDisabled();
  });

  it('posts the six fields, canEdit left out, and does not reload; a refused save keeps the input', async () => {
    backend.on('GET', PATH, ok({ ...CONTACT, canEdit: true }));
    backend.once('POST', PATH, ok(true));
    backend.on('POST', PATH, refuse(400, '字段 note 无效'));
    renderPage(<AdminContactConfigPage />);
    const phone = await screen.findByDisplayValue('400-888-8888');
    expect(screen.getByPlaceholderText('如：110 / 120')).toHaveValue('110');
    await userEvent.clear(phone);
    await userEvent.type(phone, '400-000-0000');
    await userEvent.click(await saveButton());
    await findMessage('联系方式配置已保存');
    expect(backend.sent('POST', PATH).map((r) => r.json)).toEqual([{ ...CONTACT, servicePhone: '400-000-0000' }]);
    expect(backend.sent('GET', PATH)).toHaveLength(1);

    await userEvent.type(screen.getByLabelText('备注'), '！');
    await userEvent.click(await saveButton());
    await findMessage('保存失败: 字段 note 无效');
    expect(screen.getByLabelText('备注')).toHaveValue('节假日顺延！');
  });

  it('a failed load names the step; after a reply that refused editing, a reload keeps the form in place of the spinner', async () => {
    backend.once('GET', PATH, refuse(403, '联系方式无权访问'));
    backend.once('GET', PATH, ok({ ...CONTACT, canEdit: false }));
    let release: (value: ReturnType<typeof ok>) => void = () => {};
    backend.on('GET', PATH, { later: new Promise((resolve) => (release = resolve)) });
    const view = renderPage(<AdminContactConfigPage />);
    await findMessage('加载联系方式配置失败: 联系方式无权访问');
    expect(await saveButton()).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    expect(await screen.findByDisplayValue('400-888-8888')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
    // The third load is held open: the form stays, no spinner.
    await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(3));
    expect(view.container.querySelector('.ant-spin')).toBeNull();
    expect(screen.getByDisplayValue('400-888-8888')).toBeInTheDocument();
    release(ok({ ...CONTACT, canEdit: true }));
    await waitFor(async () => expect(await saveButton()).toBeEnabled());
  });
  it.each([
    ['first then second', [0, 1]],
    ['second then first', [1, 0]],
  ])(
    'two quick "刷新" answered %s fill in the second reply; a failed load after it keeps what was typed',
    async (_name, order) => {
      // A reply that refuses editing keeps the form, and its "刷新", on the page while loading.
      backend.on('GET', PATH, ok({ ...CONTACT, canEdit: false }));
      renderPage(<AdminContactConfigPage />);
      const phone = () => screen.findByPlaceholderText('如：400-888-8888');
      await waitFor(async () => expect(await phone()).toHaveValue('400-888-8888'));
      const held = [deferred<Outcome>(), deferred<Outcome>()];
      for (const h of held) backend.once('GET', PATH, { later: h.promise });
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      for (const i of order) {
        await act(async () => {
          held[i].resolve(ok({ ...CONTACT, canEdit: false, servicePhone: `400-000-000${i + 1}` }));
          await new Promise((settle) => setTimeout(settle, 0));
        });
      }
      await waitFor(async () => expect(await phone()).toHaveValue('400-000-0002'));

      await userEvent.clear(await phone());
      await userEvent.type(await phone(), '110');
      backend.on('GET', PATH, refuse(403, '无权访问'));
      await userEvent.click(screen.getByRole('button', { name: /刷新/ }));
      await findMessage('加载联系方式配置失败: 无权访问');
      await new Promise((settle) => setTimeout(settle, 50));
      expect(await phone()).toHaveValue('110');
    },
  );
});
