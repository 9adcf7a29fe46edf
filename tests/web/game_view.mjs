// What the web layer reads back from the game in any browser: its pixels off
// the canvas, its world's bytes, and the CPU of the browser playing it. The
// functions named *InPage run in the page, through whichever driver.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {expect, sleep} from './checks.mjs';
import {writePng} from './png.mjs';

export const kWidth = 480, kHeight = 270, kFieldRows = 240;
export const kWhite = 0xffffff;

// In the page: the game's pixels, one per virtual pixel, and what checkGame
// needs to judge how the canvas shows them.
export function gameInPage(width, height) {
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
}

// What gameInPage saw, after checking that the canvas is the page's only one
// and as large as its box in device pixels, that the game sits at the largest
// whole scale centred on it, that every virtual pixel is one sharp block, and
// that all around it is black.
export function checkGame(seen) {
  expect(seen.canvases === 1, `the page has ${seen.canvases} canvases`);
  expect(Math.abs(seen.w - seen.boxWidth * seen.dpr) <= 1 && Math.abs(seen.h - seen.boxHeight * seen.dpr) <= 1,
         `the canvas is ${seen.w}x${seen.h} pixels for a box of ${seen.boxWidth}x${seen.boxHeight} at ${seen.dpr}`);
  expect(seen.blurred === 0, `${seen.blurred} device pixels differ from the block they belong to`);
  expect(seen.litOutside === 0, `${seen.litOutside} device pixels around the game are not black`);
  seen.perCss = seen.w / seen.boxWidth;
  return seen;
}

// compareImage(name, actual, expected, rows), which writes the actual pixels
// and their difference to outputDir when they differ.
export function imageComparer(outputDir) {
  return (name, actual, expected, rows) => {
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
    throw new Error(`${name}: ${wrong} pixels differ, the first at (${first % kWidth}, ${
        Math.floor(first / kWidth)}); see ${base}.actual.png and ${base}.diff.png`);
  };
}

// The CSS pixel whose device pixel falls inside virtual pixel `v` along one axis.
export function cssFor(v, origin, block, perCss) {
  const low = origin + v * block, high = low + block;
  for (let css = Math.floor(low / perCss); css <= Math.ceil(high / perCss); ++css) {
    const device = Math.floor(css * perCss);
    if (device >= low && device < high) return css;
  }
  throw new Error(`no CSS pixel lands in virtual pixel ${v} at block ${block}`);
}

// The golden field with the pointer over virtual pixel (vx, vy): the cell's
// outline and the pointer's corner mark in white.
export function fieldWithPointer(field, vx, vy) {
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

// In the page: the save the page's storage holds, null for none.
export function storedSaveInPage() {
  return new Promise((resolve, reject) => {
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
  });
}

// In the page: the world in play, as the download gives it; null when the
// game has none to give.
export function worldInPage() {
  const sizeAt = Module._malloc(4);
  const at = Module._PigmentWorldBytes(sizeAt);
  const size = Module.HEAP32[sizeAt >> 2];
  Module._free(sizeAt);
  return at ? Array.from(Module.HEAPU8.slice(at, at + size)) : null;
}

// ---- CPU: a whole browser's, every process under `root`, from the system ------------------------

const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
function ticksUnder(root) {
  const parents = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      // Its own time and that of the children it has reaped: a tab's process
      // that ends meanwhile still counts, in its parent's.
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]));
    } catch {
      // the process ended meanwhile
    }
  }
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
export async function cpuPercentUnder(root, seconds) {
  const before = ticksUnder(root), started = Date.now();
  await sleep(seconds * 1000);
  return (ticksUnder(root) - before) / ticksPerSecond / ((Date.now() - started) / 1000) * 100;
}
