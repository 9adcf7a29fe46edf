// The browser game's service worker: keeps the files of one release in a cache
// named for it, so that the game starts with no network, and moves a start to
// a new release only once every file of it is kept: a page plays the files of
// one release, never a .js of one with a .wasm of another.
'use strict';

// The release this worker came with: its cache's name (version and a hash of
// the files) and each file's SHA-256. Filled in by scripts/web-release.py.
const kRelease = {"name": "pigmentburgh-unreleased", "files": {}};

const kPrefix = 'pigmentburgh-';
// Which release each page plays, and the newest release kept.
const kPages = 'pigmentburgh-pages';
// How long a start waits for the host before playing what is kept.
const kAskMillis = 3000;
// A page that never said it started is forgotten after this long.
const kPendingMillis = 60000;

const here = name => new URL(name, self.registration.scope).href;
const pageKey = id => here('.pages/' + encodeURIComponent(id));
const newestKey = () => here('.pages/newest');
const wholeKey = () => here('.whole');

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('');
}

async function whole(name) {
  return !!await caches.match(wholeKey(), {cacheName: name});
}

// Keeps a release: fetches its files from the host and checks each against its
// hash before any is stored; the mark that it is whole goes in last. A host in
// the middle of replacing its files serves some of another release: then
// nothing is kept, and the next start tries again.
async function keep(release) {
  if (await whole(release.name)) return;
  const fetched = [];
  for (const [file, hash] of Object.entries(release.files)) {
    const response = await fetch(here(file), {cache: 'no-store'});
    if (!response.ok) throw new Error(`${file}: ${response.status}`);
    const body = await response.arrayBuffer();
    if (await sha256(body) !== hash) throw new Error(`${file} is not the one of ${release.name}`);
    const type = response.headers.get('Content-Type');
    fetched.push([file, new Response(body, {headers: type ? {'Content-Type': type} : {}})]);
  }
  const cache = await caches.open(release.name);
  for (const [file, response] of fetched) await cache.put(here(file), response);
  await cache.put(wholeKey(), new Response(release.name));
}

async function newest() {
  const kept = await caches.match(newestKey(), {cacheName: kPages});
  return kept ? kept.text() : kRelease.name;
}
async function setNewest(name) {
  await (await caches.open(kPages)).put(newestKey(), new Response(name));
}

// The release the host serves now, read from its worker script; null when the
// host cannot be reached in time (no network, a stopped server).
async function hosted() {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), kAskMillis);
  try {
    const response = await fetch(location.href, {cache: 'no-store', signal: abort.signal});
    if (!response.ok) return null;
    const line = (await response.text()).match(/^const kRelease = (.*);$/m);
    return line ? JSON.parse(line[1]) : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

async function remember(id, name, started) {
  await (await caches.open(kPages)).put(pageKey(id), new Response(JSON.stringify({name, started, at: Date.now()})));
}
async function releaseOf(id) {
  const kept = id && await caches.match(pageKey(id), {cacheName: kPages});
  return kept ? (await kept.json()).name : null;
}

// Deletes what no open page plays: the records of closed pages, and every
// release but theirs and the newest.
async function prune() {
  const open = new Set((await self.clients.matchAll({type: 'window', includeUncontrolled: true})).map(c => c.id));
  const pages = await caches.open(kPages);
  const used = new Set([await newest()]);
  for (const request of await pages.keys()) {
    if (request.url === newestKey()) continue;
    const {name, started, at} = await (await pages.match(request)).json();
    const id = decodeURIComponent(request.url.slice(pageKey('').length));
    if (open.has(id) || (!started && Date.now() - at < kPendingMillis)) {
      used.add(name);
    } else {
      await pages.delete(request);
    }
  }
  for (const name of await caches.keys())
    if (name.startsWith(kPrefix) && name !== kPages && !used.has(name)) await caches.delete(name);
}

// A start: the release the host serves, once it is kept whole, else the newest
// kept. Its files serve the page for as long as it is open.
async function start(event, file) {
  let name = await newest();
  const release = await hosted();
  if (release && release.name !== name) {
    try {
      await keep(release);
      name = release.name;
      await setNewest(name);
    } catch {
      // played from what is kept; the next start tries again
    }
  }
  const kept = await whole(name) && await caches.match(here(file), {cacheName: name});
  if (!kept) return fetch(event.request);
  if (event.resultingClientId) await remember(event.resultingClientId, name, false);
  event.waitUntil(prune());
  return kept;
}

async function serve(event, file) {
  const name = await releaseOf(event.clientId) || await newest();
  return await caches.match(here(file), {cacheName: name}) || fetch(event.request);
}

self.addEventListener('install', event => {
  event.waitUntil(keep(kRelease).then(() => setNewest(kRelease.name)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => event.waitUntil(prune()));

self.addEventListener('fetch', event => {
  const url = new URL(event.request.url);
  url.search = url.hash = '';
  if (event.request.method !== 'GET' || !url.href.startsWith(self.registration.scope)) return;
  const file = url.href.slice(self.registration.scope.length) || 'index.html';
  if (file.startsWith('.')) return;
  if (event.request.mode === 'navigate') {
    if (file === 'index.html') event.respondWith(start(event, file));
  } else {
    event.respondWith(serve(event, file));
  }
});

// A page says it has started: from now on it is forgotten once it closes.
self.addEventListener('message', event => {
  if (event.data !== 'started' || !event.source) return;
  event.waitUntil((async () => {
    const name = await releaseOf(event.source.id);
    if (name) await remember(event.source.id, name, true);
    await prune();
  })());
});
