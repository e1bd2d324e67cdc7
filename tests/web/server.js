// A plain static server for the built site on 127.0.0.1, as any static host
// serves it: no special headers, a type by file extension, Last-Modified and
// If-Modified-Since, a single byte range of a file sent as it is. A test may replace or remove single files
// (`overrides`: path -> Buffer, or null for 404), hold back the answers for
// some (`hold`: path -> a promise the answer waits for), send only the first
// bytes of some until told (`part`: path -> { bytes, rest: a promise the rest
// waits for }) and count what was sent.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.ogg': 'audio/ogg',
  '.mp3': 'audio/mpeg',
  '.dat': 'application/octet-stream',
  '.data': 'application/octet-stream',
};
// What a host would compress on the way.
const kCompressed = new Set(['.html', '.js', '.css', '.json', '.webmanifest', '.wasm', '.data', '.dat']);

function serve(root, options = {}) {
  const overrides = options.overrides || {};
  const stats = { requests: [], bytes: 0 };
  // Each file is compressed once, as a host serving precompressed files
  // would: compressing megabytes at every request would stall the server and
  // count as the page's own time.
  const packedFiles = new Map();      // path -> { stamp, gzipped }
  const packedBodies = new WeakMap();  // a test's override -> gzipped
  const gzip = (name, body, info) => {
    if (!info) {
      if (!packedBodies.has(body)) packedBodies.set(body, zlib.gzipSync(body, { level: 9 }));
      return packedBodies.get(body);
    }
    const stamp = `${info.mtimeMs}:${info.size}`;
    const kept = packedFiles.get(name);
    if (kept && kept.stamp === stamp) return kept.gzipped;
    const gzipped = zlib.gzipSync(body, { level: 9 });
    packedFiles.set(name, { stamp, gzipped });
    return gzipped;
  };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (name === '' || name.endsWith('/')) name += 'index.html';
    const file = path.join(root, name);
    stats.requests.push(name);
    const finish = (status, headers, body, from = 0) => {
      const send = () => {
        response.writeHead(status, headers);
        stats.bytes += body ? body.length : 0;
        // `part` counts in the whole file; a range starts at from.
        const part = options.part && options.part[name];
        const now = part ? Math.max(0, part.bytes - from) : 0;
        if (part && body && body.length > now) {
          response.write(body.subarray(0, now));
          part.rest.then(() => response.end(body.subarray(now)));
        } else {
          response.end(body);
        }
      };
      const held = options.hold && options.hold[name];
      if (held) held.then(send);
      else send();
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return finish(405, {}, null);
    if (!file.startsWith(path.resolve(root) + path.sep)) return finish(403, {}, null);

    let body;
    let modified = null;
    let info = null;
    if (Object.prototype.hasOwnProperty.call(overrides, name)) {
      if (overrides[name] === null) return finish(404, { 'Content-Type': 'text/plain' }, Buffer.from('not found'));
      body = overrides[name];
    } else {
      try {
        info = fs.statSync(file);
        if (!info.isFile()) return finish(404, { 'Content-Type': 'text/plain' }, Buffer.from('not found'));
        body = fs.readFileSync(file);
        modified = info.mtime;
      } catch (error) {
        return finish(404, { 'Content-Type': 'text/plain' }, Buffer.from('not found'));
      }
    }
    const headers = {
      'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
    };
    if (modified) {
      headers['Last-Modified'] = modified.toUTCString();
      const since = Date.parse(request.headers['if-modified-since'] || '');
      if (!Number.isNaN(since) && Math.floor(modified.getTime() / 1000) * 1000 <= since) {
        return finish(304, headers, null);
      }
    }
    if (options.gzip && kCompressed.has(path.extname(name)) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = gzip(name, body, info);
      headers['Content-Encoding'] = 'gzip';
    }
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range || '');
    if (range && !headers['Content-Encoding']) {
      const from = Number(range[1]);
      const to = Math.min(range[2] === '' ? body.length - 1 : Number(range[2]), body.length - 1);
      if (from > to) {
        return finish(416, { 'Content-Range': `bytes */${body.length}` }, null);
      }
      headers['Content-Range'] = `bytes ${from}-${to}/${body.length}`;
      headers['Content-Length'] = to - from + 1;
      return finish(206, headers, request.method === 'HEAD' ? null : body.subarray(from, to + 1), from);
    }
    headers['Content-Length'] = body.length;
    finish(200, headers, request.method === 'HEAD' ? null : body);
  });
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port || 0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        stats,
        // Compresses these files now, before anyone asks for them.
        warm: (names) => {
          for (const name of names) {
            if (!options.gzip || !kCompressed.has(path.extname(name))) continue;
            const file = path.join(root, name);
            gzip(name, fs.readFileSync(file), fs.statSync(file));
          }
        },
        // Closes the listening socket and every open connection: the network is gone.
        close: () => new Promise((done) => {
          for (const socket of sockets) socket.destroy();
          server.close(() => done());
        }),
      });
    });
  });
}

module.exports = { serve };

// `node server.js SITE [PORT]`: serves a built site by hand.
if (require.main === module) {
  const root = path.resolve(process.argv[2] || '.');
  serve(root, { port: Number(process.argv[3] || 8000) }).then(({ url }) => console.log(`serving ${root} at ${url}`));
}
