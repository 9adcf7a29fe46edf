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

import {checkGame, cpuPercentUnder, cssFor, fieldWithPointer, gameInPage, imageComparer, kFieldRows, kHeight, kWhite,
        kWidth, storedSaveInPage} from './game_view.mjs';
import {checks, expect, launchChromium, sleep} from './checks.mjs';
import {readPng} from './png.mjs';

const [site, siteDir, chromium, tool, timelineFile, goldenDir, outputDir] = process.argv.slice(2);
const kTick = 5;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-test.'));
fs.mkdirSync(outputDir, {recursive: true});

// ---- Checks and figures ----------------------------------------------------------------

const {check, figure, finish} = checks('web');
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
const browser = await launchChromium(chromium, profile);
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
  return page.evaluate(storedSaveInPage);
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

async function readGame(page) {
  return checkGame(await page.evaluate(gameInPage, kWidth, kHeight));
}
const compareImage = imageComparer(outputDir);

function golden(name) {
  return readPng(path.join(goldenDir, name + '.png')).pixels;
}

async function pointAt(page, vx, vy) {
  const game = await readGame(page);
  await page.mouse.move(cssFor(vx, game.ox, game.block, game.perCss), cssFor(vy, game.oy, game.block, game.perCss));
}

// ---- CPU: the whole browser's, from the system ----------------------------------------------------

const cpuPercent = seconds => cpuPercentUnder(browser.process().pid, seconds);
// The CPU of the whole browser with `page` its one tab: on the blank page, on
// the help screen, and in play once `leaveHelp` has left it.
async function cpuOfATab(page, leaveHelp) {
  await page.goto(site + 'blank.html');
  await sleep(1000);
  const blank = await cpuPercent(5);
  await page.goto(site);
  await firstFrame(page);
  await sleep(1000);
  const help = await cpuPercent(5);
  await leaveHelp();
  await sleep(1000);
  const play = await cpuPercent(5);
  return {blank, help, play};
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
  const files = fs.readdirSync(siteDir, {recursive: true})
                    .filter(name => name !== 'blank.html' && fs.statSync(path.join(siteDir, name)).isFile()).sort();
  const gzipped = files.map(name => zlib.gzipSync(fs.readFileSync(path.join(siteDir, name)), {level: 9}).length);
  const total = gzipped.reduce((a, b) => a + b, 0);
  figure(`download, gzipped: ${(total / 1024).toFixed(0)} KB (${files.map((f, i) => `${f} ${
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
  figure(`navigation to first frame: ${ms(firsts)} ms (the first visit first; target under 300 ms${
      Math.max(...firsts) < 300 ? '' : ', MISSED'}); the blank page loads in ${ms(blanks)} ms`);

  // CPU of the whole browser with one tab open: blank, the help screen, play.
  const {blank, help, play} = await cpuOfATab(page, async () => {
    await page.keyboard.press('Enter');
    await pointAt(page, 200, 100);
  });
  figure(`CPU of the browser with one tab: ${help.toFixed(1)}% of a core on the help screen (target under 10%${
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

// Plays a fresh world past the list of controls, has `spoil` spoil the page's
// storage, and waits for the autosave of fifty seconds later to fail aloud.
async function autosaveFailing(spoil) {
  const page = await openPage({clock: kClockStart});
  await page.goto(site);
  await firstFrame(page);
  await setClock(page, kClockStart + 500);
  await settle(page);
  await page.keyboard.press('Enter');
  await setClock(page, kClockStart + 505);
  await settle(page);
  await page.evaluate(spoil);
  await setClock(page, kClockStart + 50505);
  await waitForNotice(page, 'Cannot autosave the game to "/pigmentburgh/save": No space left on device; play goes on');
  return page;
}

await check('a save the browser refuses to store is said on the page, and play goes on', async () => {
  const page = await autosaveFailing(() => {
    IDBObjectStore.prototype.put = () => {
      throw new DOMException('the quota is used up', 'QuotaExceededError');
    };
  });
  await pointAt(page, 40, 40);
  await setClock(page, kClockStart + 50510);
  await settle(page);
  const game = await readGame(page);
  expect(game.pixels[40 * kWidth + 40] === kWhite, 'play did not go on: no pointer mark drawn');
  await page.close();
});

await check('a save the browser\'s estimate says will not fit is said on the page, and nothing is stored', async () => {
  const page = await autosaveFailing(() => {
    window.puts = 0;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function(...args) {
      ++window.puts;
      return put.apply(this, args);
    };
    navigator.storage.estimate = async () => ({usage: 5000, quota: 5000});
  });
  expect(await page.evaluate(() => window.puts) === 0, 'the save that does not fit was stored');
  await page.close();
});

// ---- Touch alone: phones and tablets ----------------------------------------------------------------
// Chromium's mobile emulation with touch; the game is played by touch alone,
// through CDP's touch events on the field and taps on the touch controls: no
// key or mouse event is sent.

const kDevices = [['a phone in portrait', 390, 844, 3], ['a phone in landscape', 844, 390, 3],
                  ['a tablet in portrait', 820, 1180, 2], ['a tablet in landscape', 1180, 820, 2]];
const kMobileAgent = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                     'Chrome/126.0.0.0 Mobile Safari/537.36';

async function openTouchPage({width, height, scale, clock = null, insets = null}) {
  const page = await openPage({clock, width, height, scale});
  await page.setUserAgent(kMobileAgent);
  await page.setViewport({width, height, deviceScaleFactor: scale, isMobile: true, hasTouch: true});
  page.cdp = await page.createCDPSession();
  if (insets) await page.cdp.send('Emulation.setSafeAreaInsetsOverride', {insets});
  // Whatever reaches the page from a keyboard or a mouse is noted: none may.
  await page.evaluateOnNewDocument(() => {
    window.inputSeen = [];
    for (const kind of ['keydown', 'keyup'])
      addEventListener(kind, event => inputSeen.push(kind + ' ' + event.code), true);
  });
  page.pointer = {x: 0, y: 0};  // where the game's pointer is, in device pixels from its corner
  page.gestures = 0;
  return page;
}

const touchAt = (page, type, x, y) =>
    page.cdp.send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{x, y}]});

async function tapAt(page, x, y) {
  await touchAt(page, 'touchStart', x, y);
  await touchAt(page, 'touchEnd');
  ++page.gestures;
}

// A tap on the touch control of that name.
async function tapControl(page, name) {
  const box = await page.$eval(`#touch button[aria-label="${name}"]`, button => {
    const r = button.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  });
  await tapAt(page, box.x, box.y);
}

// A tap on the field, anywhere: a click where the pointer is.
async function tapField(page) {
  const box = await page.$eval('canvas', canvas => canvas.getBoundingClientRect().toJSON());
  await tapAt(page, Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2));
}

// Slides a finger on the field so that the pointer lands on the middle of
// virtual pixel (vx, vy): a touchpad's move, from wherever the finger starts.
// With `hold`, the finger is left down (harvesting) and `lift` ends it.
async function slideTo(page, vx, vy, {hold = false} = {}) {
  const game = await readGame(page);
  const box = await page.$eval('canvas', canvas => canvas.getBoundingClientRect().toJSON());
  const perCss = game.perCss, block = game.block;
  const target = {x: vx * block + Math.floor(block / 2), y: vy * block + Math.floor(block / 2)};
  const css = {x: Math.round((target.x - page.pointer.x) / perCss), y: Math.round((target.y - page.pointer.y) / perCss)};
  // Starts where the whole slide stays on the field.
  const start = {x: Math.round(box.left + box.width / 2 - css.x / 2), y: Math.round(box.top + box.height / 2 - css.y / 2)};
  await touchAt(page, 'touchStart', start.x, start.y);
  // Past a fingertip's wobble first: the pointer follows from there.
  const wobble = {x: start.x + 12, y: start.y};
  await touchAt(page, 'touchMove', wobble.x, wobble.y);
  await touchAt(page, 'touchMove', wobble.x + css.x, wobble.y + css.y);
  page.pointer = {
    x: Math.min(Math.max(page.pointer.x + Math.round(css.x * perCss), 0), kWidth * block - 1),
    y: Math.min(Math.max(page.pointer.y + Math.round(css.y * perCss), 0), kHeight * block - 1),
  };
  if (!hold) await touchAt(page, 'touchEnd');
  ++page.gestures;
}

async function pageStill(page) {
  return page.evaluate(() => ({x: scrollX, y: scrollY, zoom: visualViewport.scale}));
}

// The touch controls laid out: each inside the viewport and its safe area, at
// least 44x44, overlapping neither the picture nor another control.
async function checkLayout(page, what, insets = {top: 0, right: 0, bottom: 0, left: 0}) {
  const seen = await page.evaluate(() => {
    const box = element => element.getBoundingClientRect().toJSON();
    const shown = [...document.querySelectorAll('#touch button, #bar button, #bar label')]
                      .filter(element => element.getClientRects().length > 0);
    return {canvas: box(document.querySelector('canvas')), width: innerWidth, height: innerHeight,
            controls: shown.map(element => ({name: element.getAttribute('aria-label') || element.textContent,
                                             touch: !!element.closest('#touch'), ...box(element)}))};
  });
  const game = await readGame(page);
  // The picture itself, in CSS pixels.
  const picture = {left: seen.canvas.left + game.ox / game.perCss, top: seen.canvas.top + game.oy / game.perCss,
                   right: seen.canvas.left + (game.ox + kWidth * game.block) / game.perCss,
                   bottom: seen.canvas.top + (game.oy + kHeight * game.block) / game.perCss};
  const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const names = seen.controls.filter(c => c.touch).map(c => c.name);
  for (const name of ['Red', 'Green', 'Blue', 'Extractor', 'Up', 'Down', 'Left', 'Right', 'Sell', 'Harvest',
                      'Upgrade all', 'Help'])
    expect(names.includes(name), `${what}: no control ${name}`);
  for (const c of seen.controls) {
    expect(c.left >= insets.left - 0.5 && c.top >= insets.top - 0.5 && c.right <= seen.width - insets.right + 0.5 &&
           c.bottom <= seen.height - insets.bottom + 0.5, `${what}: ${c.name} lies outside the safe viewport`);
    if (c.touch) expect(c.width >= 44 && c.height >= 44, `${what}: ${c.name} is ${c.width}x${c.height}`);
    expect(!overlap(c, picture), `${what}: ${c.name} covers the picture`);
    for (const d of seen.controls)
      if (d !== c) expect(!overlap(c, d), `${what}: ${c.name} overlaps ${d.name}`);
  }
  expect(picture.left >= insets.left - 0.5 && picture.right <= seen.width - insets.right + 0.5 &&
         picture.top >= insets.top - 0.5, `${what}: the picture lies outside the safe area`);
  return game;
}

// Phones with a notch keep their controls and picture inside the safe area.
const kInsets = {portrait: {top: 47, right: 0, bottom: 34, left: 0}, landscape: {top: 0, right: 47, bottom: 21, left: 47}};

for (const [what, width, height, scale] of kDevices) {
  await check(`touch layout on ${what}, and after turning it: controls around a sharp picture; the page stays still`,
              async () => {
    const phone = scale === 3;
    const insetsFor = (w, h) => phone ? kInsets[w > h ? 'landscape' : 'portrait'] : undefined;
    const page = await openTouchPage({width, height, scale, insets: insetsFor(width, height)});
    await page.goto(site);
    await firstFrame(page);
    for (const [w, h] of [[width, height], [height, width]]) {
      if (w !== width) {  // turned
        await page.setViewport({width: w, height: h, deviceScaleFactor: scale, isMobile: true, hasTouch: true});
        if (phone) await page.cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: insetsFor(w, h)});
        await settle(page);
      }
      const game = await checkLayout(page, `${w}x${h}`, insetsFor(w, h));
      const roomy = w / 3 > 200;  // every device here has room for the controls and scale 2
      expect(!roomy || game.block >= 2, `${w}x${h}: the picture is at scale ${game.block}`);
      figure(`touch layout ${w}x${h} at ${scale}: scale ${game.block}, a cell ${(8 * game.block / game.perCss).toFixed(1)} CSS pixels`);
      // Drags and double taps on the field and the controls move nothing.
      const before = await pageStill(page);
      const box = await page.$eval('canvas', canvas => canvas.getBoundingClientRect().toJSON());
      await touchAt(page, 'touchStart', box.left + 20, box.top + 20);
      await touchAt(page, 'touchMove', box.left + 20, box.top + box.height);
      await touchAt(page, 'touchMove', box.left + box.width - 5, box.top + box.height + 300);
      await touchAt(page, 'touchEnd');
      for (const name of ['Sell', 'Help', 'Help', 'Red']) await tapControl(page, name);
      for (let i = 0; i < 2; ++i) await tapField(page);
      const bar = await page.$eval('#bar', bar => bar.getBoundingClientRect().toJSON());
      await touchAt(page, 'touchStart', bar.left + 4, bar.top + 4);
      await touchAt(page, 'touchMove', bar.left + 4, bar.top - 200);
      await touchAt(page, 'touchEnd');
      await settle(page);
      expect(JSON.stringify(await pageStill(page)) === JSON.stringify(before),
             `${w}x${h}: the page moved: ${JSON.stringify(before)} became ${JSON.stringify(await pageStill(page))}`);
    }
    await page.close();
  });
}

await check('a desktop page shows no touch controls', async () => {
  const page = await openPage();
  await page.goto(site);
  await firstFrame(page);
  const shown = await page.$$eval('#touch button, #touch-toggle', elements => elements.filter(e => e.getClientRects().length).length);
  expect(shown === 0, `${shown} touch controls show on a desktop page`);
  await page.close();
});

await check('the scripted play by touch alone leaves the desktop game\'s save', async () => {
  const page = await openTouchPage({width: 390, height: 844, scale: 3, clock: kClockStart});
  await playFrom(page, startSave);
  let onHelp = true, last = 0;
  for (const {at, kind, rest} of timeline) {
    await setClock(page, kClockStart + at);
    await settle(page);
    last = at;
    if (kind === 'key' && rest[0] === 'Escape') break;  // a touch screen has no Escape: the tab is hidden instead
    const control = {KeyD: 'Right', KeyG: 'Green', Space: 'Sell', ShiftLeft: 'Upgrade all'}[rest[0]];
    if (kind === 'key' && rest[0] === 'Enter') {
      onHelp ? await tapField(page) : await tapControl(page, 'Help');
      onHelp = !onHelp;
    } else if ((kind === 'key' || kind === 'down' || kind === 'up') && control) {
      await tapControl(page, control);
    } else if (kind === 'move') {
      await slideTo(page, Number(rest[0]), Number(rest[1]));
    } else if (kind === 'click' && rest[0] === 'left') {
      await tapField(page);
    } else if (kind === 'press' && rest[0] === 'right') {
      await tapControl(page, 'Harvest');
      const box = await page.$eval('canvas', canvas => canvas.getBoundingClientRect().toJSON());
      await touchAt(page, 'touchStart', box.left + 30, box.top + 30);
    } else if (kind === 'release' && rest[0] === 'right') {
      await touchAt(page, 'touchEnd');
      await tapControl(page, 'Harvest');
    } else if (kind === 'check') {
      compareImage('help screen by touch', (await readGame(page)).pixels, golden('help_screen'), kHeight);
    } else if (kind === 'hide' || kind === 'show') {
      await setVisible(page, kind === 'show');
    } else {
      throw new Error(`${timelineFile}: ${kind} ${rest} has no touch`);
    }
  }
  // The desktop game saves after the step that sees its Escape; hidden, the
  // page saves after the steps due.
  await setClock(page, kClockStart + last + kTick);
  await settle(page);
  await setVisible(page, false);
  await sleep(500);
  const stored = await storedSave(page);
  if (!sameBytes(stored, expected)) fs.writeFileSync(path.join(outputDir, 'touch.save'), Buffer.from(stored || []));
  expect(sameBytes(stored, expected), `the save of the touch play is not the desktop game's: ${
      describeBytes(stored, expected)}; see ${path.join(outputDir, 'touch.save')}`);
  const keys = await page.evaluate(() => inputSeen);
  expect(keys.length === 0, `the page saw keys: ${keys.join(', ')}`);
  await page.close();
});

await check('a new world by touch alone: harvest until a generator can be afforded, then buy it', async () => {
  const page = await openTouchPage({width: 390, height: 844, scale: 3});
  await page.goto(site);
  await firstFrame(page);
  await tapField(page);  // leaves the list of controls
  await settle(page);
  // The cells the new world was sown with red in, as the field shows them.
  const field = (await readGame(page)).pixels;
  const reds = [];
  for (let cy = 0; cy < 30; ++cy)
    for (let cx = 0; cx < 60; ++cx) {
      const p = field[(8 * cy + 4) * kWidth + 8 * cx + 4];
      if (p !== 0x808080 && (p >> 16) > 0) reds.push([cx, cy]);
    }
  expect(reds.length >= 5, `the new world has red in ${reds.length} cells`);
  await tapControl(page, 'Harvest');
  for (const [cx, cy] of reds.slice(0, 5)) {
    await slideTo(page, 8 * cx + 4, 8 * cy + 4, {hold: true});
    await settle(page);
    await touchAt(page, 'touchEnd');
  }
  await tapControl(page, 'Harvest');
  await tapField(page);  // on the last cell harvested, empty now
  await settle(page);
  const save = await downloadSave(page);
  const [last] = reds.slice(4, 5);
  expect(save.length === 5418 + 8 && save[5418] === last[0] && save[5419] === last[1],
         `${(save.length - 5418) / 8} generators, the last on ${save[save.length - 8]},${save[save.length - 7]}`);
  await page.close();
});

await check('aiming by touch on a phone: 50 cells chosen at random, each bought where aimed', async () => {
  // The start save with red money for every purchase.
  const rich = fs.readFileSync(startSave);
  rich.writeInt32LE(1000000, 0);
  const richSave = path.join(work, 'rich');
  fs.writeFileSync(richSave, rich);
  const page = await openTouchPage({width: 390, height: 844, scale: 3});
  await playFrom(page, richSave);
  await tapField(page);  // leaves the list of controls
  await settle(page);
  const taken = new Set(['20,12', '30,20']);
  let seed = 22;
  const random = n => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  const cells = [];
  while (cells.length < 50) {
    const cell = [random(60), random(30)];
    if (taken.has(String(cell))) continue;
    taken.add(String(cell));
    cells.push(cell);
  }
  page.gestures = 0;
  for (const [cx, cy] of cells) {
    await slideTo(page, 8 * cx + 4, 8 * cy + 4);
    await settle(page);
    await tapField(page);
    await settle(page);
  }
  const save = await downloadSave(page);
  const records = [];
  for (let at = 5418; at + 8 <= save.length; at += 8) records.push(`${save[at]},${save[at + 1]}`);
  const bought = records.slice(-cells.length);
  const missed = cells.filter((cell, i) => bought[i] !== String(cell));
  expect(records.length === 2 + cells.length && missed.length === 0,
         `${records.length - 2} bought; aimed at ${missed.length} cells that were not bought in turn: ${missed.slice(0, 5).join(' ')}`);
  figure(`aiming by touch on a phone in portrait: ${page.gestures / cells.length} gestures a cell (a slide, then a tap)`);
  await page.close();
});

await check('figures: CPU of a phone\'s tab on the list of controls and in play', async () => {
  const page = await openTouchPage({width: 390, height: 844, scale: 3});
  const {blank, help, play} = await cpuOfATab(page, () => tapField(page));
  figure(`CPU of the browser with a phone's tab: ${help.toFixed(1)}% of a core on the list of controls, ${
      play.toFixed(1)}% in play, ${blank.toFixed(1)}% for the blank page`);
  await page.close();
});

await browser.close();
fs.rmSync(profile, {recursive: true, force: true});
fs.rmSync(work, {recursive: true, force: true});
process.exit(finish());
