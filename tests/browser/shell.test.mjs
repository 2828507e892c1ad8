// The shell of every page: head, menu by level, footer; the access check;
// and the login that guards the whole console.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  consoleUrl, launchBrowser, mainText, openAndCheckShell, openTab, pages, users,
} from './support/console.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('every page has the shell', () => {
  for (const entry of pages) {
    test(`${entry.title} as a user of level 3`, async () => {
      const page = await openTab(browser, users.maintenance);
      await openAndCheckShell(page, entry, 3);
      // Every page opens without an alert: an alert here is a failure.
      assert.deepEqual(page.alerts, []);
      await page.context().close();
    });
  }
});

describe('a user of level 1', () => {
  for (const entry of pages.filter((row) => row.minLevel === 3)) {
    test(`is refused ${entry.title}`, async () => {
      const page = await openTab(browser, users.operator);
      await openAndCheckShell(page, entry, 1);
      const text = await mainText(page);
      assert.match(text, /^Access Denied/);
      assert.match(text, /You are not allowed to access this page\./);
      assert.deepEqual(page.alerts, []);
      await page.context().close();
    });
  }

  test('sees the home page with its own menu', async () => {
    const page = await openTab(browser, users.operator);
    await openAndCheckShell(page, pages[0], 1);
    assert.match(await mainText(page), /^Welcome/);
    await page.context().close();
  });
});

// The refusal has an empty body, which Chromium reports as a failed
// navigation; the answer itself is what counts.
async function refusal(page) {
  const answer = page.waitForResponse(consoleUrl);
  await page.goto(consoleUrl).catch(() => {});
  return answer;
}

describe('login', () => {
  test('without credentials the console answers 401', async () => {
    const page = await openTab(browser, null);
    const response = await refusal(page);
    assert.equal(response.status(), 401);
    assert.match(response.headers()['www-authenticate'], /^Digest .*realm="QVPanelo"/);
    await page.context().close();
  });

  test('a wrong password is refused', async () => {
    const page = await openTab(browser, { username: users.maintenance.username, password: 'not-the-password' });
    const response = await refusal(page);
    assert.equal(response.status(), 401);
    await page.context().close();
  });
});
