import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { message } from 'antd';
import { findMessage, shownMessages } from '@/test/messages';
import { deferred, renderPage } from '@/test/pageRender';
import { backend, ok, refuse, type Outcome } from '@/test/backend';

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const { default: HomeDecorationPage } = await import('./HomeDecorationPage');
const { normaliseDecoration, writeDecoration } = await import('./decoration');

// The editor is one large form; each step re-renders all of it, which a loaded machine feels.
vi.setConfig({ testTimeout: 60_000 });

const PATH = '/api/v3/admin/home-decoration';
const DRAFT = `${PATH}/draft`;
const PUBLISH = `${PATH}/publish`;
const UPLOAD = '/api/v3/system/upload-image';

const PUBLISHED = {
  heroTitle: '线上标题',
  heroBanners: [{ id: 1, imageUrl: '/uploads/home_decor/b1.png', sort: 10 }],
};
const DRAFT_DOC = {
  heroTitle: '邻里生活圈',
  heroSubtitle: '副标题',
  backdropImageUrl: '/uploads/home_decor/back.png',
  heroBanners: [
    { id: 1, imageUrl: '/uploads/home_decor/b1.png', sort: 10 },
    { id: 2, imageUrl: '/uploads/home_decor/b2.png', sort: 20 },
  ],
  quickEntries: [
    { key: 'merchant', label: '便民服务站', enabled: true, sort: 10 },
    { key: 'info', label: '便民信息', enabled: true, sort: 20 },
    { key: 'runner', label: '跑腿代办', enabled: true, sort: 30 },
  ],
  moreActions: [{ action: 'feedback', label: '意见反馈', desc: '说说你的想法', enabled: true, sort: 10 }],
};
const STATE = {
  draft: DRAFT_DOC,
  published: PUBLISHED,
  publishedVersion: 3,
  publishedAt: '2024-01-01 16:30:00',
  history: [
    { version: 3, summary: '春季版头', publishedAt: '2024-01-01 16:30:00', operatorId: 'u-admin' },
    { version: 2, summary: '', publishedAt: '2023-12-01T00:00:00Z', operatorId: 'u-admin' },
  ],
};

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  message.destroy();
  vi.restoreAllMocks();
});

async function open(state: unknown = STATE) {
  backend.on('GET', PATH, ok(state));
  renderPage(<HomeDecorationPage />);
  await screen.findByText('结构化编辑');
}

// Role queries walk the whole accessibility tree, which is slow on a page this size;
// these look elements up by their text or label instead.
const heroTitle = () => screen.getByLabelText('主标题 (heroTitle)');
const button = (text: string) => screen.getByText(text, { selector: 'button span' }).closest('button') as HTMLElement;
const group = (name: string) => {
  const found = document.querySelector<HTMLElement>(`[role="group"][aria-label="${name}"]`);
  if (found === null) throw new Error(`no group ${name}`);
  return found;
};
const tab = (text: string) => screen.getByText(text, { selector: '.ant-tabs-tab-btn, .ant-tabs-tab-btn span' });
const card = (title: RegExp) => screen.getByText(title).closest('.ant-card') as HTMLElement;
const fileInput = (text: string, scope: HTMLElement = document.body) => {
  const upload = Array.from(scope.querySelectorAll<HTMLElement>('.ant-upload')).find((u) =>
    u.textContent?.includes(text),
  );
  if (upload === undefined) throw new Error(`no upload button ${text}`);
  return upload.querySelector('input[type=file]') as HTMLInputElement;
};
const png = (name = 'a.png', type = 'image/png') => new File([new Uint8Array([137, 80, 78, 71])], name, { type });
const bodies = (path: string) => backend.sent('POST', path).map((r) => r.json);
const uploadedCategory = (index = 0) => {
  const body = new TextDecoder().decode(backend.sent('POST', UPLOAD)[index].body as Uint8Array);
  return /name="category"\r\n\r\n([a-z_]+)\r\n/.exec(body)?.[1];
};

describe('loading', () => {
  it('opens the draft, with the version on line in the header', async () => {
    await open();
    expect(heroTitle()).toHaveValue('邻里生活圈');
    expect(screen.getByText('当前生效: v3 · 2024-01-02 00:30:00')).toBeInTheDocument();
    expect(screen.getByText('轮播图 (heroBanners) · 2 张')).toBeInTheDocument();
    expect(screen.getByText('快捷入口 (quickEntries) · 3 个')).toBeInTheDocument();
  });

  it.each([
    ['an empty draft opens what is on line', { ...STATE, draft: {} }, '线上标题', 2],
    ['with neither, the defaults and the two default entries', { publishedVersion: 0 }, '本地生活服务', 2],
  ])('%s', async (_, state, title, entries) => {
    await open(state);
    expect(heroTitle()).toHaveValue(title);
    expect(screen.getByText(`快捷入口 (quickEntries) · ${entries} 个`)).toBeInTheDocument();
  });

  it('a failed load says why and keeps the document being edited', async () => {
    await open();
    await userEvent.clear(heroTitle());
    await userEvent.paste('改过的标题');
    backend.on('GET', PATH, refuse(403, '无权访问：需要平台管理员权限'));
    await userEvent.click(button('刷新'));
    await findMessage('加载首页装修配置失败: 无权访问：需要平台管理员权限');
    expect(await screen.findByLabelText('主标题 (heroTitle)')).toHaveValue('改过的标题');
  });

  it.each([
    ['an older document', ok({ ...STATE, draft: { heroTitle: '旧标题' }, publishedVersion: 2 })],
    ['an older failure', refuse(400, '旧的失败')],
  ])('when two loads overlap, %s answering last changes nothing', async (_, older) => {
    const held = deferred<Outcome>();
    backend.once('GET', PATH, { later: held.promise });
    backend.on('GET', PATH, ok(STATE));
    renderPage(<HomeDecorationPage />);
    await userEvent.click(button('刷新'));
    expect(await screen.findByLabelText('主标题 (heroTitle)')).toHaveValue('邻里生活圈');
    await act(async () => {
      held.resolve(older);
      // Lets the reply travel through the client and reach the page.
      await new Promise((settle) => setTimeout(settle, 0));
    });
    expect(heroTitle()).toHaveValue('邻里生活圈');
    expect(screen.getByText('当前生效: v3 · 2024-01-02 00:30:00')).toBeInTheDocument();
    expect(shownMessages()).toEqual([]);
    expect(backend.sent('GET', PATH)).toHaveLength(2);
  });
});

describe('tabs', () => {
  it('the online tab shows the published document; the history reads its fallback summary', async () => {
    await open();
    await userEvent.click(tab('当前线上版本'));
    expect(await screen.findByLabelText('当前线上版本', { selector: 'textarea' })).toHaveValue(
      JSON.stringify(PUBLISHED, null, 2),
    );
    expect(screen.getByText('生效版本').closest('tr')).toHaveTextContent('生效版本v3发布时间2024-01-02 00:30:00');
    await userEvent.click(tab('发布历史'));
    expect(await screen.findByText('春季版头 | 2024-01-02 00:30:00 | 操作人: u-admin')).toBeInTheDocument();
    expect(screen.getByText('首页装修生效 | 2023-12-01 08:00:00 | 操作人: u-admin')).toBeInTheDocument();
  });

  it('a state of the wrong shape opens every tab: a version that is an object shows none, a history that is no list none', async () => {
    await open({ ...STATE, publishedVersion: { n: 3 }, history: { version: 3 } });
    expect(screen.getByText(/^当前生效: v · /)).toBeInTheDocument();
    await userEvent.click(tab('当前线上版本'));
    expect((await screen.findByText('生效版本')).closest('tr')).toHaveTextContent(/^生效版本v发布时间/);
    await userEvent.click(tab('发布历史'));
    expect(await screen.findByText('暂无发布记录')).toBeInTheDocument();
  });

  it('without a publication or history each tab says so', async () => {
    await open({ draft: DRAFT_DOC, published: {}, publishedVersion: 0, history: [] });
    expect(screen.getByText('当前生效: v0')).toBeInTheDocument();
    await userEvent.click(tab('当前线上版本'));
    expect(await screen.findByText('暂无已发布的版本')).toBeInTheDocument();
    await userEvent.click(tab('发布历史'));
    expect(await screen.findByText('暂无发布记录')).toBeInTheDocument();
  });
});

describe('the phone preview', () => {
  const preview = async () => {
    await userEvent.click(tab('手机预览'));
    return within(await screen.findByTestId('phone-preview'));
  };

  it('shows unsaved edits, texts as text, and images as <img> elements, not CSS', async () => {
    await open();
    const markup = '<img src=x onerror="alert(1)">';
    await userEvent.clear(heroTitle());
    await userEvent.paste(markup);
    const phone = await preview();
    expect(phone.getByText(markup)).toBeInTheDocument();
    const images = Array.from(screen.getByTestId('phone-preview').querySelectorAll('img'));
    expect(images.map((img) => img.getAttribute('src'))).toEqual([
      `${apiBaseUrl}/uploads/home_decor/b1.png`,
      `${apiBaseUrl}/uploads/home_decor/back.png`,
    ]);
    const styled = Array.from(screen.getByTestId('phone-preview').querySelectorAll<HTMLElement>('[style]'));
    expect(styled.filter((el) => /url\(/i.test(el.getAttribute('style') ?? ''))).toEqual([]);
    // Guide texts are not part of the phone's home page.
    expect(phone.queryByText('第一次使用先看这里')).toBeNull();
    expect(phone.getByText('未上传人物图层')).toBeInTheDocument();
  });

  it('typing sort 5 into the third quick entry leaves it third in the list and in the preview', async () => {
    await open();
    const third = group('跑腿代办');
    const sort = within(third).getByPlaceholderText('排序');
    await userEvent.clear(sort);
    await userEvent.type(sort, '5');
    const titles = Array.from(card(/^快捷入口 \(quickEntries\)/).querySelectorAll('[role="group"]')).map((g) =>
      g.getAttribute('aria-label'),
    );
    expect(titles).toEqual(['便民服务站', '便民信息', '跑腿代办']);
    const phone = await preview();
    expect(phone.getAllByTestId('preview-entry').map((tile) => tile.textContent)).toEqual([
      '便便民服务站',
      '便便民信息',
      '跑跑腿代办',
    ]);
  });

  it('with both quick entries disabled there are no tiles, but the heading stays', async () => {
    await open({ ...STATE, draft: { ...DRAFT_DOC, quickEntries: DRAFT_DOC.quickEntries.slice(0, 2) } });
    for (const name of ['便民服务站', '便民信息']) {
      await userEvent.click(within(group(name)).getByRole('switch', { name: '启用' }));
    }
    const phone = await preview();
    expect(phone.queryAllByTestId('preview-entry')).toEqual([]);
    expect(phone.getByText('快捷入口')).toBeInTheDocument();
  });
});

describe('editing lists', () => {
  it('moving the first banner down swaps and renumbers; heroImageUrl follows in what is saved', async () => {
    await open();
    backend.on('POST', DRAFT, ok(true));
    const banners = card(/^轮播图 \(heroBanners\)/);
    expect(within(group('轮播图 1')).getByRole('button', { name: '上移' })).toBeDisabled();
    expect(within(group('轮播图 2')).getByRole('button', { name: '下移' })).toBeDisabled();
    await userEvent.click(within(group('轮播图 1')).getByRole('button', { name: '下移' }));
    expect(
      within(banners)
        .getAllByText(/^排序: /)
        .map((e) => e.textContent),
    ).toEqual(['排序: 10', '排序: 20']);
    await userEvent.click(button('保存草稿'));
    await findMessage('草稿已保存');
    const [{ config }] = bodies(DRAFT) as [{ config: ReturnType<typeof writeDecoration> }];
    expect(config.heroImageUrl).toBe('/uploads/home_decor/b2.png');
    expect(config.heroBanners).toEqual([
      { id: 2, imageUrl: '/uploads/home_decor/b2.png', sort: 10 },
      { id: 1, imageUrl: '/uploads/home_decor/b1.png', sort: 20 },
    ]);
  });

  it('a banner is deleted after its confirmation; a more action is added and deleted', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    await open();
    await userEvent.click(within(group('轮播图 1')).getByRole('button', { name: '删除' }));
    expect(await screen.findByText('确认删除此轮播图？')).toBeInTheDocument();
    await userEvent.click(button('确 定'));
    expect(await screen.findByText('轮播图 (heroBanners) · 1 张')).toBeInTheDocument();

    await userEvent.click(button('新增'));
    expect(screen.getByText('更多功能 (moreActions) · 2 个')).toBeInTheDocument();
    expect(screen.getByDisplayValue('action_1700000000000')).toBeInTheDocument();
    await userEvent.click(within(group('更多功能 1')).getByRole('button', { name: '删除' }));
    await userEvent.click(await screen.findByText('确 定', { selector: 'button span' }));
    expect(await screen.findByText('更多功能 (moreActions) · 1 个')).toBeInTheDocument();
    expect(screen.getByDisplayValue('action_1700000000000')).toBeInTheDocument();
  });
});

describe('uploads', () => {
  const user = () => userEvent.setup({ applyAccept: false });

  it('a people layer that is not a PNG is refused before any upload; a .PNG name is accepted whatever its type', async () => {
    await open();
    backend.on('POST', UPLOAD, ok({ url: '/uploads/home_decor/people.png' }));
    await user().upload(fileInput('选择并上传人物图层 (PNG)'), png('people.jpg', 'image/jpeg'));
    await findMessage('人物图层仅支持 PNG 格式');
    expect(backend.sent('POST', UPLOAD)).toEqual([]);

    await user().upload(fileInput('选择并上传人物图层 (PNG)'), png('PEOPLE.PNG', 'image/jpeg'));
    await findMessage('人物图层已上传');
    expect(uploadedCategory()).toBe('home_decor');
    expect(screen.getByAltText('人物图层')).toHaveAttribute('src', `${apiBaseUrl}/uploads/home_decor/people.png`);
    expect(button('移除人物图层')).toBeInTheDocument();
    // Only the document in memory changed.
    expect(bodies(DRAFT)).toEqual([]);
  });

  it('a banner upload adds a banner; a quick-entry upload sets its image under its own category', async () => {
    await open();
    backend.once('POST', UPLOAD, ok({ url: '/uploads/home_decor/new.png' }));
    backend.once('POST', UPLOAD, ok({ url: '/uploads/home_quick_entry/entry.png' }));
    await user().upload(fileInput('新增轮播图'), png());
    await findMessage('轮播图已添加');
    expect(screen.getByText('轮播图 (heroBanners) · 3 张')).toBeInTheDocument();
    expect(screen.getByText(`${apiBaseUrl}/uploads/home_decor/new.png`)).toBeInTheDocument();
    expect(within(group('轮播图 3')).getByText('排序: 30')).toBeInTheDocument();

    const entry = group('便民信息');
    await user().upload(fileInput('上传图', entry), png());
    await findMessage('入口图片已上传');
    expect(uploadedCategory(1)).toBe('home_quick_entry');
    expect(within(entry).getByText('更换图')).toBeInTheDocument();
  });

  it.each([
    ['选择并上传底图', '底图上传失败: '],
    ['选择并上传人物图层 (PNG)', '人物图层上传失败: '],
    ['新增轮播图', '上传失败: '],
  ])('a failed upload through "%s" says why and changes nothing', async (picker, prefix) => {
    await open();
    backend.on('POST', UPLOAD, { status: 413, body: { code: 413, msg: 'too large' } });
    await user().upload(fileInput(picker), png());
    await findMessage(`${prefix}上传失败 (413): {"code":413,"msg":"too large"}`);
    expect(screen.getByText('轮播图 (heroBanners) · 2 张')).toBeInTheDocument();
    expect(button('移除底图')).toBeInTheDocument();
    expect(screen.queryByText('移除人物图层')).toBeNull();
  });
});

describe('uploads on their way', () => {
  const user = () => userEvent.setup({ applyAccept: false });
  const hold = (url: string) => {
    const held = deferred<Outcome>();
    backend.once('POST', UPLOAD, { later: held.promise });
    return () =>
      act(async () => {
        held.resolve(ok({ url }));
        await new Promise((settle) => setTimeout(settle, 0));
      });
  };

  it.each([
    ['下移', '便民信息', ['merchant', 'runner', 'info']],
    ['上移', '便民信息', ['info', 'merchant', 'runner']],
  ])(
    '"%s" while a quick-entry image uploads: the image goes to the entry it was picked for',
    async (move, entry, keys) => {
      await open();
      const release = hold('/uploads/home_quick_entry/entry.png');
      await user().upload(fileInput('上传图', group(entry)), png());
      await waitFor(() => expect(backend.sent('POST', UPLOAD)).toHaveLength(1));
      await userEvent.click(within(group(entry)).getByLabelText(move));
      await release();
      await findMessage('入口图片已上传');
      expect(within(group(entry)).getByText('更换图')).toBeInTheDocument();
      backend.on('POST', DRAFT, ok(true));
      await userEvent.click(button('保存草稿'));
      await findMessage('草稿已保存');
      const saved = (bodies(DRAFT)[0] as { config: { quickEntries: { key: string; imageUrl: string }[] } }).config
        .quickEntries;
      expect(saved.map((e) => e.key)).toEqual(keys);
      expect(saved.filter((e) => e.imageUrl !== '').map((e) => e.key)).toEqual(['info']);
    },
  );

  it.each([
    [
      '选择并上传底图',
      '底图已上传',
      () => expect(screen.getByAltText('全页底图')).toHaveAttribute('src', `${apiBaseUrl}/uploads/home_decor/up.png`),
    ],
    [
      '新增轮播图',
      '轮播图已添加',
      () => expect(screen.getByText(`${apiBaseUrl}/uploads/home_decor/up.png`)).toBeInTheDocument(),
    ],
  ])(
    'an upload through "%s" that ends before a reload\'s answer keeps its image in the reloaded document',
    async (picker, done, uploaded) => {
      await open();
      const release = hold('/uploads/home_decor/up.png');
      await user().upload(fileInput(picker), png());
      await waitFor(() => expect(backend.sent('POST', UPLOAD)).toHaveLength(1));
      const reload = deferred<Outcome>();
      backend.once('GET', PATH, { later: reload.promise });
      await userEvent.click(button('刷新'));
      await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(2));
      await release();
      await findMessage(done);
      await act(async () => {
        reload.resolve(ok({ ...STATE, draft: { ...DRAFT_DOC, heroTitle: '重新载入的标题', backdropImageUrl: '' } }));
        await new Promise((settle) => setTimeout(settle, 0));
      });
      expect(await screen.findByLabelText('主标题 (heroTitle)')).toHaveValue('重新载入的标题');
      uploaded();
    },
  );

  it('a backdrop upload stays busy through a reload of the page, and its image goes into the reloaded document', async () => {
    await open();
    const release = hold('/uploads/home_decor/new-back.png');
    await user().upload(fileInput('选择并上传底图'), png());
    await waitFor(() => expect(button('选择并上传底图')).toHaveClass('ant-btn-loading'));
    await userEvent.click(button('刷新'));
    await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(2));
    await waitFor(() => expect(button('选择并上传底图')).toHaveClass('ant-btn-loading'));
    // A second pick while it uploads sends nothing.
    await user().upload(fileInput('选择并上传底图'), png());
    expect(backend.sent('POST', UPLOAD)).toHaveLength(1);
    await release();
    await findMessage('底图已上传');
    expect(button('选择并上传底图')).not.toHaveClass('ant-btn-loading');
    expect(screen.getByAltText('全页底图')).toHaveAttribute('src', `${apiBaseUrl}/uploads/home_decor/new-back.png`);
  });
});

describe('save and publish', () => {
  const typeTitle = async (text: string) => {
    await userEvent.clear(heroTitle());
    await userEvent.paste(text);
  };
  const expected = (title: string) => writeDecoration({ ...normaliseDecoration(DRAFT_DOC), heroTitle: title });

  it('"保存草稿" posts the written document and loads again; a refused one keeps the edits', async () => {
    await open();
    backend.once('POST', DRAFT, refuse(400, '草稿过大'));
    backend.on('POST', DRAFT, ok(true));
    await typeTitle('春季标题');
    await userEvent.click(button('保存草稿'));
    await findMessage('保存失败: 草稿过大');
    expect(heroTitle()).toHaveValue('春季标题');
    expect(backend.sent('GET', PATH)).toHaveLength(1);

    await userEvent.click(button('保存草稿'));
    await findMessage('草稿已保存');
    expect(bodies(DRAFT)).toEqual([{ config: expected('春季标题') }, { config: expected('春季标题') }]);
    await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(2));
  });

  it('"发布到首页" saves the draft, then publishes it with an empty note as an empty summary, and empties the note', async () => {
    await open();
    backend.on('POST', DRAFT, ok(true));
    backend.on('POST', PUBLISH, ok({ version: 4 }));
    await typeTitle('发布标题');
    await userEvent.click(button('发布到首页'));
    await findMessage('发布成功，版本 v4');
    const order = backend.requests.filter((r) => r.method === 'POST').map((r) => r.path);
    expect(order).toEqual([DRAFT, PUBLISH]);
    expect(bodies(PUBLISH)).toEqual([{ useDraft: true, summary: '', config: expected('发布标题') }]);
    await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(2));
  });

  it('a publication answered without a version says so without one and loads again', async () => {
    await open();
    backend.on('POST', DRAFT, ok(true));
    backend.on('POST', PUBLISH, ok({}));
    await userEvent.click(button('发布到首页'));
    await findMessage('发布成功，版本 v');
    await waitFor(() => expect(backend.sent('GET', PATH)).toHaveLength(2));
  });

  it('a note is sent as the summary and emptied after the publication', async () => {
    await open();
    backend.on('POST', DRAFT, ok(true));
    backend.on('POST', PUBLISH, ok({ version: 4 }));
    await userEvent.type(screen.getByLabelText('生效说明'), '春季版头上线');
    await userEvent.click(button('发布到首页'));
    await findMessage('发布成功，版本 v4');
    expect((bodies(PUBLISH)[0] as { summary: string }).summary).toBe('春季版头上线');
    await waitFor(async () => expect(await screen.findByLabelText('生效说明')).toHaveValue(''));
  });

  it.each([
    ['the draft step fails: nothing is published', refuse(400, '草稿过大'), ok({ version: 4 }), 0],
    ['the publication fails', ok(true), refuse(409, '没有可发布的草稿'), 1],
  ])('when %s, the note and the edits stay and nothing reloads', async (_, draftAnswer, publishAnswer, publishes) => {
    await open();
    backend.on('POST', DRAFT, draftAnswer);
    backend.on('POST', PUBLISH, publishAnswer);
    await typeTitle('未发布的标题');
    await userEvent.type(screen.getByLabelText('生效说明'), '说明');
    await userEvent.click(button('发布到首页'));
    await waitFor(() => expect(shownMessages().some((m) => m.startsWith('发布失败: '))).toBe(true));
    expect(shownMessages()).toContain(publishes === 0 ? '发布失败: 草稿过大' : '发布失败: 没有可发布的草稿');
    expect(backend.sent('POST', PUBLISH)).toHaveLength(publishes);
    expect(heroTitle()).toHaveValue('未发布的标题');
    expect(screen.getByLabelText('生效说明')).toHaveValue('说明');
    expect(backend.sent('GET', PATH)).toHaveLength(1);
  });
});
