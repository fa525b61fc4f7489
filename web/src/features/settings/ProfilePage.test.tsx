import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { backend, held, ok, refuse } from '@/test/backend';
import { renderPage } from '@/test/pageRender';
import ProfilePage from '@/features/settings/ProfilePage';

const LOAD = 'GET /api/v3/profile';
const SAVE = 'POST /api/v3/profile';
const saved = () => backend.sent(SAVE).map((r) => r.json);

const SEEDED = {
  nickname: '张站长',
  avatarUrl: '/uploads/avatar/a.png',
  buildingNo: '3栋',
  unitNo: '2单元',
  phone: '13800000001',
  currentCommunity: { id: 'c-1', name: '东湖花园' },
};

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;
const values = () =>
  ['头像 URL', '您的昵称', '例如：3栋（选填）', '例如：2单元（选填）', '手机号', '小区名称'].map((p) => field(p).value);
const avatarSrc = () => document.querySelector('.ant-avatar img')?.getAttribute('src') ?? null;
const type = (placeholder: string, value: string) => fireEvent.change(field(placeholder), { target: { value } });
const save = () => fireEvent.click(screen.getByText('保存修改').closest('button')!);
const toast = (text: string) => screen.findAllByText(text, { selector: '.ant-message-notice-title' });

async function loaded(answer: unknown = SEEDED) {
  backend.on(LOAD, ok(answer));
  renderPage(<ProfilePage />);
  await screen.findByPlaceholderText('您的昵称');
}

beforeEach(() => {
  backend.on(SAVE, ok({}));
});
afterEach(() => {
  act(() => message.destroy());
});

describe('loading the profile', () => {
  it('fills the form and shows the avatar from the asset base; editing its URL does not change it', async () => {
    await loaded();
    expect(values()).toEqual(['/uploads/avatar/a.png', '张站长', '3栋', '2单元', '13800000001', '东湖花园']);
    expect(avatarSrc()).toBe('http://127.0.0.1:8787/uploads/avatar/a.png');
    expect(field('手机号')).toHaveAttribute('readonly');
    expect(field('小区名称')).toHaveAttribute('readonly');
    type('头像 URL', 'https://cdn.example.com/b.png');
    expect(avatarSrc()).toBe('http://127.0.0.1:8787/uploads/avatar/a.png');
  });

  it.each([
    [
      'an answer wrapped in data, with the avatar under its old name',
      { data: { nickname: '李社区', avatar: 'https://cdn.example.com/c.png' } },
      ['https://cdn.example.com/c.png', '李社区', '', '', '', ''],
      'https://cdn.example.com/c.png',
    ],
    [
      'missing fields are empty and show the user icon',
      { nickname: '王区域', currentCommunity: null, buildingNo: 3 },
      ['', '王区域', '3', '', '', ''],
      null,
    ],
  ])('%s', async (_name, answer, expected, avatar) => {
    await loaded(answer);
    expect(values()).toEqual(expected);
    expect(avatarSrc()).toBe(avatar);
  });

  it('a failed load says so and leaves the form empty', async () => {
    // A refusal the client does not retry.
    backend.on(LOAD, refuse(400, '请求失败 (500)'));
    renderPage(<ProfilePage />);
    await toast('加载个人信息失败');
    expect(values()).toEqual(['', '', '', '', '', '']);
  });
});

describe('saving', () => {
  it.each([
    [
      'trimmed, empty optional fields left out',
      { 您的昵称: '  小张 ', '例如：3栋（选填）': ' 5栋 ', '例如：2单元（选填）': '   ', '头像 URL': '' },
      { nickname: '小张', buildingNo: '5栋' },
    ],
    [
      'a nickname of blanks passes and is saved as the empty text',
      { 您的昵称: '   ' },
      { nickname: '', avatarUrl: '/uploads/avatar/a.png', buildingNo: '3栋', unitNo: '2单元' },
    ],
  ])('%s; phone and community are never sent', async (_name, typed, body) => {
    await loaded();
    for (const [placeholder, value] of Object.entries(typed)) type(placeholder, value);
    save();
    await toast('个人信息已更新');
    expect(saved()).toEqual([body]);
  });

  it("an empty nickname warns with the rule's message and sends nothing", async () => {
    await loaded();
    type('您的昵称', '');
    save();
    await toast('请输入昵称');
    expect(saved()).toEqual([]);
  });

  it('a double click saves once, also while the form is still being checked', async () => {
    const answer = held();
    backend.on(SAVE, () => answer.promise);
    await loaded();
    save();
    save();
    await waitFor(() => expect(saved()).toHaveLength(1));
    save();
    await act(async () => answer.release(ok({})));
    expect(await toast('个人信息已更新')).toHaveLength(1);
    expect(saved()).toHaveLength(1);
  });

  it('a failed save says so and keeps what was typed', async () => {
    backend.on(SAVE, refuse(400, '昵称最多 30 个字符'));
    await loaded();
    type('您的昵称', '新昵称');
    save();
    await toast('保存失败');
    await waitFor(() => expect(screen.getByRole('button', { name: '保存修改' })).not.toHaveClass('ant-btn-loading'));
    expect(field('您的昵称').value).toBe('新昵称');
  });
});
