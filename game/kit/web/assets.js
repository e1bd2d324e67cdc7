// The game's pictures and sounds, fetched by the page one by one in the order
// the game needs them (Module.varnockAssetOrder first, then the rest of
// Module.varnockAssetFiles), each written into the game's folder as it
// arrives. main waits only for the first few (varnockAssetsBeforeMain); a
// load whose file is still on its way waits in the loader's queue
// (arriving(), asked by loads.cpp), so the loading bar draws on meanwhile. A
// file that cannot be had is taken out of the folder: the game finds it
// missing, as on the desktop. Picture twins of another language are fetched
// only for the edition that shows them.
//
// The tunes stream: each lands in its file as its bytes come and counts as
// there once its first ones are (the headers and some seconds), so the game
// plays it as the rest comes (growing(), asked by the sound side). Nothing
// after the title's files (varnockAssetsForTitle, a tune's first bytes
// enough) starts before they are in, and the rest of a tune is read only
// once every other file is in and every tune has its first bytes, so what
// the start waits for has the bandwidth to itself.
(function() {
  var kFolder = '/varnock/';
  var kSite = 'assets/';
  var kTwinFolder = /^img\/([a-z]{2,3})\//;
  // From the network a few at a time (a browser opens six connections to a
  // site at most), the title's files first; from the page's offline copy
  // all at once.
  var kParallel = 5;
  var kParallelFromCopy = 8;
  var kRetryMs = 1000;
  var kStreamed = /\.ogg$/;
  // A tune's first bytes: the title's tune plays as soon as the title's
  // intro ends, so some seconds of it (96 KiB is ten); the others only once a
  // game starts, long after the rest has come, so their headers and first
  // pages alone.
  var kStreamStart = 96 * 1024;
  var kStreamStartLater = 32 * 1024;

  var all = Module['varnockAssetFiles'] || [];
  var order = Module['varnockAssetOrder'] || [];
  var beforeMain = Module['varnockAssetsBeforeMain'] || 0;
  var forTitle = Module['varnockAssetsForTitle'] || order.length;
  // The name of the cache that holds the page's offline copy of the site
  // ('' without one): a file in it is read from there, not fetched.
  var copy = typeof caches != 'undefined' && Module['varnockAssetCopyName'] || '';
  var parallel = copy ? kParallelFromCopy : kParallel;

  // path -> 'arriving' | 'streaming' (a tune's first bytes in) | 'in' | 'failed'
  var state = {};
  var tunes = {};         // path -> {held: chunks not yet written, file: its open stream, got: bytes}
  var tunesHeld = [];     // tunes waiting to read on, until the others are in
  // Pictures in the page's workers (picture_workers.js): to the game's
  // queued loads they count as on their way until decoded, so the loads take
  // the workers' pixels; main does not wait for them.
  var decoding = {};
  var arrived = {};       // bytes fetched before the folder exists
  var folderReady = false;
  var language = '';
  var queue = [];
  var running = 0;
  var waitingForMain = [];
  var allIn = null;
  var whenAllIn = new Promise(function(resolve) { allIn = resolve; });

  function mark(name) {
    if (typeof performance != 'undefined' && performance.mark) performance.mark('varnock:' + name);
  }

  // As the game picks its language from the locale variables (the first of
  // LC_ALL, LC_MESSAGES and LANG; a C locale is the Japanese edition;
  // LANGUAGE, when set, lists the wanted ones in turn); the languages offered
  // are the picture twins' folders.
  function chosenLanguage(env, offered) {
    var set = function(name) { return env[name] !== undefined && env[name] !== ''; };
    var name = set('LC_ALL') ? env['LC_ALL'] : set('LC_MESSAGES') ? env['LC_MESSAGES'] : env['LANG'];
    if (!name || /^(C|POSIX)([.@]|$)/.test(name)) return '';
    var part = function(text) { return String(text).split(/[_.@]/)[0]; };
    if (set('LANGUAGE')) {
      var wanted = env['LANGUAGE'].split(':');
      for (var i = 0; i < wanted.length; i++) {
        var code = part(wanted[i]);
        if (code == 'ja') return '';
        if (offered.indexOf(code) >= 0) return code;
      }
      return offered.indexOf('en') >= 0 ? 'en' : '';
    }
    var own = part(name);
    if (own == 'ja') return '';
    return offered.indexOf(own) >= 0 ? own : offered.indexOf('en') >= 0 ? 'en' : '';
  }

  function twinOf(path) {
    return language ? path.replace(/^img\//, 'img/' + language + '/') : path;
  }

  // The files this edition reads, in the order it reads them. Before the
  // language is known (env null), only those that are the same in every
  // edition, up to the first that is not.
  function planned(env) {
    var listed = {};
    all.forEach(function(path) { listed[path] = true; });
    var offered = [];
    all.forEach(function(path) {
      var twin = kTwinFolder.exec(path);
      if (twin && offered.indexOf(twin[1]) < 0) offered.push(twin[1]);
    });
    var twinned = function(path) {
      return offered.some(function(code) { return listed[path.replace(/^img\//, 'img/' + code + '/')]; });
    };
    if (env) language = chosenLanguage(env, offered);
    var files = [];
    var taken = {};
    var stop = false;
    var take = function(path) {
      var twin = kTwinFolder.exec(path);
      if (stop || taken[path] || !listed[path] || (twin && twin[1] != language)) return;
      if (!env && /^img\//.test(path) && twinned(path)) {
        stop = true;
        return;
      }
      // A picture with a twin in this edition is never read itself.
      if (!twin && twinOf(path) != path && listed[twinOf(path)]) {
        take(twinOf(path));
        return;
      }
      taken[path] = true;
      files.push(path);
    };
    order.forEach(take);
    all.forEach(take);
    return files;
  }

  function write(path, bytes) {
    if (!folderReady) {
      arrived[path] = bytes;
      return;
    }
    if (bytes) {
      // The folder keeps the fetched bytes themselves, not a copy.
      FS.writeFile(kFolder + path, bytes, {canOwn: true});
    } else {
      try { FS.unlink(kFolder + path); } catch (e) {}
    }
  }

  // tried: a worker read the file and has decoded it already (or refused it).
  function settle(path, bytes, tried) {
    write(path, bytes);
    var pictures = Module['varnockPictureWorkers'];
    if (bytes && !tried && /\.png$/.test(path) && pictures && pictures.running()) {
      decoding[path] = true;
      pictures.decode(path, bytes, function() { delete decoding[path]; });
    }
    done(path, bytes ? 'in' : 'failed');
  }

  function done(path, how) {
    state[path] = how;
    waitingForMain = waitingForMain.filter(function(waiting) { return waiting != path; });
    if (waitingForMain.length == 0 && folderReady) letMainRun();
    --running;
    next();
  }

  // A tune's bytes go into its file as they come; before the folder is
  // there, they are held.
  function writeTune(path) {
    var tune = tunes[path];
    if (!folderReady) return;
    if (!tune.file) tune.file = FS.open(kFolder + path, 'w');
    tune.held.forEach(function(chunk) { FS.write(tune.file, chunk, 0, chunk.length); });
    tune.held = [];
  }

  function closeTune(path) {
    var tune = tunes[path];
    writeTune(path);
    if (tune.file) FS.close(tune.file);
    tune.file = null;
  }

  // Reads a tune's body on to its end. skip: bytes at its start the tune
  // already has (a server that answered the rest with the whole file).
  function streamTune(path, body, skip) {
    var reader = body.getReader();
    var tune = tunes[path] || (tunes[path] = {held: [], file: null, got: 0});
    var pump = function() {
      return reader.read().then(function(part) {
        if (part.done) {
          if (!folderReady) {
            arrived[path] = joined(tune.held, tune.got);
            tune.held = [];
          }
          closeTune(path);
          done(path, 'in');
          return;
        }
        var chunk = part.value;
        if (skip) {
          var over = Math.min(skip, chunk.length);
          chunk = chunk.subarray(over);
          skip -= over;
        }
        tune.held.push(chunk);
        tune.got += chunk.length;
        writeTune(path);
        if (state[path] == 'arriving' && tune.got >= firstBytes(path)) {
          state[path] = 'streaming';
          next();
        }
        // Not read, the body stops coming, once the network's buffers are full.
        if (state[path] == 'streaming' && !othersIn()) return afterOthers().then(pump);
        return pump();
      });
    };
    return pump();
  }

  // Waits, its place among the fetches given up, until every other file is
  // in (next() gives it back).
  function afterOthers() {
    --running;
    return new Promise(function(resolve) {
      tunesHeld.push(resolve);
      next();
    });
  }

  // A tune is asked for its first bytes alone, and for the rest once every
  // other file is in; a server that does not serve ranges sends it whole,
  // read as it comes.
  function fetchTune(path) {
    var url = kSite + path;
    return fetch(url, {credentials: 'same-origin', headers: {'Range': 'bytes=0-' + (firstBytes(path) - 1)}}).then(function(response) {
      if (!response.ok) throw {status: response.status};
      if (response.status != 206) return streamTune(path, response.body, 0);
      var whole = /\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
      return response.arrayBuffer().then(function(body) {
        var tune = tunes[path] = {held: [new Uint8Array(body)], file: null, got: body.byteLength};
        writeTune(path);
        if (whole && tune.got >= Number(whole[1])) return streamTune(path, emptyBody(), 0);
        state[path] = 'streaming';
        next();
        return afterOthers().then(function() {
          return fetch(url, {credentials: 'same-origin', headers: {'Range': 'bytes=' + tune.got + '-'}});
        }).then(function(rest) {
          if (!rest.ok) throw {status: rest.status};
          return streamTune(path, rest.body, rest.status == 206 ? 0 : tune.got);
        });
      });
    });
  }

  function emptyBody() {
    return new ReadableStream({start: function(controller) { controller.close(); }});
  }

  function joined(chunks, size) {
    var all = new Uint8Array(size);
    var at = 0;
    chunks.forEach(function(chunk) { all.set(chunk, at); at += chunk.length; });
    return all;
  }

  function letMainRun() {
    if (!beforeMainHeld) return;
    beforeMainHeld = false;
    mark('first-assets-in');
    removeRunDependency('varnock-assets');
  }

  // The file's response in the offline copy, or null.
  function kept(path) {
    if (!copy) return Promise.resolve(null);
    return caches.match(new URL(kSite + path, location.href).href, {cacheName: copy}).then(function(response) {
      return response && response.ok ? response : null;
    }, function() { return null; });
  }

  // A file read, and a picture decoded, by one of the page's workers: the
  // page's thread, busiest at the start, then only takes the bytes. Null
  // when there is no worker.
  function readInWorker(path) {
    var pictures = Module['varnockPictureWorkers'];
    if (!pictures || !pictures.running()) return null;
    return new Promise(function(resolve) {
      var url = new URL(kSite + path, location.href).href;
      if (!pictures.read(path, url, copy, /\.png$/.test(path), resolve)) resolve(null);
    });
  }

  function fetchOne(path, retried) {
    var streamed = kStreamed.test(path) && typeof ReadableStream != 'undefined';
    ((!streamed && readInWorker(path)) || Promise.resolve(null)).then(function(reply) {
      if (reply && reply.bytes) {
        settle(path, new Uint8Array(reply.bytes), 'hash' in reply);
        return;
      }
      if (reply && reply.status) throw {status: reply.status};
      if (reply && reply.lost) throw {};
      return kept(path).then(function(response) {
        // A tune plays on its first bytes here too, the rest read once the
        // others are in: the page reads a body a piece at a time, between
        // the game's own work.
        if (response && streamed) return streamTune(path, response.body, 0);
        if (response) return response.arrayBuffer().then(function(body) { settle(path, new Uint8Array(body)); });
        return streamed ? fetchTune(path) : fetch(kSite + path, {credentials: 'same-origin'}).then(function(response) {
          if (!response.ok) throw {status: response.status};
          return response.arrayBuffer().then(function(body) {
            settle(path, new Uint8Array(body));
          });
        });
      });
    }).then(null, function(error) {
      if (tunes[path]) {
        // A tune the game already plays ends where its bytes do; one it
        // does not yet read starts again.
        if (state[path] == 'streaming') {
          console.warn('Varnock: ' + kSite + path + ' was cut short');
          closeTune(path);
          if (!folderReady) arrived[path] = joined(tunes[path].held, tunes[path].got);
          done(path, 'in');
          return;
        }
        if (tunes[path].file) FS.close(tunes[path].file);
        delete tunes[path];
        if (folderReady) FS.writeFile(kFolder + path, new Uint8Array(0));
      }
      // A network that dropped once gets one more try; a server that says
      // the file is not there is believed.
      if (!retried && !(error && error.status)) {
        setTimeout(function() { fetchOne(path, true); }, kRetryMs);
        return;
      }
      console.warn('Varnock: ' + kSite + path + ' could not be fetched' + (error && error.status ? ' (' + error.status + ')' : ''));
      settle(path, null);
    });
  }

  // The title's files, in or under way enough for the title.
  function titleReady() {
    return order.slice(0, forTitle).every(function(path) {
      var own = twinOf(path);
      var how = state[own] || state[path];
      return how == 'in' || how == 'failed' || how == 'streaming' || (!state[own] && !state[path] && folderReady);
    });
  }

  function firstBytes(tune) {
    return forTheTitle(tune) ? kStreamStart : kStreamStartLater;
  }

  function forTheTitle(path) {
    return order.slice(0, forTitle).some(function(wanted) { return path == wanted || path == twinOf(wanted); });
  }

  // Every file planned in, but for the rest of the tunes.
  function othersIn() {
    if (!folderReady || queue.length) return false;
    for (var path in state) {
      if (state[path] == 'arriving') return false;
    }
    return true;
  }

  function next() {
    if (tunesHeld.length && othersIn()) {
      var held = tunesHeld;
      tunesHeld = [];
      held.forEach(function(resume) {
        ++running;
        resume();
      });
    }
    var open = titleReady() || copy;
    while (running < parallel && queue.length) {
      var at = open ? 0 : queue.findIndex(forTheTitle);
      if (at < 0) break;
      ++running;
      fetchOne(queue.splice(at, 1)[0], false);
    }
    if (folderReady && running == 0 && queue.length == 0 && tunesHeld.length == 0 && allIn) {
      mark('assets-in');
      allIn();
      allIn = null;
    }
  }

  // A path the game reads (in its folder, or relative to it), as listed.
  function inFolder(path) {
    path = String(path).replace(/^\.\//, '');
    return path.indexOf(kFolder) == 0 ? path.slice(kFolder.length) : path;
  }

  var beforeMainHeld = false;
  Module['varnockAssets'] = {
    // The name a file was fetched by, from the path a load reads it by.
    inFolder: inFolder,
    // Whether the file a load job reads (a path in the game's folder, or
    // relative to it) is still on its way; its language twin counts too.
    arriving: function(path) {
      path = inFolder(path);
      var on = function(file) { return state[file] == 'arriving' || decoding[file]; };
      return !!(on(path) || on(twinOf(path)));
    },
    // Whether a load of the file may wait until the others have run: a
    // picture that is in, whose pixels the workers hold, so that its
    // handles count as loaded already (pictures.cpp).
    deferrable: function(path) {
      path = inFolder(path);
      var file = state[twinOf(path)] ? twinOf(path) : path;
      var pictures = Module['varnockPictureWorkers'];
      if (!/\.png$/.test(file) || state[file] != 'in' || decoding[file] || !pictures) return false;
      try {
        return pictures.ready(file, FS.stat(kFolder + file).size);
      } catch (e) {
        return false;
      }
    },
    // Whether a file the game reads already is still being written into.
    growing: function(path) {
      return state[inFolder(path)] == 'streaming';
    },
    // The bytes of each tune in so far (the phone bench counts those of the
    // tunes still streaming at the title).
    received: function() {
      var got = {};
      for (var path in tunes) got[path] = tunes[path].got;
      return got;
    },
    // Resolves once every file has come or failed.
    allIn: whenAllIn
  };

  var list = function(name) {
    var value = Module[name] || [];
    Module[name] = typeof value == 'function' ? [value] : value;
    return Module[name];
  };
  // The files the same in every edition start at once, while the code
  // still downloads; the others once pre.js has set the locale variables.
  function start(files) {
    files.forEach(function(path) {
      if (state[path]) return;
      state[path] = 'arriving';
      queue.push(path);
    });
    next();
  }
  start(planned(null));

  // Before main: the folder, a stand-in for every file still on its way (so
  // the game sees that it is there), and the rest of the fetches in order.
  // The runtime runs the pre-run steps last first: the plan waits until they
  // have all run, and for the page's choice of language (pre.js sets the
  // locale from it a step earlier), so the locale variables are the ones
  // main will see.
  list('preRun').push(function() {
    addRunDependency('varnock-assets');
    beforeMainHeld = true;
    Promise.resolve(Module['varnockLanguage']).catch(function() {}).then(function() {}).then(function() {
      var files = planned(ENV);
      FS.mkdirTree('/varnock');
      files.forEach(function(path) {
        var folder = path.replace(/\/[^\/]*$/, '');
        if (folder != path) FS.mkdirTree(kFolder + folder);
        if (!state[path] || state[path] == 'arriving' || state[path] == 'streaming') FS.writeFile(kFolder + path, new Uint8Array(0));
      });
      folderReady = true;
      for (var path in arrived) write(path, arrived[path]);
      arrived = {};
      for (var tune in tunes) {
        if (state[tune] == 'arriving' || state[tune] == 'streaming') writeTune(tune);
      }
      waitingForMain = files.slice(0, beforeMain).filter(function(path) {
        return !state[path] || state[path] == 'arriving';
      });
      if (waitingForMain.length == 0) letMainRun();
      start(files);
    });
  });
})();
