// The browser game as an app, in Debian's headless Chromium: its manifest and
// icons, installable. Started by tests/web/run.sh:
//   node app_test.mjs SITE_URL SITE_DIR CHROMIUM
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import {checks, expect} from './checks.mjs';
import {readPng} from './png.mjs';

const [site, siteDir, chromium] = process.argv.slice(2);
const {check, finish} = checks('web app');

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-app.'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  protocolTimeout: 60000,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

async function firstFrame(page) {
  await page.waitForFunction(() => performance.getEntriesByName('pigmentburgh-first-frame').length > 0,
                             {timeout: 15000, polling: 50});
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

await browser.close();
fs.rmSync(profile, {recursive: true, force: true});
process.exit(finish());
