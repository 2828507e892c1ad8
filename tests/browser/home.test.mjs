// The home page: the greeting, reached from "/" and from a page value that
// names no page, and its fragment form.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  consoleUrl, launchBrowser, mainText, openAndCheckShell, openTab, pageUrl, pages, users,
} from './support/console.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('home page', () => {
  test('greets the user and points to the menu', async () => {
    const page = await openTab(browser, users.maintenance);
    await openAndCheckShell(page, pages[0], 3);
    assert.equal(await page.locator('.col-lg-10 h2').innerText(), 'Welcome');
    assert.equal(await mainText(page), 'Welcome\n\nStart by picking up a section from the menu.');
    assert.deepEqual(page.alerts, []);
    await page.context().close();
  });

  test('is where "/" leads', async () => {
    const page = await openTab(browser, users.maintenance);
    await page.goto(new URL('/', consoleUrl).href);
    assert.equal(page.url(), consoleUrl);
    assert.match(await mainText(page), /^Welcome/);
    await page.context().close();
  });

  test('answers a page value that names no page', async () => {
    const page = await openTab(browser, users.maintenance);
    await page.goto(pageUrl('configuration'));  // keys are case-sensitive
    assert.match(await mainText(page), /^Welcome/);
    await page.context().close();
  });

  test('comes as a fragment without head and menu for AJAX', async () => {
    const page = await openTab(browser, users.maintenance);
    const response = await page.goto(pageUrl('', 'AJAX=1'));
    assert.equal(await response.text(), '<h2 align="left">Welcome</h2><hr/><p align="left">Start by picking up a '
      + 'section from the menu.</p></div></body></html>');
    await page.context().close();
  });

  test('the menu buttons lead to their pages', async () => {
    const page = await openTab(browser, users.maintenance);
    await page.goto(consoleUrl);
    await page.getByRole('link', { name: 'System tasks' }).click();
    await page.waitForLoadState('load');
    assert.equal(new URL(page.url()).search, '?page=SYSTEM_TASKS');
    const scripts = await page.evaluate(() => [...document.querySelectorAll('head script')].map((s) => s.src));
    assert.ok(scripts[2].endsWith('/SystemTasks.js'));
    await page.context().close();
  });
});
