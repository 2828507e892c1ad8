// The console over HTTPS under a host name, as a laptop on the terminal's
// network reaches it. Chromium resolves two names of the reserved .test
// domain to this machine: console.test, the console's name (given with
// --server-name), and other.test, another web site, served here by node on
// its own port. The console's pages, AJAX calls and saves work under its name
// with one login; what a page of the other site makes the logged-in browser
// send changes nothing; and a page of the other site whose name comes to
// point at the console (DNS rebinding) reaches nothing.
//
// Chromium accepts the terminal's self-signed certificate by the hash of its
// public key (--ignore-certificate-errors-spki-list), not by ignoring
// certificate errors altogether: only a certificate of the key that `init`
// made passes, as when a user compares the fingerprint that panelo-serve
// prints, so a host that served another certificate fails the test. The
// switch counts only with a --user-data-dir, which Playwright always gives.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { after, before, describe, test } from 'node:test';
import {
  clickAndLoad, launchBrowser, mainText, openAndCheckShell, openPromptedTab, pageUrl, pages, publicKeyHash,
  recordAnswers, startConsole,
} from './support/console.mjs';

const consoleName = 'console.test';
const otherName = 'other.test';
const nonceLifetime = 2;  // seconds, so that one test outlives a nonce
const saveSuccess = /The parameters have been updated successfully\./;

// Addresses that change the terminal, each as its own page asks for it.
const targets = {
  'emptying TRANSACTIONS': { query: 'page=TABLE_MAINTENANCE&option=transactions' },
  'an application restart': { query: 'page=SYSTEM_TASKS&option=restart_app' },
  'a configuration save': { query: 'page=CONFIGURATION&section=TransactionsManager', body: 'UploadInterval=77' },
};

// What a page of the other site can make the browser send, as that page's
// HTML for a target address (url, and body for a POST), and what the test
// does once it has loaded: follow a link, press a form's button, or wait
// until an image or a script's fetch has ended (window.ended).
const formType = 'application/x-www-form-urlencoded';
const fetchScript = (mode) => (url, body) => {
  const init = body ? { mode, credentials: 'include', method: 'POST', body, headers: { 'Content-Type': formType } }
    : { mode, credentials: 'include' };
  return `<script>window.ended = fetch(${JSON.stringify(url)}, ${JSON.stringify(init)})
    .then(() => 'answered', (error) => String(error));</script>`;
};
const attacks = [
  { name: 'a followed link', method: 'GET', navigates: true,
    html: (url) => `<a id="go" href="${url}">go</a>`, act: (page) => clickAndLoad(page, page.locator('#go')) },
  { name: 'an image', method: 'GET',
    html: (url) => '<script>window.ended = new Promise((resolve) => { window.end = resolve; });</script>'
      + `<img src="${url}" onload="end()" onerror="end()">` },
  { name: 'a form post', method: 'POST', navigates: true,
    html: (url, body) => `<form method="POST" action="${url}">`
      + [...new URLSearchParams(body)].map(([name, value]) => `<input type="hidden" name="${name}" value="${value}">`)
        .join('')
      + '<button id="go">send</button></form>',
    act: (page) => clickAndLoad(page, page.locator('#go')) },
  { name: 'a fetch (no-cors)', method: 'both', html: fetchScript('no-cors') },
  { name: 'a fetch (cors)', method: 'both', html: fetchScript('cors') },
];

let browser;
let site;  // the console, served over HTTPS
let consoleUrl;  // its address under consoleName
let other;  // the other site's server
let otherOrigin;
const otherPages = new Map();  // path -> HTML of the other site

// The address under a host name of a console that prints it under 127.0.0.1.
function underName(url, name) {
  const named = new URL(url);
  named.hostname = name;
  return named.href;
}

// An HTTPS server of the other site on 127.0.0.1:port (0: a free one), with
// the console's certificate, which the browser accepts: the site's own pages
// from otherPages, by path.
async function serveOtherSite(port) {
  const server = createServer({ cert: readFileSync(site.certificate), key: readFileSync(site.key) },
    (request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(`<html><body>${otherPages.get(request.url) ?? ''}</body></html>`);
    });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return server;
}

async function stopServer(server) {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
}

// What the attacks must leave alone: the rows of TRANSACTIONS, the requests
// to the application (a restart among them), the configuration.
function terminalState(served) {
  return {
    transactions: served.query('SELECT count(*) AS n FROM TRANSACTIONS')[0].n,
    pushmessages: served.query('SELECT * FROM PUSHMESSAGES ORDER BY id'),
    configuration: served.query('SELECT section, key, value FROM CONFIGURATION ORDER BY section, key'),
  };
}

// Resolves once check() holds, checking every 20 ms; fails after 5 s.
async function until(check, what) {
  for (const start = Date.now(); !check();) {
    if (Date.now() - start > 5000) assert.fail(`no ${what} within 5 s`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

before(async () => {
  site = await startConsole(['--tls', '--server-name', consoleName, '--nonce-lifetime', String(nonceLifetime)]);
  consoleUrl = underName(site.url, consoleName);
  browser = await launchBrowser([`--host-resolver-rules=MAP ${consoleName} 127.0.0.1, MAP ${otherName} 127.0.0.1`,
    `--ignore-certificate-errors-spki-list=${publicKeyHash(site.certificate)}`]);
  other = await serveOtherSite(0);
  otherOrigin = `https://${otherName}:${other.address().port}`;
});
after(async () => {
  await browser?.close();
  if (other) await stopServer(other);
  await site?.stop();
});

describe('the console over HTTPS under its name', () => {
  test('serves its pages, AJAX and a save with one login, past an expired nonce', async () => {
    assert.match(site.url, /^https:\/\//);
    const page = await openPromptedTab(browser, site.users.maintenance);
    await openAndCheckShell(page, pages[0], 3, consoleUrl);

    await page.goto(pageUrl('TABLE_INSPECTOR', '', consoleUrl));
    await page.selectOption('#table', 'TRANSACTIONS');  // the page script's AJAX call
    await page.locator('#divTable table').waitFor();
    assert.ok(await page.locator('#divTable table tr').count() > 1, 'the fragment shows the rows');

    await new Promise((resolve) => setTimeout(resolve, (nonceLifetime + 1) * 1000));
    const restarts = site.query("SELECT count(*) AS n FROM PUSHMESSAGES WHERE mnmessage = 'restartapplication'")[0].n;
    await page.goto(pageUrl('CONFIGURATION', 'section=TransactionsManager', consoleUrl));
    await page.locator('form[name=params] [name=UploadInterval]').fill('42');
    await clickAndLoad(page, page.getByRole('button', { name: 'SAVE CHANGES' }));
    assert.match(await mainText(page), saveSuccess);
    assert.deepEqual(site.query("SELECT value FROM CONFIGURATION WHERE key = 'UploadInterval'"), [{ value: '42' }]);
    assert.equal(site.query("SELECT count(*) AS n FROM PUSHMESSAGES WHERE mnmessage = 'restartapplication'")[0].n,
      restarts + 1);

    // A challenge that Chromium could not answer with the credentials it
    // holds would have asked the user again, or shown the page a 401.
    assert.equal(page.loginPrompts, 1);
    assert.deepEqual(page.failedResources, []);
    assert.deepEqual(page.alerts, []);
    await page.context().close();
  });
});

describe('requests from another site to the console under its name', () => {
  // Chromium sends the console's credentials along with a navigation only;
  // an image's or a script's request from another site goes without them and
  // ends at the challenge. Either way no answer is a page.
  let page;
  let answers;
  before(async () => {
    page = await openPromptedTab(browser, site.users.maintenance);
    assert.equal((await page.goto(consoleUrl)).status(), 200);  // logged in
    answers = await recordAnswers(page, new URL(consoleUrl).origin);
  });
  after(() => page?.context().close());

  for (const [targetName, target] of Object.entries(targets)) {
    const method = target.body ? 'POST' : 'GET';
    for (const attack of attacks.filter((entry) => [method, 'both'].includes(entry.method))) {
      test(`${attack.name} for ${targetName} is refused and changes nothing`, async () => {
        const path = `/${otherPages.size}`;
        otherPages.set(path, attack.html(pageUrl('', target.query, consoleUrl), target.body));
        const state = terminalState(site);
        const seen = answers().length;

        await page.goto(otherOrigin + path);
        await (attack.act ? attack.act(page) : page.evaluate(() => window.ended));
        await until(() => answers().length > seen, 'answer of the console');
        const statuses = answers().slice(seen).map(({ status }) => status);
        assert.ok(statuses.every((status) => [401, 403].includes(status)), statuses.join(' '));
        if (attack.navigates) {
          assert.equal(statuses.at(-1), 403);
          assert.match(await page.content(), /Requests from other sites are refused\./);
        }
        assert.deepEqual(terminalState(site), state);
      });
    }
  }
});

describe('a page of another site whose name comes to point at the console', () => {
  // The other site's page is loaded from other.test on a port; then its
  // server goes and a console takes that port, as when the other site's name
  // is pointed at this machine: the page's requests to its own origin now
  // reach the console, same-origin to the browser, so that only the name in
  // their Host tells them apart.
  test('gets 421 for every request and changes nothing', async () => {
    otherPages.set('/rebinding', '<p>other site</p>');
    const page = await openPromptedTab(browser, site.users.maintenance);
    let moved;
    try {
      const first = await serveOtherSite(0);
      const port = first.address().port;
      try {
        assert.equal((await page.goto(`https://${otherName}:${port}/rebinding`)).status(), 200);
      } finally {
        await stopServer(first);
      }
      moved = await startConsole(['--tls', '--cert', site.certificate, '--key', site.key,
        '--server-name', consoleName], { listen: `127.0.0.1:${port}` });
      const state = terminalState(moved);
      const ask = ({ list, type }) => Promise.all(list.map(async ({ query, body }) => {
        const init = body ? { method: 'POST', body, headers: { 'Content-Type': type } } : {};
        const response = await fetch(`/QVPanelo?${query}`, init);  // the page's own origin
        return [response.status, await response.text()];
      }));
      const answered = await page.evaluate(ask, { list: Object.values(targets), type: formType });
      for (const [status, text] of answered) {
        assert.equal(status, 421);
        assert.match(text, /not served under that name/);
      }
      assert.deepEqual(terminalState(moved), state);
      assert.equal(page.loginPrompts, 0);

      // Under its own name the same console answers.
      const own = await openPromptedTab(browser, moved.users.maintenance);
      assert.equal((await own.goto(underName(moved.url, consoleName))).status(), 200);
      await own.context().close();
    } finally {
      await page.context().close();
      await moved?.stop();
    }
  });
});
