// The parts of the compiler's IDBFS that the browser's urgent save reaches
// into (WebStoreFolderNow in system/system_web.cpp), checked against the
// library the build links: its database of a mount point, cached in
// IDBFS.dbs under the mount point's path; its store's name; loadLocalEntry,
// which reads a file and answers before it returns; and storeRemoteEntry,
// which puts an entry in the store before it returns and answers at once
// when the store refuses it. The library is run here on stand-ins for the
// browser's IndexedDB and the file system, so a change of behaviour fails
// as a change of name or signature does.
// Usage: node tests/web/idbfs_pin.mjs [LIBRARY]   (default: found beside emcc)
import fs from 'node:fs';
import path from 'node:path';
import {execFileSync} from 'node:child_process';

function findLibrary() {
  const emcc = fs.realpathSync(execFileSync('sh', ['-c', 'command -v emcc'], {encoding: 'utf8'}).trim());
  for (const root of [path.dirname(emcc), path.join(path.dirname(emcc), '..', 'share', 'emscripten')]) {
    for (const name of ['src/library_idbfs.js', 'src/lib/libidbfs.js']) {
      const file = path.join(root, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error(`no IDBFS library beside ${emcc}`);
}

let passed = 0;
let failed = 0;
function check(what, test) {
  try {
    test();
    passed++;
    console.log(`  PASS ${what}`);
  } catch (error) {
    failed++;
    console.log(`  FAIL ${what}: ${error.message}`);
  }
}
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// The library as the compiler reads it: an object merged into the runtime.
// Its preprocessor lines (#if ...) are dropped; what they guard is not used.
const file = process.argv[2] || findLibrary();
const source = fs.readFileSync(file, 'utf8').split('\n').filter(line => !/^\s*#/.test(line)).join('\n');
const merged = {};
const merge = library => Object.assign(merged, library);
// Stand-ins for the runtime's file system, filled by each check.
const FS = {};
const MEMFS = {};
// The runtime names it IDBFS, as its own functions call it.
const IDBFS = new Function('mergeInto', 'addToLibrary', 'LibraryManager', 'FS', 'MEMFS', 'PATH', 'merged',
                           `var IDBFS;\n${source}\nIDBFS = merged.$IDBFS;\nreturn IDBFS;`)(
    (target, library) => merge(library), merge, {library: {}}, FS, MEMFS, {}, merged);
console.log(`IDBFS of ${file}`);

check('IDBFS is there, with its cache of databases and its store\'s name', () => {
  expect(IDBFS && typeof IDBFS == 'object', 'no $IDBFS in the library');
  expect(IDBFS.dbs && typeof IDBFS.dbs == 'object', 'IDBFS.dbs is not an object');
  expect(typeof IDBFS.DB_STORE_NAME == 'string' && IDBFS.DB_STORE_NAME.length > 0, 'no IDBFS.DB_STORE_NAME');
});

check('a mount\'s database is opened by its mount point and kept in IDBFS.dbs under it', () => {
  const opened = [];
  const db = {objectStoreNames: {contains: () => true}};
  const request = {};
  IDBFS.indexedDB = () => ({
    open(name) {
      opened.push(name);
      return request;
    },
  });
  let answered = null;
  IDBFS.getDB('/pigmentburgh', (error, got) => answered = {error, got});
  request.result = db;
  request.onsuccess();
  expect(opened.length == 1 && opened[0] == '/pigmentburgh', `opened ${JSON.stringify(opened)}`);
  expect(answered && !answered.error && answered.got === db, 'getDB did not answer with the database');
  expect(IDBFS.dbs['/pigmentburgh'] === db, 'the database is not in IDBFS.dbs under the mount point');
  // syncfs finds the database of a mount by its mount point, as the urgent save does.
  let asked = null;
  IDBFS.getDB = (name, callback) => asked = name;
  IDBFS.getRemoteSet({mountpoint: '/pigmentburgh'}, () => {});
  expect(asked == '/pigmentburgh', `getRemoteSet asked for ${asked}`);
});

check('loadLocalEntry(path, callback) reads a file and answers before it returns', () => {
  const contents = new Uint8Array([1, 2, 3]);
  const node = {contents};
  const stat = {mode: 0o100644, mtime: new Date(5)};
  Object.assign(FS, {
    lookupPath: p => ({path: p, node}),
    stat: () => stat,
    isDir: mode => (mode & 0o170000) == 0o040000,
    isFile: mode => (mode & 0o170000) == 0o100000,
  });
  MEMFS.getFileDataAsTypedArray = n => n.contents;
  expect(IDBFS.loadLocalEntry.length == 2, `loadLocalEntry takes ${IDBFS.loadLocalEntry.length} arguments`);
  let answer = null;
  IDBFS.loadLocalEntry('/pigmentburgh/save', (error, entry) => answer = {error, entry});
  expect(answer != null, 'no answer before loadLocalEntry returned');
  expect(!answer.error, `loadLocalEntry failed: ${answer.error}`);
  expect(answer.entry.mode == stat.mode && answer.entry.timestamp == stat.mtime, 'the entry lacks mode or time');
  expect(answer.entry.contents === contents, 'the entry lacks its contents');
});

check('storeRemoteEntry(store, path, entry, callback) puts the entry before it returns', () => {
  expect(IDBFS.storeRemoteEntry.length == 4, `storeRemoteEntry takes ${IDBFS.storeRemoteEntry.length} arguments`);
  const puts = [];
  const request = {};
  const store = {
    put(entry, key) {
      puts.push({entry, key});
      return request;
    },
  };
  const entry = {timestamp: new Date(5), mode: 0o100644, contents: new Uint8Array([1])};
  let answer = null;
  IDBFS.storeRemoteEntry(store, '/pigmentburgh/save', entry, error => answer = {error});
  expect(puts.length == 1 && puts[0].key == '/pigmentburgh/save' && puts[0].entry === entry,
         'the entry was not put under its path at once');
  expect(answer == null, 'it answered before the store did');
  request.onsuccess({target: request});
  expect(answer && !answer.error, 'a stored entry was not answered as stored');
});

check('storeRemoteEntry answers at once with the error of a store that refuses', () => {
  const refusal = Object.assign(new Error('the quota is used up'), {name: 'QuotaExceededError'});
  const store = {
    put() {
      throw refusal;
    },
  };
  let answer = null;
  IDBFS.storeRemoteEntry(store, '/pigmentburgh/save', {}, error => answer = {error});
  expect(answer && answer.error === refusal, 'the refusal was not answered before storeRemoteEntry returned');
});

console.log(`idbfs pin: ${passed} passed, ${failed} failed`);
process.exit(failed == 0 ? 0 : 1);
