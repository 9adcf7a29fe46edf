// What the web layer's test files share: named checks that go on after a
// failure, figures printed at the end, and the summary line, each line
// prefixed with the layer's name ("web", "web firefox", ...).
export function checks(layer) {
  let passed = 0, failed = 0;
  const figures = [];
  return {
    async check(name, body) {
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

export function expect(condition, what) {
  if (!condition) throw new Error(what);
}

export const sleep = millis => new Promise(resolve => setTimeout(resolve, millis));
