// The table inspector in the browser: the selection lists the tables a
// maintenance user may see, and choosing one loads its rows into divTable.
// It only reads, so it runs on the shared console.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openTab, sharedConsole as site } from './support/console.mjs';

const excluded = ['CONFIGURATION', 'STATIC_CONFIG_VALUES', 'MAINTENANCE_USERS', 'sqlite_sequence'];

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A cell as the page shows it: NULL in italics, each "|" a line break.
function shownCell(value) {
  return value === null ? 'NULL' : String(value).replaceAll('|', '\n');
}

// Opens the page, chooses the table and returns the loaded view: header cells
// and the rows' cell texts.
async function chooseTable(page, name) {
  await page.goto(site.pageUrl('TABLE_INSPECTOR'));
  const fragment = page.waitForResponse((response) => /[?&]AJAX=1/.test(response.url()));
  await page.locator('#table').selectOption(name);
  assert.equal(new URL((await fragment).url()).searchParams.get('table'), name);
  const table = page.locator('#divTable table');
  await table.waitFor();
  return table.evaluate((element) => ({
    header: [...element.querySelectorAll('thead th')].map((cell) => cell.innerText),
    rows: [...element.querySelectorAll('tbody tr')].map((row) => [...row.cells].map((cell) => cell.innerText)),
    nulls: element.querySelectorAll('tbody td > i').length,
  }));
}

function columns(name) {
  return site.query(`SELECT name FROM pragma_table_info('${name}') ORDER BY cid`).map((row) => row.name);
}

describe('table inspector', () => {
  test('lists every table but the excluded ones, by name', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await page.goto(site.pageUrl('TABLE_INSPECTOR'));
    const listed = await page.locator('#table option').evaluateAll((options) => options.map((o) => o.value));
    const tables = site.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
      .map((row) => row.name);
    for (const name of excluded) assert.ok(tables.includes(name), `the demo terminal has ${name}`);
    assert.deepEqual(listed, ['0', ...tables.filter((name) => !excluded.includes(name))]);
    assert.deepEqual(page.alerts, []);
    await page.context().close();
  });

  test('a small table comes whole, cells as stored', async () => {
    const page = await openTab(browser, site.users.maintenance);
    const view = await chooseTable(page, 'EMPLOYEES');
    assert.deepEqual(view.header, columns('EMPLOYEES'));
    const stored = site.query('SELECT * FROM EMPLOYEES');
    assert.deepEqual(view.rows, stored.map((row) => Object.values(row).map(shownCell)));
    assert.equal(view.nulls, 1, 'the one NULL department');
    assert.deepEqual(page.alerts, []);
    assert.deepEqual(page.failedResources, []);
    await page.context().close();
  });

  test('a table of more than 1000 rows shows its first 1000', async () => {
    const page = await openTab(browser, site.users.maintenance);
    const view = await chooseTable(page, 'TRANSACTIONS');
    assert.ok(site.query('SELECT count(*) AS n FROM TRANSACTIONS')[0].n > 1000);
    assert.deepEqual(view.header, columns('TRANSACTIONS'));
    assert.equal(view.rows.length, 1000);
    // "03|Doctor" in two lines, NULL reasons in italics, as stored row by row.
    const stored = site.query('SELECT * FROM TRANSACTIONS LIMIT 1000');
    assert.deepEqual(view.rows, stored.map((row) => Object.values(row).map(shownCell)));
    assert.ok(view.rows.some((row) => row[3] === '03\nDoctor'));
    assert.ok(view.nulls > 0);
    await page.context().close();
  });

  test('an excluded table asked for by name shows nothing', async () => {
    const page = await openTab(browser, site.users.maintenance);
    for (const name of excluded) {
      const response = await page.goto(site.pageUrl('TABLE_INSPECTOR', `AJAX=1&table=${name}`));
      assert.equal(await response.text(), '</form></div></body></html>', name);
    }
    await page.context().close();
  });
});
