// The page's contract with the game is declared once, in dist/web/page.js:
// every field of Module.pigmentPage that the game's web files or the page's
// scripts read or write must be declared there, and every declared field used.
//   node contract_check.mjs ROOT
// Prints "contract: N passed, N failed".
import fs from 'node:fs';
import path from 'node:path';

const root = process.argv[2];
const contractFile = path.join(root, 'dist/web/page.js');
const contract = fs.readFileSync(contractFile, 'utf8');
const body = contract.slice(contract.indexOf('const page = {'), contract.indexOf('\n  };', contract.indexOf('const page = {')));
const declared = new Set([...body.matchAll(/^\s+(\w+):/gm)].map(match => match[1]));

const sources = [
  ...fs.readdirSync(path.join(root, 'dist/web')).filter(f => f.endsWith('.js'))
      .map(f => path.join('dist/web', f)),
  ...fs.readdirSync(path.join(root, 'shell')).filter(f => f.endsWith('_web.cpp')).map(f => path.join('shell', f)),
  ...fs.readdirSync(path.join(root, 'system')).filter(f => f.endsWith('_web.cpp')).map(f => path.join('system', f)),
];
const used = new Map();
for (const file of sources) {
  const text = fs.readFileSync(path.join(root, file), 'utf8');
  for (const [, field] of text.matchAll(/\b(?:page|pigmentPage)\.(\w+)/g)) {
    if (!used.has(field)) used.set(field, new Set());
    used.get(field).add(file);
  }
}

let passed = 0, failed = 0;
for (const [field, files] of used) {
  if (declared.has(field)) {
    ++passed;
  } else {
    ++failed;
    console.log(`contract: FAIL Module.pigmentPage.${field}, used in ${[...files].join(', ')}, is not declared in page.js`);
  }
}
for (const field of declared) {
  if (!used.has(field)) {
    ++failed;
    console.log(`contract: FAIL Module.pigmentPage.${field} is declared in page.js but used nowhere`);
  }
}
console.log(`contract: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
