// The scheduled events page in the browser: choosing an event loads its
// editor into divEvent; SAVE stores the form, POST NOW queues the event and
// stores nothing.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openTab, startConsole } from './support/console.mjs';

let browser;
let site;
before(async () => { [browser, site] = await Promise.all([launchBrowser(), startConsole()]); });
after(async () => {
  await browser?.close();
  await site?.stop();
});

const textFields = ['minute', 'hour', 'day_of_month', 'month', 'day_of_week', 'on_startup_order'];

function storedEvent(name) {
  const rows = site.query(`SELECT * FROM scheduled_events WHERE event = '${name}'`);
  assert.equal(rows.length, 1);
  return rows[0];
}

// The editor's fields as the browser shows them, in the table's terms.
async function shownEvent(page) {
  const form = page.locator('#divEvent form#eventsForm');
  const shown = { crontab_enabled: (await form.locator('[name=crontab_enabled]').isChecked()) ? 1 : 0 };
  for (const name of textFields) shown[name] = await form.locator(`[name=${name}]`).inputValue();
  shown.on_startup_order = Number(shown.on_startup_order);
  return shown;
}

function withoutNameAndRun({ event, last_run: lastRun, ...fields }) {
  return fields;
}

// Opens the page and chooses the event: its editor comes as a fragment,
// without a page around it.
async function chooseEvent(page, name) {
  await page.goto(site.pageUrl('SCHEDULED_EVENTS'));
  const fragment = page.waitForResponse((response) => /[?&]AJAX=1/.test(response.url()));
  await page.locator('#event').selectOption(name);
  const answer = await fragment;
  assert.equal(new URL(answer.url()).searchParams.get('event'), name);
  assert.doesNotMatch(await answer.text(), /<head>|<h2/);
  await page.locator('#divEvent form#eventsForm').waitFor();
}

async function press(page, button, message) {
  await page.locator(`#divEvent input[type=button][value="${button}"]`).click();
  await page.locator('#divEvent .alert-success').filter({ hasText: message }).waitFor();
}

describe('scheduled events', () => {
  test('the selection lists every event and an editor shows the stored row', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await page.goto(site.pageUrl('SCHEDULED_EVENTS'));
    const listed = await page.locator('#event option').evaluateAll((options) => options.map((o) => o.value));
    assert.deepEqual(listed, ['0', ...site.query('SELECT event FROM scheduled_events').map((row) => row.event)]);
    assert.equal(await page.locator('#divEvent').innerHTML(), '');

    await chooseEvent(page, 'ReloadBadges');
    assert.deepEqual(await shownEvent(page), withoutNameAndRun(storedEvent('ReloadBadges')));
    // Back to "- Select event -": the editor goes.
    await page.locator('#event').selectOption('0');
    assert.equal(await page.locator('#divEvent').innerHTML(), '');
    assert.deepEqual(page.alerts, []);
    assert.deepEqual(page.failedResources, []);
    await page.context().close();
  });

  test('SAVE stores the edited fields and the answer shows them', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await chooseEvent(page, 'ReloadBadges');
    const edited = {
      crontab_enabled: 1, minute: '45', hour: '7', day_of_month: '*', month: '1-6',
      day_of_week: 'Mon "first" <b>1</b> & more', on_startup_order: 4,
    };
    const form = page.locator('#divEvent form#eventsForm');
    await form.locator('[name=crontab_enabled]').setChecked(true);
    for (const name of textFields) await form.locator(`[name=${name}]`).fill(String(edited[name]));
    await press(page, 'SAVE', 'Event saved succesfully.');

    assert.deepEqual(withoutNameAndRun(storedEvent('ReloadBadges')), edited);
    assert.deepEqual(await shownEvent(page), edited);
    assert.equal(await page.locator('#divEvent b').count(), 0, 'a stored tag is shown as text');
    // Chosen again in a new page, the editor reads the stored row.
    await chooseEvent(page, 'ReloadBadges');
    assert.deepEqual(await shownEvent(page), edited);
    assert.deepEqual(page.alerts, []);
    await page.context().close();
  });

  test('POST NOW queues the event as a push message and stores no field', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await chooseEvent(page, 'SyncMasterData');
    const events = site.query('SELECT * FROM scheduled_events ORDER BY event');
    const messages = site.query('SELECT count(*) AS n FROM PUSHMESSAGES')[0].n;
    await page.locator('#divEvent [name=hour]').fill('23');
    await press(page, 'POST NOW', 'Event posted succesfully.');

    const queued = site.query("SELECT * FROM PUSHMESSAGES WHERE mnmessage = 'SyncMasterData'");
    assert.equal(queued.length, 1);
    assert.equal(site.query('SELECT count(*) AS n FROM PUSHMESSAGES')[0].n, messages + 1);
    assert.deepEqual(site.query('SELECT * FROM scheduled_events ORDER BY event'), events);
    assert.deepEqual(page.alerts, []);
    await page.context().close();
  });
});
