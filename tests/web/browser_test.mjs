// The browser layer: the game as downloaded, served on 127.0.0.1 and played in
// Debian's headless Chromium as a player would, one browser for the whole run.
// Started by tests/web/run.sh, which builds, serves and names everything:
//   node browser_test.mjs SITE_URL SITE_DIR CHROMIUM TOOL TIMELINE GOLDEN_DIR OUTPUT_DIR
// Prints a line per check, the figures beside the same run's blank page, and
// "web: N passed, N failed".
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

import {readPng, writePng} from './png.mjs';

const [site, siteDir, chromium, tool, timelineFile, goldenDir, outputDir] = process.argv.slice(2);
const kWidth = 480, kHeight = 270, kFieldRows = 240, kTick = 5;
const kWhite = 0xffffff;
const sleep = millis => new Promise(resolve => setTimeout(resolve, millis));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-test.'));
fs.mkdirSync(outputDir, {recursive: true});

// ---- Checks and figures ----------------------------------------------------------------

let passed = 0, failed = 0;
const figures = [];
async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    ++passed;
    console.log(`web: ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    ++failed;
    console.log(`web: FAIL ${name}: ${error.stack || error}`);
  }
}
function expect(condition, what) {
  if (!condition) throw new Error(what);
}
function sameBytes(a, b) {
  return a && b && a.length === b.length && a.every((byte, i) => byte === b[i]);
}
function describeBytes(a, b) {
  if (!a || !b) return `${a ? a.length : 'no'} bytes against ${b ? b.length : 'no'} bytes`;
  const at = a.findIndex((byte, i) => byte !== b[i]);
  return `${a.length} bytes against ${b.length}, first difference at byte ${at < 0 ? Math.min(a.length, b.length) : at}`;
}

// ---- The browser and its pages ------------------------------------------------------------

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-chromium.'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  protocolTimeout: 60000,
  // Root needs no sandbox; the machine has no network, and a GPU is not needed.
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const browserCdp = await browser.target().createCDPSession();

// A page of its own storage and tab lock (a fresh context), or of `context`.
// With `clock`, the page's clock stands at that many milliseconds until the
// test moves it (testClock), so that a play takes exactly the steps it names.
async function openPage({context = null, clock = null, width = 1280, height = 720, scale = 1} = {}) {
  context = context || await browser.createBrowserContext();
  const page = await context.newPage();
  page.lines = [];
  page.on('console', message => page.lines.push(message.text()));
  page.on('pageerror', error => page.lines.push('page error: ' + error.message));
  await page.setViewport({width, height, deviceScaleFactor: scale});
  if (clock !== null) {
    await page.evaluateOnNewDocument(start => {
      let now = start;
      window.testClock = millis => now = millis;
      performance.now = () => now;
    }, clock);
  }
  return page;
}

async function firstFrame(page) {
  await page.waitForFunction(() => performance.getEntriesByName('pigmentburgh-first-frame').length > 0,
                             {timeout: 15000, polling: 50});
}

async function hidden(page) {
  return page.evaluate(() => document.hidden);
}

// Lets the game run what is due: a few of its frames, or while the page is
// hidden (no frames; timers once a second), a few seconds.
async function settle(page) {
  if (await hidden(page)) {
    await sleep(2500);
    return;
  }
  await page.evaluate(() => new Promise(resolve => {
    let left = 4;
    const next = () => --left > 0 ? requestAnimationFrame(next) : resolve();
    requestAnimationFrame(next);
  }));
}

async function setClock(page, millis) {
  await page.evaluate(millis => window.testClock(millis), millis);
}

async function notices(page) {
  return page.$$eval('#notices .notice p', words => words.map(p => p.textContent));
}
async function waitForNotice(page, text, timeout = 10000) {
  await page.waitForFunction(text => [...document.querySelectorAll('#notices .notice p')]
                                 .some(p => p.textContent.includes(text)), {timeout, polling: 50}, text)
      .catch(async () => {
        throw new Error(`no notice says "${text}"; the page says: ${JSON.stringify(await notices(page))}; ` +
                        `its console: ${JSON.stringify(page.lines.slice(-5))}`);
      });
}
async function clickNoticeButton(page, label) {
  await page.waitForFunction(label => [...document.querySelectorAll('#notices button')]
                                 .some(button => button.textContent === label), {timeout: 10000, polling: 50}, label);
  await page.evaluate(label => [...document.querySelectorAll('#notices button')]
                                   .find(button => button.textContent === label).click(), label);
}

async function setVisible(page, visible) {
  const session = await page.createCDPSession();
  const {windowId} = await session.send('Browser.getWindowForTarget');
  await session.send('Browser.setWindowBounds', {windowId, bounds: {windowState: visible ? 'normal' : 'minimized'}});
  await page.waitForFunction(visible => document.hidden === !visible, {timeout: 5000, polling: 50}, visible);
  await session.detach();
}

// ---- The world's bytes: stored, downloaded, loaded -------------------------------------------

async function storedSave(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/pigmentburgh');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve(null);
        return;
      }
      const get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get('/pigmentburgh/save');
      get.onerror = () => reject(get.error);
      get.onsuccess = () => {
        db.close();
        resolve(get.result ? Array.from(get.result.contents) : null);
      };
    };
  }));
}

let downloads = 0;
// Clicks #download-save (by the page's own click where the page is hidden)
// and returns the file the browser saved.
async function downloadSave(page) {
  const folder = path.join(work, `download-${++downloads}`);
  fs.mkdirSync(folder);
  await browserCdp.send('Browser.setDownloadBehavior',
                        {behavior: 'allow', downloadPath: folder, browserContextId: page.browserContext().id});
  await page.waitForFunction(() => !document.getElementById('download-save').disabled, {timeout: 10000, polling: 50});
  await page.evaluate(() => document.getElementById('download-save').click());
  const file = path.join(folder, 'save');
  for (let waited = 0; !fs.existsSync(file); waited += 50) {
    if (waited > 10000) throw new Error(`no download appeared; the page says ${JSON.stringify(await notices(page))}`);
    await sleep(50);
  }
  await sleep(100);
  return [...fs.readFileSync(file)];
}

async function offerFile(page, file) {
  await page.waitForFunction(() => !document.getElementById('load-save').disabled, {timeout: 10000, polling: 50});
  const input = await page.$('#load-save');
  await input.uploadFile(file);
}

// Confirms the load offered and waits for the page to come back with it.
// Does what reloads the page, and waits for the game on the new one.
async function reloadBy(page, action) {
  const reloaded = page.waitForNavigation({timeout: 15000}).catch(error => error);
  await action();
  const outcome = await reloaded;
  if (outcome instanceof Error) throw outcome;
  await firstFrame(page);
}

async function confirmLoad(page) {
  await waitForNotice(page, 'instead of the one in play');
  await reloadBy(page, () => clickNoticeButton(page, 'Replace the world'));
}

// Opens the game on `page` and puts the desktop save `file` in play, as a
// player would: through load-save, confirmed.
async function playFrom(page, file) {
  await page.goto(site);
  await firstFrame(page);
  await offerFile(page, file);
  await confirmLoad(page);
}

function desktop(...args) {
  return execFileSync(tool, args, {stdio: ['ignore', 'pipe', 'pipe']}).toString();
}

// ---- The canvas, read back ----------------------------------------------------------------------

// The game's pixels, one per virtual pixel, after checking that the canvas is
// the page's only one and as large as its box in device pixels, that the game
// sits at the largest whole scale centred on it, that every virtual pixel is
// one sharp block, and that all around it is black.
async function readGame(page) {
  const seen = await page.evaluate((width, height) => {
    const canvases = document.querySelectorAll('canvas');
    const canvas = canvases[0];
    const box = canvas.getBoundingClientRect();
    const w = canvas.width, h = canvas.height;
    const block = Math.max(1, Math.min(Math.floor(w / width), Math.floor(h / height)));
    const ox = Math.floor((w - width * block) / 2), oy = Math.floor((h - height * block) / 2);
    const data = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    const at = (x, y) => {
      const i = (y * w + x) * 4;
      return (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    };
    const pixels = new Array(width * height);
    let blurred = 0, litOutside = 0;
    for (let vy = 0; vy < height; ++vy)
      for (let vx = 0; vx < width; ++vx) {
        const p = at(ox + vx * block, oy + vy * block);
        pixels[vy * width + vx] = p;
        for (let dy = 0; dy < block; ++dy)
          for (let dx = 0; dx < block; ++dx)
            if (at(ox + vx * block + dx, oy + vy * block + dy) !== p) ++blurred;
      }
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const inside = x >= ox && x < ox + width * block && y >= oy && y < oy + height * block;
        if (!inside && at(x, y) !== 0) ++litOutside;
      }
    return {canvases: canvases.length, w, h, boxWidth: box.width, boxHeight: box.height, dpr: devicePixelRatio,
            block, ox, oy, pixels, blurred, litOutside};
  }, kWidth, kHeight);
  expect(seen.canvases === 1, `the page has ${seen.canvases} canvases`);
  expect(Math.abs(seen.w - seen.boxWidth * seen.dpr) <= 1 && Math.abs(seen.h - seen.boxHeight * seen.dpr) <= 1,
         `the canvas is ${seen.w}x${seen.h} pixels for a box of ${seen.boxWidth}x${seen.boxHeight} at ${seen.dpr}`);
  expect(seen.blurred === 0, `${seen.blurred} device pixels differ from the block they belong to`);
  expect(seen.litOutside === 0, `${seen.litOutside} device pixels around the game are not black`);
  seen.perCss = seen.w / seen.boxWidth;
  return seen;
}

function compareImage(name, actual, expected, rows) {
  let wrong = 0, first = -1;
  const diff = new Array(kWidth * rows);
  for (let i = 0; i < kWidth * rows; ++i) {
    const same = actual[i] === expected[i];
    diff[i] = same ? expected[i] & 0x3f3f3f : 0xff00ff;
    if (!same && wrong++ === 0) first = i;
  }
  if (wrong === 0) return;
  const base = path.join(outputDir, name.replace(/[^a-z0-9]+/gi, '_'));
  writePng(base + '.actual.png', {width: kWidth, height: rows, pixels: actual.slice(0, kWidth * rows)});
  writePng(base + '.diff.png', {width: kWidth, height: rows, pixels: diff});
  throw new Error(`${name}: ${wrong} pixels differ, the first at (${first % kWidth}, ${Math.floor(first / kWidth)}); ` +
                  `see ${base}.actual.png and ${base}.diff.png`);
}

function golden(name) {
  return readPng(path.join(goldenDir, name + '.png')).pixels;
}

// The CSS pixel whose device pixel falls inside virtual pixel `v` along one axis.
function cssFor(v, origin, block, perCss) {
  const low = origin + v * block, high = low + block;
  for (let css = Math.floor(low / perCss); css <= Math.ceil(high / perCss); ++css) {
    const device = Math.floor(css * perCss);
    if (device >= low && device < high) return css;
  }
  throw new Error(`no CSS pixel lands in virtual pixel ${v} at block ${block}`);
}

async function pointAt(page, vx, vy) {
  const game = await readGame(page);
  await page.mouse.move(cssFor(vx, game.ox, game.block, game.perCss), cssFor(vy, game.oy, game.block, game.perCss));
}

// The golden field with the pointer over virtual pixel (vx, vy): the cell's
// outline and the pointer's corner mark in white.
function fieldWithPointer(field, vx, vy) {
  const pixels = field.slice();
  const cx = Math.floor(vx / 8), cy = Math.floor(vy / 8);
  const set = (x, y) => pixels[y * kWidth + x] = kWhite;
  for (let i = 0; i < 8; ++i) {
    set(8 * cx + i, 8 * cy);
    set(8 * cx, 8 * cy + i);
    set(8 * cx + i, 8 * cy + 7);
    set(8 * cx + 7, 8 * cy + i);
  }
  set(vx, vy);
  set(vx, vy + 1);
  set(vx + 1, vy);
  return pixels;
}

// ---- CPU: the whole browser's, from the system ----------------------------------------------------

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
function browserTicks() {
  const parents = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // the process ended meanwhile
    }
  }
  const root = browser.process().pid;
  let total = 0;
  for (const [pid, own] of ticks) {
    for (let p = pid; p > 1; p = parents.get(p) || 0)
      if (p === root) {
        total += own;
        break;
      }
  }
  return total;
}
async function cpuPercent(seconds) {
  const before = browserTicks(), started = Date.now();
  await sleep(seconds * 1000);
  return (browserTicks() - before) / ticksPerSecond / ((Date.now() - started) / 1000) * 100;
}

// ---- The saves both sides start from -----------------------------------------------------------------

const startSave = path.join(work, 'start'), goldenSave = path.join(work, 'golden');
const expectedSave = path.join(work, 'expected'), truncatedSave = path.join(work, 'truncated');
desktop('start', startSave);
desktop('golden', goldenSave);
desktop('play', startSave, timelineFile, expectedSave);
const expected = [...fs.readFileSync(expectedSave)];
fs.writeFileSync(truncatedSave, fs.readFileSync(startSave).subarray(0, 5421));

const timeline = fs.readFileSync(timelineFile, 'utf8').split('\n')
                     .filter(line => line.trim() && !line.startsWith('#'))
                     .map(line => {
                       const [at, kind, ...rest] = line.trim().split(/\s+/);
                       return {at: Number(at), kind, rest};
                     });

// ---- Figures, each beside the blank page ----------------------------------------------------------
// Times and CPU are measured and printed with their targets, never asserted:
// the machine is shared. The download's size is the download's own.

await check('figures: first frame, download size, CPU on the help screen and in play', async () => {
  const files = fs.readdirSync(siteDir).filter(name => name !== 'blank.html').sort();
  const gzipped = files.map(name => zlib.gzipSync(fs.readFileSync(path.join(siteDir, name)), {level: 9}).length);
  const total = gzipped.reduce((a, b) => a + b, 0);
  figures.push(`download, gzipped: ${(total / 1024).toFixed(0)} KB (${files.map((f, i) => `${f} ${
      (gzipped[i] / 1024).toFixed(1)}`).join(', ')}); the blank page: ${
      (zlib.gzipSync(fs.readFileSync(path.join(siteDir, 'blank.html')), {level: 9}).length / 1024).toFixed(1)} KB`);
  expect(total < 300 * 1024, `the download is ${total} bytes gzipped`);

  // Navigation to the first frame: the first visit (which makes the page's
  // storage), then visits with the browser's cache warm; a blank page's load.
  const page = await openPage();
  const firsts = [];
  for (let visit = 0; visit < 6; ++visit) {
    await page.goto(site);
    await firstFrame(page);
    firsts.push(await page.evaluate(() => performance.getEntriesByName('pigmentburgh-first-frame')[0].startTime));
  }
  const blanks = [];
  for (let visit = 0; visit < 6; ++visit) {
    await page.goto(site + 'blank.html');
    blanks.push(await page.evaluate(() => new Promise(resolve => {
      const done = () => resolve(performance.getEntriesByType('navigation')[0].loadEventEnd);
      document.readyState === 'complete' ? setTimeout(done, 0) : addEventListener('load', () => setTimeout(done, 0));
    })));
  }
  const ms = list => list.map(t => Math.round(t)).join(', ');
  figures.push(`navigation to first frame: ${ms(firsts)} ms (the first visit first; target under 300 ms${
      Math.max(...firsts) < 300 ? '' : ', MISSED'}); the blank page loads in ${ms(blanks)} ms`);

  // CPU of the whole browser with one tab open: blank, the help screen, play.
  await sleep(1000);
  const blank = await cpuPercent(5);
  await page.goto(site);
  await firstFrame(page);
  await sleep(1000);
  const help = await cpuPercent(5);
  await page.keyboard.press('Enter');
  await pointAt(page, 200, 100);
  await sleep(1000);
  const play = await cpuPercent(5);
  figures.push(`CPU of the browser with one tab: ${help.toFixed(1)}% of a core on the help screen (target under 10%${
      help < 10 ? '' : ', MISSED'}), ${play.toFixed(1)}% in play (a seeded world), ${blank.toFixed(1)}% for the blank page`);
  await page.close();
});

// ---- The desktop's pixels, at every size ------------------------------------------------------------

const goldenPage = await openPage({width: 1280, height: 720});
await check('a desktop save loaded through load-save after confirming; help screen and field equal the golden images',
            async () => {
  await playFrom(goldenPage, goldenSave);
  await settle(goldenPage);
  compareImage('help screen', (await readGame(goldenPage)).pixels, golden('help_screen'), kHeight);
  await goldenPage.keyboard.press('Enter');
  await pointAt(goldenPage, 300, 250);
  await settle(goldenPage);
  compareImage('field of every frame', (await readGame(goldenPage)).pixels, golden('field_all_frames'), kFieldRows);
});

// Sizes that give blocks of 1 to 5, at device pixel ratios 1, 2 and 1.5.
for (const [width, height, scale] of [[1280, 720, 1], [700, 420, 1], [960, 600, 2], [1500, 820, 1.5],
                                      [2000, 1200, 1]]) {
  await check(`a page of ${width}x${height} at ${scale} device pixels a pixel: sharp, centred, pointed at exactly`,
              async () => {
    await goldenPage.setViewport({width, height, deviceScaleFactor: scale});
    await settle(goldenPage);
    const field = golden('field_all_frames');
    for (const [vx, vy] of [[13, 21], [300, 120], [477, 236]]) {
      await pointAt(goldenPage, vx, vy);
      await settle(goldenPage);
      const game = await readGame(goldenPage);
      const fits = Math.min(Math.floor(game.w / kWidth), Math.floor(game.h / kHeight));
      expect(game.block === fits, `block ${game.block} where ${fits} fits`);
      compareImage(`field at ${width}x${height}@${scale} pointing at ${vx},${vy}`, game.pixels,
                   fieldWithPointer(field, vx, vy), kFieldRows);
    }
  });
}
await goldenPage.close();

await check('a click buys on the cell it was made on, at every size and ratio', async () => {
  const page = await openPage();
  await playFrom(page, startSave);
  await page.keyboard.press('Enter');
  const bought = [];
  for (const [width, height, scale, cx, cy] of [[960, 600, 2, 7, 3], [1500, 820, 1.5, 50, 25],
                                                  [700, 420, 1, 59, 29], [1280, 720, 1, 0, 0]]) {
    await page.setViewport({width, height, deviceScaleFactor: scale});
    await settle(page);
    // Near the cell's far corner, where a pointer mapped one virtual pixel off would leave it.
    await pointAt(page, 8 * cx + 7, 8 * cy + 7);
    await page.mouse.down();
    await page.mouse.up();
    await settle(page);
    bought.push([cx, cy]);
    const save = await downloadSave(page);
    const records = [];
    for (let at = 5418; at + 8 <= save.length; at += 8) records.push([save[at], save[at + 1]]);
    const found = records.slice(-bought.length).map(([x, y]) => `${x},${y}`).join(' ');
    expect(found === bought.map(([x, y]) => `${x},${y}`).join(' '),
           `at ${width}x${height}@${scale} the generators stand on ${found}, not ${bought.join(' ')}`);
  }
  await page.close();
});

// ---- A scripted play, the same as the desktop game's ----------------------------------------------

const kClockStart = 1000;
const playPage = await openPage({clock: kClockStart});
await check('the scripted play: purchase, upgrade with Shift, sale, harvest, help screen, hidden tab, Escape',
            async () => {
  await playFrom(playPage, startSave);
  // What the page does with the keys the game binds, and the right button.
  await playPage.evaluate(() => {
    window.keysSeen = [];
    addEventListener('keydown', event => keysSeen.push([event.code, event.defaultPrevented]));
    window.menusPrevented = [];
    addEventListener('contextmenu', event => menusPrevented.push(event.defaultPrevented));
  });
  let last = 0;
  for (const {at, kind, rest} of timeline) {
    await setClock(playPage, kClockStart + at);
    await settle(playPage);
    last = at;
    const game = kind === 'move' ? await readGame(playPage) : null;
    switch (kind) {
      case 'key': await playPage.keyboard.press(rest[0]); break;
      case 'down': await playPage.keyboard.down(rest[0]); break;
      case 'up': await playPage.keyboard.up(rest[0]); break;
      case 'click': await playPage.mouse.down({button: rest[0]}); await playPage.mouse.up({button: rest[0]}); break;
      case 'press': await playPage.mouse.down({button: rest[0]}); break;
      case 'release': await playPage.mouse.up({button: rest[0]}); break;
      case 'move':
        await playPage.mouse.move(cssFor(Number(rest[0]), game.ox, game.block, game.perCss),
                                  cssFor(Number(rest[1]), game.oy, game.block, game.perCss));
        break;
      case 'check': compareImage('help screen in play', (await readGame(playPage)).pixels, golden('help_screen'), kHeight);
        break;
      case 'hide': {
        await setVisible(playPage, false);
        await sleep(500);
        // Hidden, the world in play is saved at once.
        const stored = await storedSave(playPage);
        const inPlay = await downloadSave(playPage);
        expect(sameBytes(stored, inPlay), `hidden, the stored save is not the world in play: ${describeBytes(stored, inPlay)}`);
        break;
      }
      case 'show': await setVisible(playPage, true); break;
      default: throw new Error(`${timelineFile}: ${kind}?`);
    }
  }
  // The Escape of the last line is seen by the next step.
  await setClock(playPage, kClockStart + last + kTick);
  await waitForNotice(playPage, 'The world is saved in this browser');
  const stored = await storedSave(playPage);
  if (!sameBytes(stored, expected)) fs.writeFileSync(path.join(outputDir, 'escape.save'), Buffer.from(stored || []));
  expect(sameBytes(stored, expected), `the save Escape left is not the desktop game's: ${
      describeBytes(stored, expected)}; see ${path.join(outputDir, 'escape.save')}`);
  const spawned = playPage.lines.filter(line => line === 'generator spawned').length;
  expect(spawned === 2, `"generator spawned" was written ${spawned} times`);

  const keys = await playPage.evaluate(() => keysSeen);
  for (const [code, prevented] of keys)
    expect(prevented, `the page also acted on ${code}, which the game binds`);
  const menus = await playPage.evaluate(() => menusPrevented);
  expect(menus.length > 0 && menus.every(prevented => prevented), `the right button opened the page's menu: ${menus}`);
});

await check('unbound keys and browser shortcuts stay the browser\'s', async () => {
  const seen = await playPage.evaluate(() => {
    const prevented = {};
    const note = event => prevented[(event.ctrlKey ? 'Control+' : '') + event.code] = event.defaultPrevented;
    addEventListener('keydown', note);
    for (const [code, key, ctrlKey] of [['Tab', 'Tab', false], ['F5', 'F5', false], ['KeyQ', 'q', false],
                                        ['KeyD', 'd', true], ['KeyR', 'r', true]])
      dispatchEvent(new KeyboardEvent('keydown', {code, key, ctrlKey, bubbles: true, cancelable: true}));
    removeEventListener('keydown', note);
    return prevented;
  });
  for (const [key, prevented] of Object.entries(seen)) expect(!prevented, `the game kept ${key} from the browser`);
  expect(Object.keys(seen).length === 5, `keys seen: ${JSON.stringify(seen)}`);
});

await check('played on after Escape, the reloaded page restores the world byte for byte, and its download loads on the desktop',
            async () => {
  await reloadBy(playPage, () => clickNoticeButton(playPage, 'Play on'));
  const downloaded = await downloadSave(playPage);
  expect(sameBytes(downloaded, expected), `the world after reloading is not the saved one: ${describeBytes(downloaded, expected)}`);
  const file = path.join(work, 'downloaded');
  fs.writeFileSync(file, Buffer.from(downloaded));
  desktop('check', file);
});

await check('a second tab is refused and touches nothing', async () => {
  const before = await storedSave(playPage);
  const second = await openPage({context: playPage.browserContext(), clock: kClockStart});
  await second.goto(site);
  await waitForNotice(second, 'already open in another tab');
  // The desktop's message box, on the page.
  await waitForNotice(second, 'Another copy of the game is already running with the save "/pigmentburgh/save".');
  const drawn = await second.evaluate(() => performance.getEntriesByName('pigmentburgh-first-frame').length);
  expect(drawn === 0, 'the second tab drew the game');
  expect(await second.$eval('#download-save', button => button.disabled), 'the second tab offers a download');
  expect(await second.$eval('#load-save', input => input.disabled), 'the second tab offers a load');
  await second.close();
  expect(sameBytes(await storedSave(playPage), before), 'the stored save changed');
  expect(sameBytes(await downloadSave(playPage), expected), 'the first tab\'s world changed');
});

await check('a file that is not a whole save is refused with the desktop\'s reason, and nothing changes', async () => {
  const before = await storedSave(playPage);
  await offerFile(playPage, truncatedSave);
  await waitForNotice(playPage, 'is not a whole save: Error reading from stream');
  const offered = await playPage.$$eval('#notices button', buttons => buttons.map(b => b.textContent));
  expect(!offered.includes('Replace the world'), 'the truncated file was offered to replace the world');
  expect(sameBytes(await storedSave(playPage), before), 'the stored save changed');
  expect(sameBytes(await downloadSave(playPage), expected), 'the world in play changed');
});

await check('a save dropped on the page replaces the world once confirmed, and plays', async () => {
  const bytes = [...fs.readFileSync(startSave)];
  await playPage.evaluate(bytes => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'dropped-save'));
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, bytes);
  await confirmLoad(playPage);
  expect(sameBytes(await downloadSave(playPage), bytes), 'the dropped save is not the world in play');
  expect(sameBytes(await storedSave(playPage), bytes), 'the dropped save is not stored');
});
await playPage.close();

await check('a tab closed right after a purchase keeps it', async () => {
  const page = await openPage();
  await playFrom(page, startSave);
  // A click in the frame that closes the help screen is dropped with it.
  await page.keyboard.press('Enter');
  await settle(page);
  await pointAt(page, 8 * 33 + 4, 8 * 17 + 4);
  await page.mouse.down();
  await page.mouse.up();
  await settle(page);
  const context = page.browserContext();
  // Closing the tab hides it first: that is all the game hears.
  await page.close();
  const again = await openPage({context});
  await again.goto(site);
  await firstFrame(again);
  const save = await downloadSave(again);
  const last = save.slice(-8);
  expect(save.length === 5434 + 8 && last[0] === 33 && last[1] === 17,
         `the save has ${(save.length - 5418) / 8} generators, the last on ${last[0]},${last[1]}`);
  await again.close();
});

// ---- Storage that fails ---------------------------------------------------------------------------

await check('a browser that keeps nothing is said so at start-up, and play goes on', async () => {
  const page = await openPage();
  await page.evaluateOnNewDocument(() => {
    IDBFactory.prototype.open = () => {
      throw new DOMException('storage is turned off', 'SecurityError');
    };
  });
  await page.goto(site);
  await waitForNotice(page, 'This browser keeps nothing for the game (SecurityError)');
  await firstFrame(page);
  await page.keyboard.press('Enter');
  await pointAt(page, 100, 100);
  await settle(page);
  const game = await readGame(page);
  expect(game.pixels[100 * kWidth + 100] === kWhite, 'play did not go on: no pointer mark drawn');
  const downloaded = await downloadSave(page);
  expect(downloaded.length >= 5418, 'the world cannot be downloaded');
  await page.close();
});

await check('a save the browser refuses to store is said on the page, and play goes on', async () => {
  const page = await openPage({clock: kClockStart});
  await page.goto(site);
  await firstFrame(page);
  await setClock(page, kClockStart + 500);
  await settle(page);
  await page.keyboard.press('Enter');
  await setClock(page, kClockStart + 505);
  await settle(page);
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = () => {
      throw new DOMException('the quota is used up', 'QuotaExceededError');
    };
  });
  // Fifty seconds of play bring an autosave.
  await setClock(page, kClockStart + 50505);
  await waitForNotice(page, 'Cannot autosave the game to "/pigmentburgh/save": No space left on device; play goes on');
  await pointAt(page, 40, 40);
  await setClock(page, kClockStart + 50510);
  await settle(page);
  const game = await readGame(page);
  expect(game.pixels[40 * kWidth + 40] === kWhite, 'play did not go on: no pointer mark drawn');
  await page.close();
});

await browser.close();
fs.rmSync(profile, {recursive: true, force: true});
fs.rmSync(work, {recursive: true, force: true});
for (const figure of figures) console.log(`web figure: ${figure}`);
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
