import puppeteer from 'puppeteer-core';

// What the web layer's test files share: named checks that go on after a
// failure, figures printed at the end, and the summary line, each line
// prefixed with the layer's name ("web", "web firefox", ...).
// PIGMENT_WEB_ONLY=text runs only the checks whose names hold the text (what
// the checks share is still made).
export function checks(layer) {
  let passed = 0, failed = 0;
  const figures = [];
  const only = process.env.PIGMENT_WEB_ONLY;
  return {
    async check(name, body) {
      if (only && !name.includes(only)) return true;
      const started = Date.now();
      try {
        await body();
        ++passed;
        console.log(`${layer}: ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
        return true;
      } catch (error) {
        ++failed;
        console.log(`${layer}: FAIL ${name}: ${error.stack || error}`);
        return false;
      }
    },
    // A step this engine cannot take, and why: said, neither passed nor failed.
    cannot(name, why) {
      console.log(`${layer}: not here ${name}: ${why}`);
    },
    figure(text) {
      figures.push(text);
    },
    // Prints the figures and the summary; the process's status.
    finish() {
      for (const figure of figures) console.log(`web figure: ${layer === 'web' ? '' : layer.slice(4) + ': '}${figure}`);
      console.log(`${layer}: ${passed} passed, ${failed} failed`);
      return failed === 0 ? 0 : 1;
    },
  };
}

// Debian's Chromium, headless, in the profile folder given. Root needs no
// sandbox; the machine has no network, and a GPU is not needed.
export function launchChromium(chromium, profile, {args = [], protocolTimeout = 60000} = {}) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    protocolTimeout,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...args],
  });
}

export function expect(condition, what) {
  if (!condition) throw new Error(what);
}

export const sleep = millis => new Promise(resolve => setTimeout(resolve, millis));
