// The browser game played in the engines beside Chromium: Firefox ESR, driven
// by puppeteer-core over WebDriver BiDi, and WebKitGTK's MiniBrowser, driven
// by selenium-webdriver through WebKitWebDriver (under a display of its own).
// One browser for the whole run. Started by tests/web/run.sh:
//   node engines_test.mjs firefox|webkit SITE_URL BROWSER TOOL GOLDEN_DIR OUTPUT_DIR
// BROWSER: firefox-esr, or MiniBrowser for WebKitWebDriver. A step an engine's
// driver cannot take is said with the reason, and the step is taken the
// nearest way the page allows.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import {checks, expect, sleep} from './checks.mjs';
import {checkGame, cpuPercentUnder, cssFor, fieldWithPointer, gameInPage, imageComparer, kFieldRows, kHeight,
        kWidth, storedSaveInPage, worldInPage} from './game_view.mjs';
import {readPng} from './png.mjs';

const [engine, site, binary, tool, goldenDir, outputDir] = process.argv.slice(2);
const {check, cannot, figure, finish} = checks(`web ${engine}`);
const work = fs.mkdtempSync(path.join(os.tmpdir(), `pigment-web-${engine}.`));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
fs.mkdirSync(outputDir, {recursive: true});
const compareImage = imageComparer(path.join(outputDir, engine));
fs.mkdirSync(path.join(outputDir, engine), {recursive: true});
const same = (a, b) => a && b && a.length === b.length && a.every((byte, i) => byte === b[i]);

// ---- Each engine's driver, behind the same few calls ---------------------------------------
// A tab: goto, reload, evaluate(fn, ...args) (fn runs in the page), move(x, y)
// in CSS pixels, click(), press(key: 'Enter' | 'Escape'), upload(file) (null
// where the driver has none), screenshot(file), close(); the browser: tab(),
// rootPid, quit().

async function firefox() {
  const {default: puppeteer} = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: binary,
    headless: true,
    protocolTimeout: 60000,
    // The window's size from the start: emulating a viewport asks for a
    // screen orientation too, which Firefox ESR 140 does not know.
    defaultViewport: null,
    args: ['--window-size=1024,700'],
    // Downloads go straight to a folder of the test's, unasked.
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
    },
  });
  const wrap = page => ({
    goto: url => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    move: (x, y) => page.mouse.move(x, y),
    click: async () => {
      await page.mouse.down();
      await page.mouse.up();
    },
    press: key => page.keyboard.press(key),
    upload: async file => (await page.$('#load-save')).uploadFile(file),
    screenshot: file => page.screenshot({path: file}),
    close: () => page.close(),
  });
  return {
    tab: async () => {
      const page = await browser.newPage();
      return wrap(page);
    },
    rootPid: browser.process().pid,
    version: await browser.version(),
    quit: () => browser.close(),
  };
}

async function freePort() {
  return new Promise(resolve => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function webkit() {
  const {Builder, Key, By} = await import('selenium-webdriver');
  const port = await freePort();
  // MiniBrowser downloads into the home folder, unasked: the test's folder.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`],
                              {stdio: 'ignore', env: {...process.env, HOME: downloads}});
  let driver = null;
  for (let tries = 0; !driver; ++tries) {
    try {
      driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
        'browserName': 'MiniBrowser',
        'webkitgtk:browserOptions': {binary, args: ['--automation']},
      }).build();
    } catch (error) {
      if (tries > 50) throw error;
      await sleep(200);
    }
  }
  const keys = {Enter: Key.ENTER, Escape: Key.ESCAPE};
  let current = await driver.getWindowHandle();
  const wrap = handle => {
    const on = async () => {
      if (current !== handle) await driver.switchTo().window(handle);
      current = handle;
    };
    return {
      goto: async url => (await on(), driver.get(url)),
      reload: async () => (await on(), driver.navigate().refresh()),
      evaluate: async (fn, ...args) => (await on(), driver.executeScript(fn, ...args)),
      move: async (x, y) => (await on(),
                             driver.actions().move({origin: 'viewport', x: Math.round(x), y: Math.round(y)}).perform()),
      click: async () => (await on(), driver.actions().press().release().perform()),
      press: async key => (await on(), driver.actions().keyDown(keys[key]).keyUp(keys[key]).perform()),
      upload: async file => (await on(), (await driver.findElement(By.id('load-save'))).sendKeys(file)),
      screenshot: async file => (await on(), fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'))),
      close: async () => {
        await on();
        await driver.close();
        current = null;
      },
    };
  };
  const first = current;
  let firstUsed = false;
  const capabilities = await driver.getCapabilities();
  return {
    tab: async () => {
      if (!firstUsed) {
        firstUsed = true;
        return wrap(first);
      }
      const before = new Set(await driver.getAllWindowHandles());
      await driver.switchTo().newWindow('tab');
      current = (await driver.getAllWindowHandles()).find(h => !before.has(h));
      return wrap(current);
    },
    rootPid: driverProcess.pid,
    version: `${capabilities.get('browserName')} ${capabilities.get('browserVersion')}`,
    quit: async () => {
      await driver.quit().catch(() => {});
      driverProcess.kill();
    },
  };
}

// ---- The page, through any driver ----------------------------------------------------------------

async function waitFor(tab, what, fn, arg, timeout = 15000) {
  const started = Date.now();
  for (;;) {
    const value = await tab.evaluate(fn, arg).catch(() => null);
    if (value) return value;
    if (Date.now() - started > timeout) {
      const said = await tab.evaluate(() => [...document.querySelectorAll('#notices .notice p')]
                                                 .map(p => p.textContent)).catch(() => []);
      throw new Error(`${what}: not within ${timeout} ms; the page says ${JSON.stringify(said)}`);
    }
    await sleep(50);
  }
}
const firstFrame = tab => waitFor(tab, 'the first frame',
                                  () => performance.getEntriesByName('pigmentburgh-first-frame').length > 0);
const waitForNotice = (tab, text) => waitFor(tab, `a notice saying "${text}"`, text => [...document.querySelectorAll(
                                                 '#notices .notice p')].some(p => p.textContent.includes(text)), text);
const clickNoticeButton = (tab, label) => waitFor(tab, `the button "${label}"`, label => {
  const button = [...document.querySelectorAll('#notices button')].find(button => button.textContent === label);
  if (button) button.click();
  return !!button;
}, label);
const settle = tab => tab.evaluate(() => new Promise(resolve => {
  let left = 4;
  const next = () => --left > 0 ? requestAnimationFrame(next) : resolve(true);
  requestAnimationFrame(next);
}));
const readGame = async tab => checkGame(await tab.evaluate(gameInPage, kWidth, kHeight));
async function pointAt(tab, vx, vy) {
  const game = await readGame(tab);
  await tab.move(cssFor(vx, game.ox, game.block, game.perCss), cssFor(vy, game.oy, game.block, game.perCss));
}
const golden = name => readPng(path.join(goldenDir, name + '.png')).pixels;
const desktop = (...args) => execFileSync(tool, args, {stdio: ['ignore', 'pipe', 'pipe']}).toString();

// Puts the save `file` in play through the page's file input, confirmed; where
// the driver cannot give a file input its file, by dropping it on the page.
let uploads = true;
async function load(tab, file) {
  await waitFor(tab, 'load-save enabled', () => !document.getElementById('load-save').disabled);
  if (uploads) {
    try {
      await tab.upload(file);
      await waitForNotice(tab, 'instead of the one in play');
    } catch (error) {
      uploads = false;
      cannot('a save loaded through the file input', `the driver gives it no file (${
          String(error.message || error).split('\n')[0]}); saves are dropped on the page instead`);
    }
  }
  if (!uploads) {
    await tab.evaluate((bytes, name) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, [...fs.readFileSync(file)], path.basename(file));
    await waitForNotice(tab, 'instead of the one in play');
  }
  await reloadBy(tab, 'Replace the world');
}

// Clicks the notice's button that reloads the page, and waits for the game on the new one.
async function reloadBy(tab, label) {
  await tab.evaluate(() => window.beforeReload = true);
  await clickNoticeButton(tab, label);
  await waitFor(tab, `the page reloaded by "${label}"`, () => !window.beforeReload &&
                performance.getEntriesByName('pigmentburgh-first-frame').length > 0);
}

// ---- The run ----------------------------------------------------------------------------------------

const startSave = path.join(work, 'start'), goldenSave = path.join(work, 'golden');
desktop('start', startSave);
desktop('golden', goldenSave);

const browser = engine === 'firefox' ? await firefox() : await webkit();
console.log(`web ${engine}: ${browser.version}`);
let tab = await browser.tab();

await check('a desktop save loaded: the help screen and the field equal the golden images', async () => {
  await tab.goto(site);
  await firstFrame(tab);
  await load(tab, goldenSave);
  await settle(tab);
  compareImage('help screen', (await readGame(tab)).pixels, golden('help_screen'), kHeight);
  await tab.screenshot(path.join(outputDir, engine, 'help_screen.png'));
  await tab.press('Enter');
  await pointAt(tab, 300, 250);
  await settle(tab);
  compareImage('field', (await readGame(tab)).pixels, fieldWithPointer(golden('field_all_frames'), 300, 250),
               kFieldRows);
  await tab.screenshot(path.join(outputDir, engine, 'field.png'));
});

let world = null;
await check('a purchase, Escape, and a reload that keeps the world', async () => {
  await load(tab, startSave);
  await tab.press('Enter');
  await settle(tab);
  await pointAt(tab, 8 * 33 + 4, 8 * 17 + 4);
  await tab.click();
  await settle(tab);
  world = await tab.evaluate(worldInPage);
  const last = world.slice(-8);
  expect(world.length === fs.statSync(startSave).size + 8 && last[0] === 33 && last[1] === 17,
         `the world has ${(world.length - 5418) / 8} generators, the last on ${last[0]},${last[1]}`);
  await tab.press('Escape');
  await waitForNotice(tab, 'The world is saved in this browser');
  // The generator acts meanwhile: the save holds the world as Escape found it.
  const stored = await tab.evaluate(storedSaveInPage);
  expect(stored && stored.length === world.length && stored.at(-8) === 33 && stored.at(-7) === 17,
         `the stored save lacks the purchase: ${stored && stored.length} bytes`);
  await reloadBy(tab, 'Play on');
  world = await tab.evaluate(worldInPage);
  expect(same(world, stored), 'the reloaded world is not the one saved');
});

await check('the world downloaded is the one in play, and loads on the desktop', async () => {
  const before = new Set(fs.readdirSync(downloads));
  await tab.evaluate(() => document.getElementById('download-save').click());
  let file = null;
  for (let waited = 0; !file && waited < 5000; waited += 100) {
    await sleep(100);
    const name = fs.readdirSync(downloads).find(name => !before.has(name) && !/^\.|\.(part|download)$/.test(name) &&
                                                        fs.statSync(path.join(downloads, name)).isFile());
    file = name && path.join(downloads, name);
  }
  let bytes;
  if (file) {
    await sleep(200);
    bytes = [...fs.readFileSync(file)];
  } else {
    cannot('the download saved as a file', 'the driver lets no download be put where a test finds it; the bytes ' +
                                                'the button downloads are read from the page instead');
    bytes = await tab.evaluate(worldInPage);
  }
  expect(same(bytes, world), `the download is not the world in play: ${bytes.length} bytes`);
  const copy = path.join(work, 'downloaded');
  fs.writeFileSync(copy, Buffer.from(bytes));
  desktop('check', copy);
});

await check('a second tab is refused and touches nothing', async () => {
  const second = await browser.tab();
  await second.goto(site);
  await waitForNotice(second, 'already open in another tab');
  const drawn = await second.evaluate(() => performance.getEntriesByName('pigmentburgh-first-frame').length);
  expect(drawn === 0, 'the second tab drew the game');
  await second.close();
  expect(same(await tab.evaluate(worldInPage), world), 'the first tab\'s world changed');
});

// Last: in WebKitGTK 2.50 a page left for another keeps its storage blocked.
// The game stores the world as its page is hidden; the page is frozen in the
// back/forward cache with that write unfinished, and every later write of the
// origin waits for it: the next start finds the storage unanswering (after
// 3 s) and keeps nothing. The figures say how many of their starts met that.
await check('figures: first frame, and CPU on the list of controls beside a blank page', async () => {
  // In a tab of their own: the game of the checks before has let go of the world.
  const fresh = await browser.tab();
  await tab.close();
  tab = fresh;
  const firsts = [];
  let unkept = 0;
  for (let visit = 0; visit < 4; ++visit) {
    await tab.goto(site);
    await firstFrame(tab);
    firsts.push(await tab.evaluate(() => performance.getEntriesByName('pigmentburgh-first-frame')[0].startTime));
    if (await tab.evaluate(() => !!Module.pigmentPage.mountFailed)) ++unkept;
  }
  const blanks = [];
  for (let visit = 0; visit < 4; ++visit) {
    await tab.goto(site + 'blank.html');
    blanks.push(await waitFor(tab, 'the blank page', () => document.readyState === 'complete' &&
                              performance.getEntriesByType('navigation')[0].loadEventEnd));
  }
  await sleep(1000);
  const blank = await cpuPercentUnder(browser.rootPid, 5);
  await tab.goto(site);
  await firstFrame(tab);
  await sleep(1000);
  const help = await cpuPercentUnder(browser.rootPid, 5);
  const ms = list => list.map(t => Math.round(t)).join(', ');
  figure(`navigation to first frame: ${ms(firsts)} ms (four visits, the world stored before${
      unkept ? `; ${unkept} of them found the storage blocked` : ''}); the blank page loads in ${ms(blanks)} ms`);
  figure(`CPU of the browser with one tab: ${help.toFixed(1)}% of a core on the list of controls, ${
      blank.toFixed(1)}% for the blank page`);
});

await browser.quit();
fs.rmSync(work, {recursive: true, force: true});
process.exit(finish());
