// The web layer's host: a folder served on 127.0.0.1 over plain http, gzipped
// for a client that accepts it, as real hosts serve the game. Imported by the
// tests that stop and restart a host of their own, or run by tests/web/run.sh:
//   node serve.mjs DIR   (prints "serving on port N", serves until killed)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};
// What a host gains nothing by compressing.
const kCompressed = new Set(['.png']);

// Serves `dir` (read at each request, so that a test may replace its files) on
// `port`, 0 for any free one. Resolves to {port, close()}; close() ends every
// connection at once, as a stopped server does.
export function serve(dir, {port = 0, gzip = true} = {}) {
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    const ext = path.extname(file);
    let body;
    try {
      if (!file.startsWith(path.resolve(dir) + path.sep)) throw new Error('outside');
      body = fs.readFileSync(file);
    } catch {
      response.writeHead(404, {'Content-Type': 'text/plain'});
      response.end('not found');
      return;
    }
    const headers = {'Content-Type': kTypes[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache',
                     'Vary': 'Accept-Encoding'};
    if (gzip && !kCompressed.has(ext) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({
      port: server.address().port,
      close: () => new Promise(done => {
        server.close(done);
        server.closeAllConnections();
      }),
    }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const {port} = await serve(path.resolve(process.argv[2]));
  console.log(`serving on port ${port}`);
}
