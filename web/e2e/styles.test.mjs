// @ts-check
// The component library's rules come from the bundle's style sheet: the page adds no <style>
// element as it starts, as pages mount their components, as a dialog opens or a toast shows
// (each one would make the engine work out the styles of the whole document again), and the
// components still look as they should.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PHONES, startPagesRig } from './pages-rig.mjs';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/** @typedef {import('playwright-core').Page} Page */

/** The page's style elements, and from now on every one added anywhere in the document. */
async function watchStyles(/** @type {Page} */ page) {
  return page.evaluate(() => {
    const added = /** @type {string[]} */ ([]);
    Object.assign(window, { addedStyles: added });
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node instanceof HTMLStyleElement) {
            const key = node.getAttribute('rc-util-key') ?? node.getAttribute('data-css-hash') ?? '?';
            added.push(`${key}: ${node.textContent?.slice(0, 80)}`);
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
    return [...document.querySelectorAll('style')].map((style) => style.textContent?.slice(0, 80));
  });
}

// An open dialog locks the page's scrolling with a rule of its own, taken away as it closes, after
// measuring the scroll bar with another that goes at once: those are the dialog's behaviour, not
// the library's styles.
const BEHAVIOUR = /^rc-(util-locker|scrollbar-measure)-/;
const addedStyles = (/** @type {Page} */ page) =>
  page.evaluate((behaviour) => {
    const added = /** @type {string[]} */ (Reflect.get(window, 'addedStyles'));
    return added.filter((style) => !new RegExp(behaviour).test(style));
  }, BEHAVIOUR.source);

/** Some computed properties of the first element the locator finds. */
const computed = (/** @type {import('playwright-core').Locator} */ locator, /** @type {string[]} */ names) =>
  locator.first().evaluate((element, list) => {
    const style = getComputedStyle(element);
    return Object.fromEntries(list.map((name) => [name, style.getPropertyValue(name)]));
  }, names);

test(
  'pages, a dialog and a toast add no style element, and the components are styled by the sheet',
  { timeout: 120_000 },
  async () => {
    await rig.control('POST', '/__test/reset');
    const { context, page, problems } = await rig.openAs(PHONES.admin, '/admin/regions');
    await page.getByRole('cell', { name: '城东运营区', exact: true }).waitFor();
    assert.deepEqual(await watchStyles(page), [], 'style elements after the start');
    // The shell brought the whole component sheet, before the app's sheet, in place of the first page's part of it.
    assert.deepEqual(
      await page.evaluate(() =>
        [...document.styleSheets].map((sheet) =>
          new URL(sheet.href ?? '', location.href).pathname.replace(
            /^\/assets\/(components-start|components|index)-[\w-]+\.css$/,
            '$1',
          ),
        ),
      ),
      ['components', 'index'],
    );

    // A table with its pagination, tags and buttons; the (small) primary button in the theme's colour and radius.
    assert.deepEqual(
      await computed(page.getByRole('button', { name: /新建区域/ }), [
        'background-color',
        'border-top-left-radius',
        'color',
      ]),
      {
        'background-color': 'rgb(22, 119, 255)',
        'border-top-left-radius': '4px',
        color: 'rgb(255, 255, 255)',
      },
    );
    assert.deepEqual(await computed(page.locator('.ant-table-thead > tr > th'), ['font-weight', 'background-color']), {
      'font-weight': '600',
      'background-color': 'rgb(250, 250, 250)',
    });

    // A dialog with a form, and the toast its save shows.
    await page.getByRole('button', { name: /新建区域/ }).click();
    const dialog = page.locator('.ant-modal-wrap:visible').getByRole('dialog');
    await dialog.getByPlaceholder('如：城东运营区').waitFor();
    assert.deepEqual(
      await computed(page.locator('.ant-modal-wrap:visible .ant-modal-container'), [
        'border-top-left-radius',
        'background-color',
      ]),
      {
        'border-top-left-radius': '8px',
        'background-color': 'rgb(255, 255, 255)',
      },
    );
    for (const [placeholder, text] of [
      ['如：城东运营区', '城西运营区'],
      ['如：广东省', '广东省'],
      ['如：深圳市', '深圳市'],
      ['如：南山区', '宝安区'],
    ]) {
      await dialog.getByPlaceholder(placeholder).fill(text);
    }
    await dialog.getByRole('button', { name: /确\s*定/ }).click();
    await rig.toast(page, '区域创建成功');
    const notice = page.locator('.ant-message-notice', { hasText: '区域创建成功' });
    assert.deepEqual(await computed(notice, ['background-color', 'box-shadow', 'border-top-left-radius']), {
      'background-color': 'rgb(255, 255, 255)',
      'box-shadow':
        'rgba(0, 0, 0, 0.08) 0px 6px 16px 0px, rgba(0, 0, 0, 0.12) 0px 3px 6px -4px, rgba(0, 0, 0, 0.05) 0px 9px 28px 8px',
      'border-top-left-radius': '8px',
    });

    // Pages of other components: tabs, forms, number inputs, descriptions, statistics.
    for (const [pathname, text] of [
      ['/admin/regions/1', '编辑区域: 城东运营区'],
      ['/admin/users', '用户管理'],
      ['/admin/finance-dashboard', '财务看板'],
    ]) {
      await rig.go(page, pathname);
      await page.getByText(text).first().waitFor();
    }
    assert.deepEqual(await addedStyles(page), [], 'style elements added while the pages ran');
    await rig.clean(page, problems);
    await context.close();
  },
);
