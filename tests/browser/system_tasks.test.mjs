// System tasks in the browser, as a user of level 1: the box of this
// machine's facts (read through the board-support library beside the
// extension) and an application restart asked for after the confirmation.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  clickAndConfirm, launchBrowser, mainText, openAndCheckShell, openTab, pages, startConsole,
} from './support/console.mjs';

const systemTasks = pages.find((entry) => entry.key === 'SYSTEM_TASKS');
const IFF_LOOPBACK = 0x8;

let browser;
let site;
before(async () => { [browser, site] = await Promise.all([launchBrowser(), startConsole()]); });
after(async () => {
  await browser?.close();
  await site?.stop();
});

// The address of the first interface by name that is no loopback and has a
// six-byte address other than zeros, in capitals; '' when there is none.
function machineMac() {
  const read = (name, file) => {
    try {
      return readFileSync(`/sys/class/net/${name}/${file}`, 'utf8').trim();
    } catch {
      return '';
    }
  };
  for (const name of readdirSync('/sys/class/net').sort()) {
    if (name === 'lo' || (parseInt(read(name, 'flags'), 16) & IFF_LOOPBACK) !== 0) continue;
    const address = read(name, 'address');
    if (/^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/i.test(address) && /[1-9a-f]/i.test(address)) return address.toUpperCase();
  }
  return '';
}

function restartRows() {
  return site.query("SELECT * FROM PUSHMESSAGES WHERE mnmessage = 'restartapplication' ORDER BY id");
}

// The box's facts: each label's text by the caption before it.
async function facts(page) {
  return page.locator('.alert-info').evaluate((box) => Object.fromEntries(
    [...box.querySelectorAll('p.col-lg-4')].map((caption) => [caption.innerText,
      caption.nextElementSibling?.tagName === 'LABEL' ? caption.nextElementSibling.innerText : null])));
}

describe('system tasks at level 1', () => {
  test('the information box shows this machine\'s facts', async () => {
    const page = await openTab(browser, site.users.operator);
    await openAndCheckShell(page, systemTasks, 1, site.url);
    const mac = machineMac();
    assert.notEqual(mac, '', 'this machine has a network interface with an address');
    const uname = (option) => execFileSync('uname', [option], { encoding: 'utf8' }).trim();
    // The UID is the address's last three bytes and the two zero bytes after it.
    assert.deepEqual(await facts(page), {
      'System information': '(ACCESS LEVEL = 1)',
      'QVVuda:': '',
      'BSP:': `${uname('-s')} ${uname('-r')}`,
      'UID:': [...mac.split(':').slice(3), '00', '00'].join(':'),
      'MAC:': mac,
      'Terminal name:': site.query(
        "SELECT value FROM CONFIGURATION WHERE section = 'TransactionsManager' AND key = 'TerminalName'")[0].value,
    });
    assert.deepEqual(page.alerts, []);
    await page.context().close();
  });

  test('"Restart Application" asks, and only a yes requests the restart', async () => {
    const page = await openTab(browser, site.users.operator);
    await page.goto(site.pageUrl('SYSTEM_TASKS'));
    const button = page.getByRole('link', { name: 'Restart Application' });
    const before = restartRows();

    assert.equal(await clickAndConfirm(page, button, false), 'Do you really want to restart the application?');
    assert.equal(page.url(), site.pageUrl('SYSTEM_TASKS'));
    assert.deepEqual(restartRows(), before);

    assert.equal(await clickAndConfirm(page, button, true), 'Do you really want to restart the application?');
    assert.equal(new URL(page.url()).search, '?page=SYSTEM_TASKS&option=restart_app');
    assert.match(await page.locator('.alert-success').innerText(), /^Application restart initiated\.$/);
    const after = restartRows();
    assert.equal(after.length, before.length + 1);
    assert.equal(after.at(-1).msgprocessed, 0, 'the new request waits for the application');
    assert.doesNotMatch(await mainText(page), /System restart initiated/);
    await page.context().close();
  });
});
