// Keeps one version of the whole site for playing offline: exactly the files
// that files.json lists, in a cache named after the version app.js registered
// (a digest of files.json), so a new build replaces the old copy whole.
'use strict';

const kPrefix = 'varnock-';
const kCache = kPrefix + (new URL(self.location.href).searchParams.get('v') || 'unversioned');
const kList = 'files.json';

// files.json lists the site's files: as an array of paths, of records with a
// path, or under "files"; paths relative to the site's root.
function ListedFiles(list) {
  const entries = Array.isArray(list) ? list : list && list.files;
  let paths = [];
  if (Array.isArray(entries)) {
    paths = entries.map((entry) => (typeof entry === 'string' ? entry : entry && (entry.path || entry.name)));
  } else if (entries && typeof entries === 'object') {
    paths = Object.keys(entries);
  }
  paths = paths.filter((path) => typeof path === 'string' && path !== '' && path !== kList);
  if (paths.length === 0) throw new Error('files.json lists no files');
  return Array.from(new Set(paths.map((path) => path.replace(/^\.?\//, ''))));
}

function SiteUrl(path) {
  return new URL(path, self.registration.scope).href;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Asked again of the server, not of the HTTP cache, which may hold files
    // of another version.
    const response = await fetch(SiteUrl(kList), { cache: 'no-cache' });
    if (!response.ok) throw new Error(kList + ': ' + response.status);
    const text = await response.text();
    const paths = ListedFiles(JSON.parse(text));
    const cache = await caches.open(kCache);
    await Promise.all(paths.map(async (path) => {
      const file = await fetch(SiteUrl(path), { cache: 'no-cache' });
      if (!file.ok) throw new Error(path + ': ' + file.status);
      await cache.put(SiteUrl(path), file);
    }));
    await cache.put(SiteUrl(kList), new Response(text, { headers: { 'Content-Type': 'application/json' } }));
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
    event.respondWith(fetch(request, { cache: 'no-cache' }).catch(async () => {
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
