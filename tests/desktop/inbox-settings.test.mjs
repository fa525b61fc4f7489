// The inbox, chat, settings, guide and profile pages through the real host and the demo back
// end: a conversation read and answered, the inbox, do-not-disturb switched through the host's
// own flag, and the profile and guide, with a screenshot of each page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until as untilWithin, withDesktop } from './harness.mjs';
import { backendControl, go as goTo, hostCall, loggedInHost as signedIn, screenshot } from './bridge.mjs';

const until = (what, probe, timeout = 15_000) => untilWithin(what, timeout, probe, 50);

/** Whether an element matching selector holds exactly text. */
const hasText = (page, selector, text) =>
  page.evaluate((s, t) => [...document.querySelectorAll(s)].some((n) => n.textContent?.trim() === t), selector, text);

/** Clicks the first element matching selector whose text is text (a menu item's badge count, before or after it, aside). */
const clickText = (page, selector, text) =>
  page.evaluate((s, t) => {
    const label = (n) => (n.textContent ?? '').replace(/^[\s\d+]+|[\s\d+]+$/g, '');
    const node = [...document.querySelectorAll(s)].find((n) => label(n) === t);
    if (!node) throw new Error(`no ${s} with text ${t}`);
    node.click();
  }, selector, text);

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);
  const journaled = async (method, p) => (await control('GET', '/__test/journal')).filter((e) => e.method === method && e.path === p);

  test('a conversation is read and answered, the inbox opens, do-not-disturb follows the host, and profile and guide show', { timeout: 180_000 }, async () => {
    await control('POST', '/__test/reset');
    const { page } = await signedIn(desk);

    await clickText(page, '.ant-menu-item', '消息');
    await until('the seeded conversations', () => hasText(page, '[data-testid="conversation-item"] strong, [data-testid="conversation-item"] span', '李阿姨'));
    await screenshot(page, 'desktop-chat-list');

    await page.click('[data-testid="conversation-item"]');
    await until('the conversation', () => hasText(page, '[data-testid="chat-message"] div', '牛奶什么时候到？'));
    await page.type('textarea[placeholder="输入消息，按 Enter 发送"]', '下午送到');
    await page.keyboard.press('Enter');
    await until('the sent message', () =>
      page.evaluate(() => [...document.querySelectorAll('[data-testid="chat-message"][data-own="true"]')].some((n) => n.textContent?.includes('下午送到'))),
    );
    assert.deepEqual((await journaled('POST', '/api/v3/chat/messages')).map((e) => JSON.parse(e.body)), [{ conversationId: 3001, content: '下午送到' }]);
    await screenshot(page, 'desktop-chat-conversation');

    await clickText(page, '.ant-menu-item', '通知中心');
    await until('the inbox', () => hasText(page, '[data-testid="notification-item"] strong', '新订单提醒'));
    await until('the total', () => hasText(page, '.ant-pagination-total-text', '共 64 条通知'));
    await screenshot(page, 'desktop-notification-centre');

    await clickText(page, '.ant-menu-item', '通知设置');
    const version = (await hostCall(page, 'get_app_version')).value;
    await until('the version', () => hasText(page, '.ant-descriptions-item-content', `v${version}`));
    await page.click('button[aria-label="免打扰模式"]');
    await until('do-not-disturb on in the host', async () => (await hostCall(page, 'get_dnd')).value === true);
    await until('its text', () => hasText(page, '.ant-card-body span', '免打扰已开启：所有系统通知和语音播报将被静音。应专注于重要任务时使用。'));
    await screenshot(page, 'desktop-settings');
    await page.click('button[aria-label="免打扰模式"]');
    await until('do-not-disturb off again', async () => (await hostCall(page, 'get_dnd')).value === false);

    await goTo(page, '/profile');
    await until('the seeded profile', () => page.evaluate(() => document.querySelector('input[placeholder="您的昵称"]')?.value === '张站长'));
    await screenshot(page, 'desktop-profile');

    await goTo(page, '/station-guide');
    await until('the guide', () => hasText(page, 'h5', '一、服务声明'));
    await screenshot(page, 'desktop-station-guide');
  });
});
