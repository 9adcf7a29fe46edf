// An audit no one here wrote: Lighthouse, as the lock file pins it, on the
// zip as served (gzipped), in Debian's Chromium, on its mobile and desktop
// presets. Accessibility, best practices and SEO must score 100 on both.
// Performance is timed, on a shared machine: it is printed with its target,
// never asserted. Started by tests/web/run.sh:
//   node lighthouse_test.mjs SITE_URL CHROMIUM
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import {checks, expect, launchChromium} from './checks.mjs';

const [site, chromium] = process.argv.slice(2);
const {check, figure, finish} = checks('web lighthouse');

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pigment-web-lighthouse.'));
const browser = await launchChromium(chromium, profile, {args: ['--remote-debugging-port=0'], protocolTimeout: 120000});
const port = Number(new URL(browser.wsEndpoint()).port);

const kAsserted = ['accessibility', 'best-practices', 'seo'];
for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
  await check(`the ${preset} preset: ${kAsserted.join(', ')} score 100`, async () => {
    const {lhr} = await lighthouse(site, {port, output: 'json', logLevel: 'error'}, config);
    const scores = Object.fromEntries(Object.entries(lhr.categories).map(([id, category]) =>
        [id, Math.round(category.score * 100)]));
    const audit = id => lhr.audits[id].displayValue;
    figure(`Lighthouse ${lhr.lighthouseVersion}, ${preset}: ${Object.entries(scores).map(([id, score]) =>
        `${id} ${score}`).join(', ')} (performance: target 100${scores.performance === 100 ? '' : ', MISSED'}); ` +
           `largest paint ${audit('largest-contentful-paint')}, blocking ${audit('total-blocking-time')}, ` +
           `layout shift ${audit('cumulative-layout-shift')}`);
    const below = Object.values(lhr.audits).filter(audit => audit.score !== null && audit.score < 1 &&
                                                            ['binary', 'numeric'].includes(audit.scoreDisplayMode))
                      .map(audit => `${audit.id} ${audit.displayValue || audit.score}`);
    for (const id of kAsserted)
      expect(scores[id] === 100, `${id} scores ${scores[id]}; audits below full: ${below.join(', ')}`);
  });
}

await browser.close();
fs.rmSync(profile, {recursive: true, force: true});
process.exit(finish());
