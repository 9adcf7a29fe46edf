// The browser game as an app, in Debian's headless Chromium: its manifest and
// icons, installable; started with no network once visited; a new release
// played whole after a reload; persistent storage asked for after the first
// play, the notice where it is refused; storage cleared by the browser.
// Started by tests/web/run.sh:
//   node app_test.mjs SITE_URL SITE_DIR CHROMIUM STAMP
// (STAMP: scripts/web-release.py, which makes a release of the test's own.)
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {checks, expect, launchChromium, sleep} from './checks.mjs';
import {worldInPage} from './game_view.mjs';
import {readPng} from './png.mjs';
import {serve} from './serve.mjs';

const [site, siteDir, chromium, stamp] = process.argv.slice(2);
const {check, figure, finish} = checks('web app');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-app-work.'));

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-app.'));
// pigment.test is this machine under a name that is not: a page there over
// plain http is not secure.
const browser = await launchChromium(chromium, profile, {args: ['--host-resolver-rules=MAP pigment.test 127.0.0.1']});

async function firstFrame(page) {
  await page.waitForFunction(() => performance.getEntriesByName('pigmentburgh-first-frame').length > 0,
                             {timeout: 15000, polling: 50})
      .catch(async () => {
        const said = await page.$$eval('#notices .notice p', words => words.map(p => p.textContent)).catch(() => []);
        throw new Error(`no first frame at ${page.url()}; the page says ${JSON.stringify(said)}`);
      });
}

await check('the manifest names the game, stays in its folder, and its icons are the game\'s at their sizes',
            async () => {
  const page = await browser.newPage();
  await page.goto(site);
  const href = await page.$eval('link[rel="manifest"]', link => link.href);
  const response = await fetch(href);
  expect(response.ok && response.headers.get('content-type').startsWith('application/manifest+json'),
         `the manifest is served as ${response.status} ${response.headers.get('content-type')}`);
  const manifest = await response.json();
  expect(manifest.name === 'PIGMENTBURGH' && manifest.short_name, `names: ${manifest.name}, ${manifest.short_name}`);
  // Relative, so that the zip plays from any folder of any host.
  for (const key of ['start_url', 'scope', 'id']) expect(manifest[key] === './', `${key} is ${manifest[key]}`);
  expect(['standalone', 'fullscreen'].includes(manifest.display), `display is ${manifest.display}`);
  expect(manifest.background_color === '#000000' && manifest.theme_color === '#000000',
         `colours ${manifest.background_color}, ${manifest.theme_color}`);
  const sizes = manifest.icons.map(icon => `${icon.sizes} ${icon.purpose}`).sort().join(', ');
  expect(sizes === '192x192 any, 512x512 any, 512x512 maskable', `icons: ${sizes}`);
  const apple = await page.$eval('link[rel="apple-touch-icon"]', link => link.getAttribute('href'));
  const sources = [...manifest.icons.map(icon => [icon.src, Number(icon.sizes.split('x')[0])]), [apple, 192]];
  const corner = {};
  for (const [src, size] of sources) {
    expect(!src.startsWith('/') && !src.includes(':'), `the icon ${src} is not relative`);
    const served = await fetch(new URL(src, href));
    expect(served.ok && served.headers.get('content-type') === 'image/png', `${src}: ${served.status}`);
    const png = readPng(path.join(siteDir, src));
    expect(png.width === size && png.height === size, `${src} is ${png.width}x${png.height}`);
    corner[src] = png.pixels[0];
  }
  // The maskable icon keeps its picture off the edges a mask cuts away.
  expect(corner['icon-maskable-512.png'] === 0 && corner['icon-512.png'] !== 0,
         `corners: ${JSON.stringify(corner)}`);
  const metas = await page.$$eval('meta[name^="apple-mobile-web-app"], meta[name="mobile-web-app-capable"]',
                                  list => list.map(meta => meta.name).sort().join(' '));
  expect(metas === 'apple-mobile-web-app-capable apple-mobile-web-app-status-bar-style ' +
                    'apple-mobile-web-app-title mobile-web-app-capable', `the home screen's tags: ${metas}`);
  await page.close();
});

await check('Chromium finds the game installable', async () => {
  const page = await browser.newPage();
  await page.goto(site);
  await firstFrame(page);
  const session = await page.createCDPSession();
  const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
  expect(installabilityErrors.length === 0, `installability errors: ${JSON.stringify(installabilityErrors)}`);
  const {errors} = await session.send('Page.getAppManifest');
  expect(errors.length === 0, `manifest errors: ${JSON.stringify(errors)}`);
  await page.close();
});

// ---- The service worker ---------------------------------------------------------------------

async function worldBytes(page) {
  return page.evaluate(worldInPage);
}
const same = (a, b) => a && b && a.length === b.length && a.every((byte, i) => byte === b[i]);

// The release kept whole by the worker, once it has one.
async function keptReleases(page) {
  return page.evaluate(() => caches.keys());
}
async function workerReady(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration && registration.active && (await caches.keys()).some(name => name !== 'pigmentburgh-pages');
  }, {timeout: 20000, polling: 100});
}

// A host of the test's own, on a copy of the zip: stopped, restarted on the
// same port (the same origin), given a new release.
const hostDir = path.join(work, 'host');
fs.cpSync(siteDir, hostDir, {recursive: true});
let host = await serve(hostDir);
const hostPort = host.port, hostSite = `http://127.0.0.1:${hostPort}/`;
const context = await browser.createBrowserContext();
let world = null;
// A check that failed leaves no tab holding the game for the next one.
async function closeAll() {
  for (const page of await context.pages()) await page.close();
}

await check('once visited, the game starts with the server stopped and plays the world saved before', async () => {
  const page = await context.newPage();
  await page.goto(hostSite);
  await firstFrame(page);
  await workerReady(page);
  // Started by the worker now, the world saved as the tab is closed.
  await page.reload();
  await firstFrame(page);
  world = await worldBytes(page);
  await page.close();
  await host.close();
  const again = await context.newPage();
  const started = Date.now();
  await again.goto(hostSite);
  await firstFrame(again);
  const firstFrameMs = await again.evaluate(() => performance.getEntriesByName('pigmentburgh-first-frame')[0].startTime);
  figure(`offline, from the navigation with the server stopped to the first frame: ${Math.round(firstFrameMs)} ms ` +
         `(${Date.now() - started} ms as the test saw it)`);
  const offline = await worldBytes(again);
  expect(same(offline, world), `the world offline is not the one saved: ${offline && offline.length} bytes`);
});
await closeAll();

await check('a new release on the host is played whole at the next reload, the world kept, the old one deleted',
            async () => {
  host = await serve(hostDir, {port: hostPort});
  const page = await context.newPage();
  await page.goto(hostSite);
  await firstFrame(page);
  const before = await keptReleases(page);
  // The same build, its files changed as a new version's are.
  fs.appendFileSync(path.join(hostDir, 'pigmentburgh.js'), '\nwindow.pigmentRelease = 2;\n');
  const index = path.join(hostDir, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</title>', '</title><meta name="release" content="2">'));
  const name = execFileSync('python3', [stamp, hostDir, '1.0.1']).toString().trim();
  await page.reload();
  await firstFrame(page);
  const seen = await page.evaluate(() => [window.pigmentRelease, !!document.querySelector('meta[name="release"]')]);
  expect(seen[0] === 2 && seen[1], `the reloaded page plays the new .js: ${seen[0] === 2}, the new page: ${seen[1]}`);
  expect(same(await worldBytes(page), world), 'the world changed with the release');
  await page.waitForFunction(name => caches.keys().then(names => names.sort().join(' ') === `${name} pigmentburgh-pages`),
                             {timeout: 10000, polling: 200}, name)
      .catch(async () => {
        throw new Error(`kept before: ${before}; now: ${await keptReleases(page)}; wanted only ${name}`);
      });
});
await closeAll();

await check('a host halfway through replacing its files (a new .js, the old worker) is not mixed in', async () => {
  fs.appendFileSync(path.join(hostDir, 'pigmentburgh.js'), '\nwindow.pigmentRelease = 3;\n');
  const page = await context.newPage();
  await page.goto(hostSite);
  await firstFrame(page);
  expect(await page.evaluate(() => window.pigmentRelease) === 2, 'the page plays the .js of a release not kept whole');
});
await closeAll();
await host.close();
await context.close();

await check('a page served over plain http from another host than this one plays as before and says nothing',
            async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  await page.goto(site.replace('127.0.0.1', 'pigment.test'));
  await firstFrame(page);
  await sleep(1000);
  const seen = await page.evaluate(() => [window.isSecureContext, 'serviceWorker' in navigator,
                                          document.querySelectorAll('#notices .notice').length]);
  expect(!seen[0] && !seen[1], `secure: ${seen[0]}, a worker offered: ${seen[1]}`);
  expect(seen[2] === 0 && errors.length === 0, `notices: ${seen[2]}, errors: ${errors}`);
  await page.close();
});

// ---- The world kept ---------------------------------------------------------------------------

// A page of a context of its own whose browser answers persist() with
// `answer` ('none': a browser without navigator.storage, as WebKitGTK), and
// counts the calls in window.persistAsked.
async function pageWhere(answer) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(answer => {
    window.persistAsked = 0;
    if (answer === 'none') {
      Object.defineProperty(Navigator.prototype, 'storage', {get: () => undefined});
      return;
    }
    StorageManager.prototype.persisted = async () => false;
    StorageManager.prototype.persist = async () => {
      ++window.persistAsked;
      return answer;
    };
  }, answer);
  return page;
}
const storageNotices = page => page.$$eval('.notice', boxes => boxes.map(box => box.textContent)
                                               .filter(text => text.includes('may clear the world')));
// Starts the game and harvests: the first play.
async function startAndPlay(page, {play = true} = {}) {
  await page.goto(site);
  await firstFrame(page);
  await page.keyboard.press('Enter');
  await sleep(500);
  expect(await page.evaluate(() => window.persistAsked) === 0, 'persist() was asked for before the first play');
  if (!play) return;
  await page.mouse.move(300, 200);
  await page.mouse.down({button: 'right'});
  await page.mouse.up({button: 'right'});
  await sleep(500);
}

await check('persist() is asked for after the first play, not before; a refusal is said once a week, with the ' +
            'download', async () => {
  const page = await pageWhere(false);
  await startAndPlay(page);
  expect(await page.evaluate(() => window.persistAsked) === 1, 'persist() was not asked for after the first play');
  expect((await storageNotices(page)).length === 1, `notices: ${await storageNotices(page)}`);
  const folder = path.join(work, 'download');
  fs.mkdirSync(folder);
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior',
                     {behavior: 'allow', downloadPath: folder, browserContextId: page.browserContext().id});
  // Quiet: it takes no input, and points at the bar's download.
  const quiet = await page.$eval('#storage-notice', box => {
    const r = box.getBoundingClientRect();
    const under = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return [under && under.tagName, document.getElementById('download-save').style.outline];
  });
  expect(quiet[0] === 'CANVAS' && quiet[1], `a touch on the notice reaches ${quiet[0]}, not the game; ` +
                                            `the download outlined: ${!!quiet[1]}`);
  const world = await worldBytes(page);
  await page.evaluate(() => document.getElementById('download-save').click());
  const file = path.join(folder, 'save');
  for (let waited = 0; !fs.existsSync(file) && waited < 10000; waited += 100) await sleep(100);
  await sleep(200);
  expect(same([...fs.readFileSync(file)], world), 'the download offered is not the world in play');
  // Within the week: not again.
  await page.reload();
  await startAndPlay(page);
  expect((await storageNotices(page)).length === 0, 'the notice came again within the week');
  // A week later: again.
  await page.evaluate(() => localStorage.setItem('pigmentburgh-storage-notice', String(Date.now() - 8 * 86400000)));
  await page.reload();
  await startAndPlay(page);
  expect((await storageNotices(page)).length === 1, 'the notice did not come again a week later');
  await page.browserContext().close();
});

await check('a browser that keeps the storage says nothing; one that cannot be asked says it once', async () => {
  for (const [answer, shown] of [[true, 0], ['none', 1]]) {
    const page = await pageWhere(answer);
    await startAndPlay(page, {play: false});
    expect((await storageNotices(page)).length === 0, `${answer}: a notice before the first play`);
    await page.mouse.move(300, 200);
    await page.mouse.down({button: 'right'});
    await page.mouse.up({button: 'right'});
    await sleep(500);
    expect((await storageNotices(page)).length === shown, `${answer}: ${await storageNotices(page)}`);
    await page.browserContext().close();
  }
});

await check('storage cleared by the browser while the game is closed: the next start plays a new world', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  await page.goto(site);
  await firstFrame(page);
  await workerReady(page);
  const before = await worldBytes(page);
  const blank = await context.newPage();
  await page.close();
  const session = await blank.createCDPSession();
  await session.send('Storage.clearDataForOrigin', {origin: new URL(site).origin, storageTypes: 'all'});
  blank.on('pageerror', error => errors.push(error.message));
  await blank.goto(site);
  await firstFrame(blank);
  await sleep(500);
  const after = await worldBytes(blank);
  const said = await blank.$$eval('#notices .notice p', words => words.map(p => p.textContent));
  expect(after && !same(after, before), 'the world after clearing is the one before');
  expect(said.length === 0 && errors.length === 0, `notices: ${said}; errors: ${errors}`);
  await context.close();
});

await browser.close();
fs.rmSync(work, {recursive: true, force: true});
fs.rmSync(profile, {recursive: true, force: true});
process.exit(finish());
