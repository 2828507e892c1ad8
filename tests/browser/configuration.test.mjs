// The configuration editor in the browser: a value of every type edited,
// saved, stored and shown again; a form the rules refuse is never sent.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { clickAndLoad, launchBrowser, mainText, openTab, startConsole } from './support/console.mjs';

const success = 'The parameters have been updated successfully. QVVuda will restart shortly.';

let browser;
let site;
before(async () => {
  [browser, site] = await Promise.all([launchBrowser(), startConsole()]);
  // A String without a rule, which the demo terminal does not have, for a
  // value holding markup and quotes.
  site.query(`INSERT INTO CONFIGURATION(section, key, value, editsource) VALUES
      ('Display', 'WelcomeText', 'Welcome', 'Setup');
    INSERT INTO STATIC_CONFIG_VALUES(section, key, measure, type, options, validation_rule, read_min_level,
      write_min_level, orderby) VALUES ('Display', 'WelcomeText', NULL, 'String', NULL, NULL, '1', '3', 125)`);
  // A section whose only controls are a List's checkboxes.
  site.query(`INSERT INTO CONFIGURATION(section, key, value, editsource) VALUES ('Badges', 'Kinds', 'Mifare|Legic', 'Setup');
    INSERT INTO STATIC_CONFIG_VALUES(section, key, measure, type, options, validation_rule, read_min_level,
      write_min_level, orderby) VALUES ('Badges', 'Kinds', NULL, 'List', 'Mifare|Legic|Hitag', NULL, '1', '3', 400)`);
});
after(async () => {
  await browser?.close();
  await site?.stop();
});

function storedValue(section, key) {
  const rows = site.query(`SELECT value FROM CONFIGURATION WHERE section = '${section}' AND key = '${key}'`);
  assert.equal(rows.length, 1, `${section}/${key} has one row`);
  return rows[0].value;
}

function restartRows() {
  return site.query("SELECT count(*) AS n FROM PUSHMESSAGES WHERE mnmessage = 'restartapplication'")[0].n;
}

async function openSection(page, section) {
  await page.goto(site.pageUrl('CONFIGURATION', `section=${encodeURIComponent(section)}`));
  assert.equal(await page.locator('.navbar li.active a').innerText(), section);
}

async function save(page) {
  await clickAndLoad(page, page.getByRole('button', { name: 'SAVE CHANGES' }));
}

// The options of a List value, as the form shows them.
async function listOptions(page, key) {
  const names = await page.locator('form[name=params] input[type=checkbox]').evaluateAll(
    (boxes) => boxes.map((box) => box.name));
  const options = await page.locator('form[name=params] input[type=checkbox] + label').allInnerTexts();
  return options.filter((option, i) => names[i] === key + option);
}

// Sets the control of a value as a user would.
async function setValue(page, { key, type, value }) {
  const field = page.locator(`form[name=params] [name="${key}"]`);
  switch (type) {
    case 'Boolean': await field.setChecked(value === 'True'); break;
    case 'Enumerated': await field.selectOption(value); break;
    case 'List':
      for (const option of await listOptions(page, key)) {
        await page.locator(`form[name=params] [name="${key}${option}"]`).setChecked(value.split('|').includes(option));
      }
      break;
    default: await field.fill(value);
  }
}

// The value as the form shows it: a CryptedString's field always shows empty.
async function shownValue(page, { key, type }) {
  const field = page.locator(`form[name=params] [name="${key}"]`);
  switch (type) {
    case 'Boolean': return (await field.isChecked()) ? 'True' : 'False';
    case 'List': {
      const ticked = [];
      for (const option of await listOptions(page, key)) {
        if (await page.locator(`form[name=params] [name="${key}${option}"]`).isChecked()) ticked.push(option);
      }
      return ticked.join('|');
    }
    default: return field.inputValue();
  }
}

// One edit of every type, by section; each starts from the demo terminal's
// value, so that every save changes it.
const sections = [
  ['TransactionsManager', [
    { key: 'UploadInterval', type: 'Integer', value: '42' },
    { key: 'RetryDelay', type: 'Decimal', value: '7.25' },
    { key: 'OfflineMode', type: 'Boolean', value: 'True' },
    { key: 'TerminalName', type: 'String', value: 'QV-Gate-02' },
    { key: 'ServerPassword', type: 'CryptedString', value: 'gate "pw" 7&x=1' },
  ]],
  ['Display', [
    { key: 'Language', type: 'Enumerated', value: 'Deutsch' },
    { key: 'ShownFields', type: 'List', value: 'Time|Badge' },
    { key: 'WelcomeText', type: 'String', value: 'Say "hi" & <b>bye</b> it\'s 5 > 4' },
  ]],
  ['Readers', [
    { key: 'BeepOnRead', type: 'Boolean', value: 'False' },
    { key: 'Methods', type: 'List', value: '' },
  ]],
  // A section of one Boolean: ticked it posts one field, unticked an empty body.
  ['PelmoEngine', [{ key: 'Enabled', type: 'Boolean', value: 'True' }]],
  ['PelmoEngine', [{ key: 'Enabled', type: 'Boolean', value: 'False' }]],
  // A section of one List: with every option unticked the form arrives empty too.
  ['Badges', [{ key: 'Kinds', type: 'List', value: '' }]],
];

describe('configuration editor', () => {
  for (const [section, edits] of sections) {
    const names = edits.map(({ key, type }) => `${key} (${type})`).join(', ');
    const pass = sections.filter(([name]) => name === section).length > 1 ? ` to ${edits[0].value}` : '';
    test(`stores ${section}: ${names}${pass}, and shows it again`, async () => {
      const page = await openTab(browser, site.users.maintenance);
      await openSection(page, section);
      const restarts = restartRows();
      for (const edit of edits) await setValue(page, edit);
      await save(page);
      assert.match(await mainText(page), new RegExp(success.replace(/\./g, '\\.')));
      assert.equal(restartRows(), restarts + 1, 'one restart is requested');

      for (const edit of edits) {
        const stored = storedValue(section, edit.key);
        if (edit.type === 'CryptedString') {
          // Scrambled: five digits, then three per character, never the text.
          assert.match(stored, /^\d+$/);
          assert.equal(stored.length, 5 + 3 * edit.value.length);
        } else {
          assert.equal(stored, edit.value, edit.key);
        }
      }

      await openSection(page, section);  // a fresh GET: what the page reads back
      assert.doesNotMatch(await mainText(page), /updated successfully/);
      for (const edit of edits) {
        assert.equal(await shownValue(page, edit), edit.type === 'CryptedString' ? '' : edit.value, edit.key);
      }
      assert.equal(await page.locator('form[name=params] b').count(), 0, 'stored markup is shown as text');
      assert.deepEqual(page.alerts, []);
      await page.context().close();
    });
  }

  test('an untouched password field keeps the stored secret', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await openSection(page, 'TransactionsManager');
    const secret = storedValue('TransactionsManager', 'ServerPassword');
    await setValue(page, { key: 'UploadInterval', type: 'Integer', value: '43' });
    await save(page);
    assert.match(await mainText(page), /updated successfully/);
    assert.equal(storedValue('TransactionsManager', 'UploadInterval'), '43');
    assert.equal(storedValue('TransactionsManager', 'ServerPassword'), secret);
    await page.context().close();
  });

  test('stored keys and rules never run as script, and a rule that is no expression only loses its own check',
    async () => {
      // A rule's open class would swallow its literal's closing slash and this
      // key close both; the others are no expressions at all.
      const hostileKey = ']/;}}globalThis.x=1;function z(){{//';
      const values = [[hostileKey, '['], ['Unclosed', '(unclosed'], ['Slashes', '[/;'], ['Code', '^[0-9]{3}$'],
        ['After', '(?<=a)b']];
      for (const [i, [key, rule]] of values.entries()) {
        site.query(`INSERT INTO CONFIGURATION(section, key, value, editsource) VALUES ('Rules', '${key}', 'ab', 'Setup');
          INSERT INTO STATIC_CONFIG_VALUES(section, key, measure, type, options, validation_rule, read_min_level,
            write_min_level, orderby) VALUES ('Rules', '${key}', NULL, 'String', NULL, '${rule}', '1', '3', ${300 + i})`);
      }
      const page = await openTab(browser, site.users.maintenance);
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await openSection(page, 'Rules');
      assert.deepEqual(errors, []);
      assert.deepEqual(await page.evaluate(() => [typeof globalThis.x, typeof Validate]), ['undefined', 'function']);

      const posts = [];
      page.on('request', (request) => { if (request.method() === 'POST') posts.push(request.url()); });
      await page.locator('form[name=params] [name=Code]').fill('12x');
      await page.locator('form[name=params] [name=After]').fill('c');
      await page.getByRole('button', { name: 'SAVE CHANGES' }).click();
      await page.evaluate(() => true);
      assert.deepEqual(page.alerts, ['Values for the following parameters are invalid:\n\nCode\nAfter\n']);
      assert.deepEqual(posts, []);

      page.alerts.length = 0;
      await page.locator('form[name=params] [name=Code]').fill('123');
      await page.locator('form[name=params] [name=After]').fill('ab');
      await save(page);
      assert.deepEqual(page.alerts, []);
      assert.equal(storedValue('Rules', 'Code'), '123');
      assert.deepEqual(errors, []);
      assert.equal(await page.evaluate(() => typeof globalThis.x), 'undefined');
      await page.context().close();
    });

  test('values outside their rules are named in an alert and nothing is sent', async () => {
    const page = await openTab(browser, site.users.maintenance);
    await openSection(page, 'TransactionsManager');
    const before = site.query('SELECT section, key, value FROM CONFIGURATION ORDER BY section, key');
    const restarts = restartRows();
    const posts = [];
    page.on('request', (request) => { if (request.method() === 'POST') posts.push(request.url()); });

    await setValue(page, { key: 'TerminalName', type: 'String', value: 'not a name!' });  // ^[A-Za-z0-9_-]{1,16}$
    await setValue(page, { key: 'UploadInterval', type: 'Integer', value: '500' });  // [1,100]
    await setValue(page, { key: 'RetryDelay', type: 'Decimal', value: '75' });  // [0,60]
    await setValue(page, { key: 'OfflineMode', type: 'Boolean', value: 'True' });
    await page.getByRole('button', { name: 'SAVE CHANGES' }).click();
    await page.evaluate(() => true);  // the submit handler has run

    assert.deepEqual(page.alerts,
      ['Values for the following parameters are invalid:\n\nTerminalName\nUploadInterval\nRetryDelay\n']);
    assert.deepEqual(posts, []);
    assert.equal(await page.locator('form[name=params] [name=UploadInterval]').inputValue(), '500', 'the form stays');
    assert.deepEqual(site.query('SELECT section, key, value FROM CONFIGURATION ORDER BY section, key'), before);
    assert.equal(restartRows(), restarts);

    // Within its range the same form goes through.
    page.alerts.length = 0;
    await setValue(page, { key: 'TerminalName', type: 'String', value: 'QV-Gate-03' });
    await setValue(page, { key: 'UploadInterval', type: 'Integer', value: '100' });
    await setValue(page, { key: 'RetryDelay', type: 'Decimal', value: '0' });
    await save(page);
    assert.deepEqual(page.alerts, []);
    assert.equal(posts.length, 1);
    assert.equal(storedValue('TransactionsManager', 'UploadInterval'), '100');
    assert.equal(restartRows(), restarts + 1);
    await page.context().close();
  });
});
