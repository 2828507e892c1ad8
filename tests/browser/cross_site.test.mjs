// Requests from another site: a page served from another origin makes the
// logged-in browser ask the console to empty tables, by a navigation, a form
// post and an image; the host refuses each with 403 and nothing is emptied.
// The console's own navigation, its AJAX calls and a typed address keep
// working.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { consoleUrl, launchBrowser, mainText, openTab, pageUrl, users } from './support/console.mjs';

let browser;
let otherSite;
let otherUrl;

// The console's address under another host name ("localhost" for
// "127.0.0.1"): another site to the browser.
function attackPage(target) {
  const empty = `${consoleUrl}?page=TABLE_MAINTENANCE&option=transactions`;
  const pages = {
    '/navigate': `<script>location.href = ${JSON.stringify(empty)};</script>`,
    '/post': `<form id="f" method="POST" action="${consoleUrl}?page=SCHEDULED_EVENTS&event=SetClock&AJAX=1">`
      + '<input name="minute" value="13"></form><script>document.getElementById("f").submit();</script>',
    '/image': `<img src="${empty}"><p>image</p>`,
  };
  return pages[target];
}

before(async () => {
  browser = await launchBrowser();
  otherSite = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(`<html><body>${attackPage(request.url) ?? ''}</body></html>`);
  });
  await new Promise((resolve) => otherSite.listen(0, '127.0.0.1', resolve));
  otherUrl = `http://localhost:${otherSite.address().port}`;
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => otherSite?.close(resolve));
});

// The rows of the TRANSACTIONS table as the inspector's fragment shows them.
async function transactionRows(page) {
  const response = await page.goto(pageUrl('TABLE_INSPECTOR', 'AJAX=1&table=TRANSACTIONS'));
  assert.equal(response.status(), 200);
  return (await response.text()).split('<tr>').length - 2;  // less the header row
}

// Every answer of the console that the page's requests got.
function consoleAnswers(page) {
  const answers = [];
  page.on('response', (response) => {
    if (response.url().startsWith(consoleUrl)) answers.push(response.status());
  });
  return answers;
}

describe('requests from another site', () => {
  test('are refused with 403 and change nothing', async () => {
    const page = await openTab(browser, users.maintenance);
    const rows = await transactionRows(page);
    assert.ok(rows > 0, 'the demo terminal holds transactions');
    const events = await page.goto(pageUrl('SCHEDULED_EVENTS', 'event=SetClock&AJAX=1'));
    const schedule = await events.text();

    const answers = consoleAnswers(page);
    for (const attack of ['/navigate', '/post']) {
      const before = answers.length;
      await page.goto(otherUrl + attack);
      await page.waitForLoadState('networkidle');
      assert.deepEqual(answers.slice(before), [403], attack);
    }
    // An image of another site ends at the challenge (401), or, once Chromium
    // answers it with the credentials, at the refusal (403); never at a page.
    // Chromium may keep such an answer from the page altogether (a text
    // answer with nosniff is no image), so the table's rows are what count.
    const before = answers.length;
    await page.goto(`${otherUrl}/image`);
    await page.waitForLoadState('networkidle');
    const image = answers.slice(before);
    assert.ok(image.every((status) => [401, 403].includes(status)), `image: ${image}`);
    assert.equal(await transactionRows(page), rows);
    const after = await page.goto(pageUrl('SCHEDULED_EVENTS', 'event=SetClock&AJAX=1'));
    assert.equal(await after.text(), schedule);
    await page.context().close();
  });

  test('leave the console\'s own navigation, AJAX and typed addresses working', async () => {
    const page = await openTab(browser, users.maintenance);
    const typed = await page.goto(pageUrl('TABLE_INSPECTOR'));  // a typed address: Sec-Fetch-Site none
    assert.equal(typed.status(), 200);
    const answers = consoleAnswers(page);
    await page.selectOption('#table', 'TRANSACTIONS');  // the page script's AJAX call
    await page.locator('#divTable table').waitFor();
    await page.getByRole('link', { name: 'System tasks' }).click();  // a same-origin navigation
    await page.waitForLoadState('load');
    assert.match(await mainText(page), /Restart Application/);
    assert.ok(answers.length >= 2 && answers.every((status) => status === 200), answers.join(' '));
    await page.context().close();
  });
});
