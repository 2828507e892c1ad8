// The login as Chromium meets it: its credentials carry it through many
// requests, the pages' AJAX calls included, and past the expiry of a nonce,
// which the console answers with stale=true so that Chromium logs in again
// without asking the user.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, openTab, startConsole } from './support/console.mjs';

const lifetime = 2;  // seconds of a nonce on this console
let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  served = await startConsole(['--nonce-lifetime', String(lifetime)]);
});
after(async () => {
  await browser?.close();
  await served?.stop();
});

test('many requests, AJAX and an expired nonce pass with one login', async () => {
  const page = await openTab(browser, served.users.maintenance);
  const pages = [];
  page.on('response', (response) => {
    if (response.url().startsWith(served.url)) pages.push(response.status());
  });
  const browse = async () => {
    for (let i = 0; i < 5; ++i) {
      assert.equal((await page.goto(served.pageUrl('TABLE_INSPECTOR'))).status(), 200);
      await page.selectOption('#table', 'TRANSACTIONS');  // the page script's AJAX call
      await page.locator('#divTable table').waitFor();
    }
  };
  await browse();
  await new Promise((resolve) => setTimeout(resolve, (lifetime + 1) * 1000));
  await browse();
  // Every page and AJAX answer that reached the page was a page: the
  // challenges, the stale ones past the nonce's life included, were answered
  // inside the browser (Chromium gives up on credentials that a challenge
  // without stale=true refuses again, and the page would see the 401).
  assert.ok(pages.filter((status) => status === 200).length >= 20, pages.join(' '));
  assert.deepEqual(page.alerts, []);
  await page.context().close();
});
