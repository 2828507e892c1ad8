// Table maintenance in the browser: "Delete Transactions" asks first; only a
// yes empties the three transaction tables.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { clickAndConfirm, launchBrowser, mainText, openTab, startConsole } from './support/console.mjs';

const transactionTables = ['TRANSACTIONS', 'VRN_TRANSACTIONS', 'QP5_DELIV'];
const question = 'All transactions will be deleted. Do you want to continue?';

let browser;
let site;
before(async () => { [browser, site] = await Promise.all([launchBrowser(), startConsole()]); });
after(async () => {
  await browser?.close();
  await site?.stop();
});

function rowCounts() {
  const tables = site.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'");
  return Object.fromEntries(tables.map(({ name }) => [name, site.query(`SELECT count(*) AS n FROM "${name}"`)[0].n]));
}

function counters() {
  return site.query('SELECT name, seq FROM sqlite_sequence ORDER BY name');
}

describe('table maintenance', () => {
  test('"Delete Transactions" asks, and a no deletes nothing', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await page.goto(site.pageUrl('TABLE_MAINTENANCE'));
    const before = { rows: rowCounts(), counters: counters() };
    for (const table of transactionTables) assert.ok(before.rows[table] > 0, `${table} has rows to delete`);

    const asked = await clickAndConfirm(page, page.getByRole('link', { name: 'Delete Transactions' }), false);
    assert.equal(asked, question);
    assert.equal(page.url(), site.pageUrl('TABLE_MAINTENANCE'));
    assert.doesNotMatch(await mainText(page), /deleted successfully/);
    assert.deepEqual({ rows: rowCounts(), counters: counters() }, before);
    await page.context().close();
  });

  test('a yes empties the transaction tables and their counters, and nothing else', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await page.goto(site.pageUrl('TABLE_MAINTENANCE'));
    const before = { rows: rowCounts(), counters: counters() };

    const asked = await clickAndConfirm(page, page.getByRole('link', { name: 'Delete Transactions' }), true);
    assert.equal(asked, question);
    assert.equal(new URL(page.url()).search, '?page=TABLE_MAINTENANCE&option=transactions');
    assert.match(await mainText(page), /Tables deleted successfully\./);

    const expected = { ...before.rows };
    for (const table of transactionTables) expected[table] = 0;
    assert.deepEqual(rowCounts(), expected);
    assert.deepEqual(counters(), before.counters.filter(({ name }) => !transactionTables.includes(name)));
    assert.deepEqual(page.alerts, [question]);
    await page.context().close();
  });
});
