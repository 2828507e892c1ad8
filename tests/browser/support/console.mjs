// What every browser test of the console shares: the running console to test
// (named by run.sh through the environment), a console of its own for a test
// that changes data, Debian's Chromium driven by playwright-core, the page
// registry as the browser sees it, and the checks of the page shell.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { X509Certificate, createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const consoleUrl = required('PANELO_URL');  // e.g. http://127.0.0.1:41234/QVPanelo
export const users = {
  maintenance: { username: required('PANELO_USER'), password: required('PANELO_PASSWORD'), level: 3 },
  operator: { username: required('PANELO_OPERATOR'), password: required('PANELO_OPERATOR_PASSWORD'), level: 1 },
};

// The console that run.sh serves, shared by every file that only reads: no
// test may change its data, as the files run in parallel.
export const sharedConsole = {
  url: consoleUrl,
  users,
  database: required('PANELO_DATABASE'),
  pageUrl: (key, extra) => pageUrl(key, extra, consoleUrl),
  query: (sql) => query(required('PANELO_DATABASE'), sql),
  stop: async () => {},
};

// The registry rows in menu order; the engine button shows only when the
// engine is switched on, which the demo terminal is not.
export const pages = [
  { key: '', title: 'Home', script: 'HomePage.js', minLevel: 1 },
  { key: 'CONFIGURATION', title: 'Configuration', script: 'Configuration,js', minLevel: 3 },
  { key: 'TABLE_INSPECTOR', title: 'Table inspector', script: 'TableInspector.js', minLevel: 3 },
  { key: 'TABLE_MAINTENANCE', title: 'Table maintenance', script: 'TableMaintenance.js', minLevel: 3 },
  { key: 'SCHEDULED_EVENTS', title: 'Scheduled events', script: 'ScheduledEvents.js', minLevel: 3 },
  { key: 'SYSTEM_TASKS', title: 'System tasks', script: 'SystemTasks.js', minLevel: 1 },
  { key: 'K7_CONFIGURATION', title: 'Pelmo Engine', script: 'K7Configuration.js', minLevel: 0 },
];

// A console of its own, for a file whose tests change data: a fresh demo
// terminal under run.sh's work folder, the same two users with new passwords,
// and its own panelo-serve on listen (a free loopback port unless named), with
// further options of panelo-serve in args. certificate and key name the
// terminal's own pair. stop() ends the server and removes the terminal.
export async function startConsole(args = [], { listen = '127.0.0.1:0' } = {}) {
  const serve = required('PANELO_SERVE');
  const work = mkdtempSync(join(process.env.PANELO_WORK || tmpdir(), 'console-'));
  const terminal = join(work, 'terminal');
  const made = execFileSync(serve, ['init', terminal], { encoding: 'utf8' });
  const password = /^password: (\S+)$/m.exec(made)[1];
  const operatorPassword = randomBytes(18).toString('base64url');
  execFileSync(serve, ['passwd', join(terminal, 'panelo.htdigest'), 'operator'], { input: `${operatorPassword}\n` });

  const server = spawn(serve, ['--terminal', terminal, '--listen', listen, ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const stopNow = () => server.kill('SIGTERM');
  process.on('exit', stopNow);  // also when a test throws past the file's after()
  let log = '';
  const url = await new Promise((resolve, reject) => {
    const read = (chunk) => {
      log += chunk;
      const served = /serving (http\S+)/.exec(log);
      if (served) resolve(served[1]);
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
    server.on('exit', (code) => reject(new Error(`panelo-serve ended (${code}) before serving:\n${log}`)));
  });
  const database = join(terminal, 'DB', 'terminal.db');
  return {
    url,
    users: {
      maintenance: { username: 'maintenance', password, level: 3 },
      operator: { username: 'operator', password: operatorPassword, level: 1 },
    },
    database,
    certificate: join(terminal, 'panelo-cert.pem'),
    key: join(terminal, 'panelo-key.pem'),
    pageUrl: (key, extra) => pageUrl(key, extra, url),
    query: (sql) => query(database, sql),
    async stop() {
      process.off('exit', stopNow);
      if (server.exitCode === null) {
        const ended = new Promise((resolve) => server.once('exit', resolve));
        stopNow();
        await ended;
      }
      rmSync(work, { recursive: true, force: true });
    },
  };
}

// The rows of a statement on a terminal's database, read with the sqlite3
// program while the console has it open: objects by column name, integers as
// numbers, NULL as null.
export function query(database, sql) {
  const out = execFileSync('sqlite3', ['-json', '-cmd', '.timeout 2000', database, sql], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the browser test with tests/browser/run.sh`);
  return value;
}

// Chromium from the setting PANELO_CHROMIUM, else the first one on PATH.
export function chromiumPath() {
  if (process.env.PANELO_CHROMIUM) return process.env.PANELO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH; install Debian\'s chromium or set PANELO_CHROMIUM');
}

// Headless Chromium with the network quiet: no background connections that
// a closed network refuses, and further switches in args. Playwright gives
// every launch a fresh temporary --user-data-dir. The sandbox stays on unless
// we run as root, where Chromium will not start with it.
export async function launchBrowser(args = []) {
  const asRoot = process.getuid?.() === 0;
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: !asRoot,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...args],
  });
}

// The SHA-256 of the public key (SubjectPublicKeyInfo, DER) of the PEM
// certificate in file, in base64: the form that Chromium's
// --ignore-certificate-errors-spki-list takes.
export function publicKeyHash(file) {
  const spki = new X509Certificate(readFileSync(file)).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

// A browser tab logged in as user (or without credentials for null), which
// records the text of every dialog it shows (alert or confirmation) and every
// failed resource. Alerts are accepted; a confirmation is answered by
// page.confirmAnswer, yes unless set to false.
export async function openTab(browser, user) {
  const credentials = user ? { httpCredentials: { username: user.username, password: user.password } } : {};
  const context = await browser.newContext(credentials);
  return watchTab(await context.newPage());
}

// A tab whose user types the name and password of user each time that
// Chromium asks for a login (where its prompt would show), counted in
// page.loginPrompts; otherwise as openTab. Chromium asks only when it holds
// no credentials for a challenge: once per origin while the server goes on
// taking them, since a stale challenge is answered with the same ones unasked.
export async function openPromptedTab(browser, user) {
  const context = await browser.newContext();
  const page = watchTab(await context.newPage());
  page.loginPrompts = 0;
  const devtools = await context.newCDPSession(page);
  devtools.on('Fetch.authRequired', ({ requestId }) => {
    ++page.loginPrompts;
    devtools.send('Fetch.continueWithAuth', { requestId, authChallengeResponse:
      { response: 'ProvideCredentials', username: user.username, password: user.password } }).catch(() => {});
  });
  // Answering logins pauses every request too; each goes on unchanged.
  devtools.on('Fetch.requestPaused', ({ requestId }) => {
    devtools.send('Fetch.continueRequest', { requestId }).catch(() => {});
  });
  await devtools.send('Fetch.enable', { handleAuthRequests: true, patterns: [{ urlPattern: '*' }] });
  return page;
}

// Records every answer that a server at origin gives to the tab's requests,
// as Chromium's devtools see them: also those that the page itself is kept
// from (an answer that ORB withholds from an image, or CORS from a script).
// Returns a function that gives them so far, as { method, url, status }, in
// the order they came.
export async function recordAnswers(page, origin) {
  const requests = new Map();  // request id -> { method, url }
  const statuses = [];  // { requestId, status }, as they come
  const devtools = await page.context().newCDPSession(page);
  devtools.on('Network.requestWillBeSent', ({ requestId, request }) => {
    requests.set(requestId, { method: request.method, url: request.url });
  });
  devtools.on('Network.responseReceivedExtraInfo', ({ requestId, statusCode }) => {
    statuses.push({ requestId, status: statusCode });
  });
  await devtools.send('Network.enable');
  // The two events of a request come in either order; they meet here.
  return () => statuses.filter(({ requestId }) => requests.has(requestId))
    .map(({ requestId, status }) => ({ ...requests.get(requestId), status }))
    .filter(({ url }) => new URL(url).origin === origin);
}

// Keeps the records of openTab on page: its dialogs and failed resources.
function watchTab(page) {
  page.alerts = [];
  page.failedResources = [];
  page.confirmAnswer = true;
  page.on('dialog', async (dialog) => {
    page.alerts.push(dialog.message());
    if (dialog.type() === 'confirm' && !page.confirmAnswer) {
      await dialog.dismiss();
    } else {
      await dialog.accept();
    }
  });
  page.on('response', (response) => {
    if (response.status() >= 400) page.failedResources.push(`${response.status()} ${response.url()}`);
  });
  return page;
}

// The address of a page (key '' for home) with further query text, on the
// shared console unless base names another.
export function pageUrl(key, extra = '', base = consoleUrl) {
  const query = [key ? `page=${key}` : '', extra].filter(Boolean).join('&');
  return query ? `${base}?${query}` : base;
}

// Resolves when the tab's next document (from a navigation that starts after
// the call) has loaded.
async function nextDocument(page) {
  await page.waitForEvent('framenavigated', { predicate: (frame) => frame === page.mainFrame() });
  await page.waitForLoadState('load');
}

// Clicks a control that leads to a new document (a link, a form's submit
// button) and waits until that document has loaded.
export async function clickAndLoad(page, control) {
  await Promise.all([nextDocument(page), control.click()]);
}

// Clicks a button that asks for confirmation, answers it with accept, and
// returns the question once the page's script has gone on from the answer.
export async function clickAndConfirm(page, button, accept) {
  page.confirmAnswer = accept;
  const navigated = accept ? nextDocument(page) : null;
  const [dialog] = await Promise.all([page.waitForEvent('dialog'), button.click()]);
  if (navigated) {
    await navigated;
  } else {
    await page.evaluate(() => true);  // the script has returned from confirm()
  }
  page.confirmAnswer = true;
  return dialog.message();
}

// Opens a page (on the console at base) and checks the shell around its body:
// the head with the page's own script, Bootstrap and jQuery loaded, the menu
// of the user's level, and the footer closing the document. Returns the page's
// HTML as sent.
export async function openAndCheckShell(page, entry, level, base = consoleUrl) {
  const response = await page.goto(pageUrl(entry.key, '', base));
  assert.equal(response.status(), 200);
  assert.equal(response.headers()['content-type'], 'text/html');
  const html = await response.text();
  await page.waitForLoadState('load');

  assert.equal(await page.title(), 'Panelo');
  const head = await page.evaluate(() => ({
    styles: [...document.querySelectorAll('head link[rel=stylesheet]')].map((link) => link.getAttribute('href')),
    scripts: [...document.querySelectorAll('head script')].map((script) => script.getAttribute('src')),
    jquery: window.jQuery ? window.jQuery.fn.jquery : null,
    bootstrap: Boolean(window.jQuery && window.jQuery.fn.modal),
  }));
  assert.deepEqual(head.styles, ['/QVWebResources/scripts/bootstrap/bootstrap.min.css',
    '/QVWebResources/scripts/Panelo.css']);
  assert.deepEqual(head.scripts.slice(0, 3), ['/QVWebResources/scripts/jquery-1.11.3.min.js',
    '/QVWebResources/scripts/bootstrap/bootstrap.min.js', `/QVWebResources/scripts/${entry.script}`]);
  assert.equal(head.jquery, '1.11.3');
  assert.ok(head.bootstrap, 'Bootstrap\'s script is loaded');
  // Every published resource that the page links was served; only the error
  // alert's own head links the bare script folder.
  const scriptFolder = new URL('/QVWebResources/scripts/', base).href;
  assert.deepEqual(page.failedResources.filter((failure) => !failure.endsWith(` ${scriptFolder}`)), []);

  await checkMenu(page, level);
  assert.ok(html.endsWith('</div></body></html>'), 'the footer closes the document');
  return html;
}

// The side column: the title, then one button per page that level reaches,
// in registry order, each leading to its page.
export async function checkMenu(page, level) {
  const menu = await page.evaluate(() => {
    const column = document.querySelector('body > .container-fluid > div');
    return {
      title: column.querySelector('h2').textContent,
      buttons: [...column.querySelectorAll('a.btn')].map((a) => [a.textContent, a.getAttribute('href')]),
      mainColumn: Boolean(document.querySelector('body > .container-fluid > div.col-lg-10')),
    };
  });
  const expected = pages.slice(1, 6).filter((entry) => level >= entry.minLevel)
    .map((entry) => [entry.title, `?page=${entry.key}`]);
  assert.equal(menu.title, 'QVPanelo');
  assert.deepEqual(menu.buttons, expected);
  assert.ok(menu.mainColumn, 'the menu opens the main column');
}

// The text of the page body: the main column without the menu.
export async function mainText(page) {
  return page.locator('body > .container-fluid > div.col-lg-10').innerText();
}
