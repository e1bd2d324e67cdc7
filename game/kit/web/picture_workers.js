// The pictures are decoded off the page's thread as they arrive: plain
// workers (no special headers needed) run the kit's own PNG decoding
// (varnock-decode.js, each compiling it on its own thread) and hand the
// pixels back. The game's load of the same file, same bytes, takes them
// (library.js) instead of decoding on the page's thread; when a worker fails,
// or the browser has none, the game decodes as before, to the same pixels.
// The same workers read the game's files (from the offline copy, or the
// network), so that the page's thread, busiest at the start, only takes
// their bytes. Module.varnockPictureWorkers.counts says how the pictures went.
(function() {
  var kScript = 'varnock-decode.js';
  var kCode = 'varnock-decode.wasm';
  var kMost = 4;
  // A picture not back from its worker by then (a worker stuck, its code
  // never come) is left to the game, which must not wait on it for ever.
  var kGiveUpMs = 10000;

  var workers = [];
  var jobs = {};        // id -> {path, worker, done, timer}
  var nextId = 1;
  var decoded = {};     // path -> {size, hash, width, height, pixels}
  var counts = {started: 0, sent: 0, decoded: 0, refused: 0, lost: 0, asked: 0, taken: 0};

  function held(path, size) {
    return !!decoded[path] && decoded[path].size == size;
  }

  // reply: the worker's answer, if it gave one.
  function finish(id, result, reply) {
    var job = jobs[id];
    if (!job) return;
    delete jobs[id];
    clearTimeout(job.timer);
    --job.worker.pending;
    if (result) decoded[job.path] = result;
    job.done(reply || null);
  }

  // A job for the least busy worker; done(reply) once it answers, or with
  // null when it cannot (gone, or no answer by kGiveUpMs).
  function send(path, message, transfer, done) {
    var worker = workers.reduce(function(best, other) { return other.pending < best.pending ? other : best; });
    var id = nextId++;
    jobs[id] = {path: path, worker: worker, done: done, timer: setTimeout(function() {
      if (!jobs[id]) return;
      ++counts.lost;
      finish(id, null);
    }, kGiveUpMs)};
    ++worker.pending;
    message.id = id;
    try {
      worker.handle.postMessage(message, transfer);
    } catch (e) {
      ++counts.lost;
      finish(id, null);
    }
  }

  function retire(worker) {
    workers = workers.filter(function(other) { return other !== worker; });
    try { worker.handle.terminate(); } catch (e) {}
    for (var id in jobs) {
      if (jobs[id].worker === worker) {
        ++counts.lost;
        finish(id, null);
      }
    }
  }

  function start() {
    if (typeof Worker != 'function' || typeof WebAssembly != 'object' ||
        typeof WebAssembly.compileStreaming != 'function') return;
    // One to spare for the page's own thread, but never fewer than two.
    var cores = (typeof navigator == 'object' && navigator.hardwareConcurrency) || 2;
    var count = Math.max(2, Math.min(kMost, cores - 1));
    for (var i = 0; i < count; ++i) {
      var worker;
      try {
        worker = {handle: new Worker(kScript), pending: 0};
      } catch (e) {
        break;
      }
      worker.handle.onmessage = function(event) {
        var reply = event.data;
        if (reply.started) {
          ++counts.started;
          return;
        }
        if (reply.broken) {
          console.warn('Varnock: a picture worker could not start; the game decodes its pictures itself');
          return retire(this);
        }
        if (reply.reading) {
          if (jobs[reply.id]) clearTimeout(jobs[reply.id].timer);
          return;
        }
        if (!('hash' in reply)) {
          finish(reply.id, null, reply);   // a file read, not decoded
        } else if (reply.pixels) {
          ++counts.decoded;
          finish(reply.id, {size: reply.size, hash: reply.hash >>> 0, width: reply.width,
                            height: reply.height, pixels: reply.pixels}, reply);
        } else {
          ++counts.refused;
          finish(reply.id, null, reply);
        }
      }.bind(worker);
      worker.handle.onerror = function(event) {
        if (event && event.preventDefault) event.preventDefault();
        retire(this);
      }.bind(worker);
      worker.handle.postMessage({code: kCode});
      workers.push(worker);
    }
  }

  Module['varnockPictureWorkers'] = {
    counts: counts,
    // Whether there are workers to decode pictures (none: the game does).
    running: function() { return workers.length > 0; },
    // Decodes a copy of bytes in the least busy worker; done() once its
    // pixels are kept (or it could not), at once when there is no worker.
    decode: function(path, bytes, done) {
      delete decoded[path];
      if (!workers.length) return done();
      ++counts.sent;
      var copy = bytes.slice().buffer;
      send(path, {bytes: copy}, [copy], function() { done(); });
    },
    // Reads a file of the site (url) in a worker, from the offline copy's
    // cache when there is one (its name, or ''), and decodes it there when it
    // is a picture: the page's thread only takes the bytes, and a picture's
    // pixels are kept as decode() keeps them. answer(reply): {bytes}, with
    // hash when the worker tried to decode them; {status} for a file the
    // server has not; {lost} for a network that failed; null when no worker
    // could, and the page reads the file itself. False when there is none.
    read: function(path, url, cache, picture, answer) {
      if (!workers.length) return false;
      delete decoded[path];
      if (picture) ++counts.sent;
      send(path, {read: url, cache: cache, picture: picture}, [], answer);
      return true;
    },
    // Whether pixels are kept for a file of path and size (every picture the
    // game loads asks once).
    has: function(path, size) {
      ++counts.asked;
      return held(path, size);
    },
    // Whether pixels are kept for a file of path and size, not counted as a
    // load's asking (the game asks whether a queued load may count as done).
    ready: function(path, size) {
      return held(path, size);
    },
    // The pixels decoded from path's bytes when they match size and hash;
    // null otherwise. Either way they are kept no longer.
    take: function(path, size, hash) {
      var found = decoded[path];
      delete decoded[path];
      if (!found || found.size != size || found.hash != hash) return null;
      ++counts.taken;
      return found;
    }
  };
  start();
})();
