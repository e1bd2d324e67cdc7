// Keeps one version of the whole site for playing offline: exactly the files
// that files.json lists, in a cache named after the version app.js registered
// (a digest of files.json), so a new build replaces the old copy whole. The
// page it serves reads the game's files from that cache itself (index.html).
//
// A copy is all or nothing: each file must have the SHA-256 files.json gives
// it. A server caught halfway through a deploy (a new list, an old file) is
// asked once more past the HTTP cache; if a file still differs, the new copy
// is dropped and the old one goes on serving, and the next visit tries again.
'use strict';

const kPrefix = 'varnock-';
const kCache = kPrefix + (new URL(self.location.href).searchParams.get('v') || 'unversioned');
const kList = 'files.json';

// files.json: {"files": {path: {"sha256": hex, ...}, ...}}, paths relative to
// the site's root. Every file must carry its digest.
function ListedFiles(list) {
  const entries = list && list.files;
  if (!entries || typeof entries !== 'object') throw new Error(`${kList} lists no files`);
  const files = Object.keys(entries).filter((path) => path !== '' && path !== kList).map((path) => {
    const sha256 = entries[path] && entries[path].sha256;
    if (typeof sha256 !== 'string' || !/^[0-9a-f]{64}$/i.test(sha256)) throw new Error(`${kList}: no digest for ${path}`);
    return { path: path.replace(/^\.?\//, ''), sha256: sha256.toLowerCase() };
  });
  if (files.length === 0) throw new Error(`${kList} lists no files`);
  return files;
}

function SiteUrl(path) {
  return new URL(path, self.registration.scope).href;
}

async function Sha256(response) {
  const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Fetches the files into the cache; the ones that could not be had as listed.
async function CopyFiles(cache, files, mode) {
  const wrong = [];
  await Promise.all(files.map(async (file) => {
    try {
      const response = await fetch(SiteUrl(file.path), { cache: mode });
      if (response.ok && (await Sha256(response)) === file.sha256) {
        await cache.put(SiteUrl(file.path), response);
        return;
      }
    } catch (error) {
      // Counted below, as a file that differs.
    }
    wrong.push(file);
  }));
  return wrong;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Never from the HTTP cache, which may hold a list of another version.
    const response = await fetch(SiteUrl(kList), { cache: 'no-store' });
    if (!response.ok) throw new Error(kList + ': ' + response.status);
    const text = await response.text();
    const files = ListedFiles(JSON.parse(text));
    const cache = await caches.open(kCache);
    // The list goes in last: a cache holding it is complete. This version's
    // copy may be complete already (the worker itself changed).
    if (!(await cache.match(SiteUrl(kList)))) {
      try {
        let wrong = await CopyFiles(cache, files, 'no-cache');
        if (wrong.length > 0) wrong = await CopyFiles(cache, wrong, 'reload');
        if (wrong.length > 0) throw new Error(`not as ${kList} lists them: ${wrong.map((file) => file.path).join(', ')}`);
        await cache.put(SiteUrl(kList), new Response(text, { headers: { 'Content-Type': 'application/json' } }));
      } catch (error) {
        await caches.delete(kCache);
        throw error;
      }
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let path = url.pathname.slice(scope.pathname.length);
  if (path === '' || path.endsWith('/')) path += 'index.html';
  const key = SiteUrl(path);

  if (path === kList) {
    // The list says whether there is a new version: the network's first.
    event.respondWith(fetch(request, { cache: 'no-store' }).catch(async () => {
      const kept = await caches.match(key, { cacheName: kCache });
      return kept || Response.error();
    }));
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = await cache.match(key);
    return kept || fetch(request);
  })());
});
