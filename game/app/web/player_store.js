// The player's folder in the browser's storage: score.dat and setting.ini,
// each one record of the IndexedDB database the page opens (index.html),
// laid out as emscripten's IDBFS laid them out, so that folders stored by
// earlier versions of the page are read as they are.
//
// One tab at a time has the folder, as one game at a time has it on the
// desktop (a Web Lock): a second tab waits, and may ask the first to hand it
// over, which the first does once everything it changed is stored. Each
// change is stored by itself, in a transaction of its own, and only files
// this tab changed are written: where there are no Web Locks (a page over
// plain http from another machine) every tab plays, and none undoes a file
// another tab changed.
//
// A store that cannot be opened or written leaves the game playing on its
// folder in memory, and the page is told (Module.varnockStoreProblem). A
// stored record that cannot be read is never written over: it is kept under
// another name, and the page is told.
(function() {
  var kFolder = '/varnock-saved/';
  var kStore = 'FILE_DATA';
  var kFiles = ['score.dat', 'setting.ini'];
  var kRegularFile = 0x81A4;   // a file, rw-r--r--, as IDBFS kept it
  var kLock = 'varnock-player-folder';
  // A tab that does not answer a request to hand over (frozen by the
  // browser) has the folder taken from it after this long.
  var kTakeAfterMs = 4000;
  var kParkMs = 1500;

  var db = null;         // null: the folder lives in memory only
  var owner = true;      // false once the folder is handed over or reset
  var kept = {};         // name -> the stored bytes read at start
  var blocked = {};      // never written: an unreadable record could not be set aside
  var dirty = {}, writing = false, waiters = [], unsaved = {};
  var release = null;    // lets go of the folder's lock

  function hook(name) {
    var fn = Module[name];
    if (typeof fn != 'function') return;
    try {
      fn.apply(null, Array.prototype.slice.call(arguments, 1));
    } catch (e) {
      console.warn('Varnock: the page\'s ' + name + ' failed', e);
    }
  }
  function tell(kind, detail) {
    console.warn('Varnock: player folder: ' + kind, detail);
    hook('varnockStoreProblem', kind, detail);
  }
  function reasonOf(error) {
    return typeof error == 'string' ? error : error && error.name ? String(error.name) : '';
  }

  // Runs fill(store) in a transaction of its own; resolves once it has
  // completed (with what fill returned), rejects with its error.
  function transact(mode, fill) {
    return new Promise(function(resolve, reject) {
      var transaction = db.transaction(kStore, mode);
      var result = fill(transaction.objectStore(kStore));
      transaction.oncomplete = function() { resolve(result); };
      transaction.onabort = function() {
        reject(transaction.error || new DOMException('the transaction was aborted', 'AbortError'));
      };
    });
  }

  // The bytes of a stored record, or null when it has no shape we know.
  function bytesOf(record) {
    var contents = record && record['contents'];
    if (contents instanceof Uint8Array) return contents;
    if (contents instanceof ArrayBuffer) return new Uint8Array(contents);
    if (ArrayBuffer.isView(contents)) return new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength);
    return null;
  }

  // The database the page opened (index.html resolves it, or why there is
  // none: a name).
  function open() {
    var early = typeof window == 'object' && window['varnockSaved'];
    return Promise.resolve(early || 'NotOpened').then(function(found) {
      if (found && typeof found == 'object' && found.objectStoreNames) {
        if (!found.objectStoreNames.contains(kStore)) throw 'NotFoundError';
        found.onversionchange = function() { found.close(); };
        return found;
      }
      throw found;
    });
  }

  // Puts a record that cannot be read under another name, in one
  // transaction; resolves that name.
  function setAside(name) {
    var aside = kFolder + name + '.unreadable-' + new Date().toISOString().replace(/[^0-9TZ]/g, '');
    return transact('readwrite', function(store) {
      var request = store.get(kFolder + name);
      request.onsuccess = function() {
        if (request.result === undefined) return;
        store.put(request.result, aside);
        store.delete(kFolder + name);
      };
      return aside;
    });
  }

  function readAll() {
    return transact('readonly', function(store) {
      var found = {};
      kFiles.forEach(function(name) {
        var request = store.get(kFolder + name);
        request.onsuccess = function() { found[name] = request.result; };
      });
      return found;
    }).then(function(found) {
      return Promise.all(kFiles.map(function(name) {
        if (found[name] === undefined) return null;
        var bytes = bytesOf(found[name]);
        if (bytes) {
          kept[name] = bytes;
          return null;
        }
        return setAside(name).then(function(aside) {
          tell('set-aside', {file: name, key: aside});
        }, function(error) {
          blocked[name] = true;
          tell('unreadable', {file: name, reason: reasonOf(error)});
        });
      }));
    });
  }

  // Stores the file as it is in the game's folder now (its absence removes
  // the record); whether it was stored.
  function storeFile(name) {
    if (!owner || !db || blocked[name]) return Promise.resolve(false);
    var bytes = null;
    try {
      bytes = FS.readFile('/varnock/' + name);
    } catch (e) {
      // Removed by the game.
    }
    return new Promise(function(resolve) {
      transact('readwrite', function(store) {
        if (bytes) {
          store.put({'timestamp': new Date(), 'mode': kRegularFile, 'contents': bytes}, kFolder + name);
        } else {
          store.delete(kFolder + name);
        }
      }).then(function() { resolve(true); }, function(error) {
        tell('failed', {file: name, reason: reasonOf(error)});
        resolve(false);
      });
    });
  }

  // One file at a time; a change made meanwhile is stored after.
  function writeNext() {
    var names = Object.keys(dirty);
    if (names.length == 0) {
      writing = false;
      var done = waiters, ok = Object.keys(unsaved).length == 0;
      waiters = [];
      done.forEach(function(resolve) { resolve(ok); });
      return;
    }
    var name = names[0];
    delete dirty[name];
    storeFile(name).then(function(stored) {
      if (stored) delete unsaved[name]; else unsaved[name] = true;
      writeNext();
    });
  }
  function startWriting() {
    if (writing) return;
    writing = true;
    // After the game's current step: it writes score.dat to a fresh file and
    // renames that over the old one.
    Promise.resolve().then(writeNext);
  }
  function save(name) {
    if (kFiles.indexOf(name) < 0) return;
    dirty[name] = true;
    startWriting();
  }
  // Resolves once every change made so far is stored: true, or false when
  // one could not be.
  function flush() {
    return new Promise(function(resolve) {
      waiters.push(resolve);
      startWriting();
    });
  }

  // Waits for the game to stand still at its next frame (or kParkMs: it may
  // be showing a message box, which it does not leave by itself).
  function park() {
    var still = Module['varnockStill'];
    var parked = still ? still.hold() : Promise.resolve();
    return Promise.race([parked, new Promise(function(resolve) { setTimeout(resolve, kParkMs); })]);
  }

  // Stores what is still to be stored, then writes nothing more and lets the
  // folder go.
  function letGo() {
    return flush().then(function() {
      owner = false;
      if (release) release();
      release = null;
    });
  }

  // Resolves once this tab has the folder.
  function claim() {
    var locks = typeof navigator == 'object' && navigator['locks'];
    if (!locks || typeof BroadcastChannel != 'function' || typeof AbortController != 'function') {
      return Promise.resolve();
    }
    var channel = new BroadcastChannel(kLock);
    var claimed = null, granted = false;
    // Asks for the lock; once granted, this tab holds it until letGo.
    function ask(options, busy) {
      var mine = false;
      locks.request(kLock, options, function(lock) {
        if (!lock) return busy();
        mine = granted = true;
        channel.onmessage = function(event) {
          if (event.data != 'hand-over' || !owner) return;
          park().then(letGo).then(function() { hook('varnockHandedOver'); });
        };
        claimed();
        return new Promise(function(resolve) { release = resolve; });
      }).catch(function(error) {
        // Taken by a tab that waited long enough for an answer: nothing more
        // is written from here.
        if (!mine || !owner) return;
        owner = false;
        if (Module['varnockStill']) Module['varnockStill'].hold();
        hook('varnockHandedOver');
      });
    }
    // Another tab has the folder: wait for it, and let the page offer to
    // take it over.
    function wait() {
      var waiting = new AbortController();
      ask({signal: waiting.signal});
      var asked = false;
      hook('varnockFolderBusy', function takeOver() {
        if (asked) return;
        asked = true;
        channel.postMessage('hand-over');
        setTimeout(function() {
          if (granted) return;
          waiting.abort();
          ask({steal: true});
        }, kTakeAfterMs);
      });
      return null;
    }
    return new Promise(function(resolve) {
      claimed = resolve;
      ask({ifAvailable: true}, wait);
    }).then(function() { hook('varnockFolderClaimed'); });
  }

  // A change of a player's file is complete when a stream written to it
  // closes, or when a rename or removal reaches it (the game writes score.dat
  // to a fresh file and renames that over the old one). The file system's
  // own calls say so, and the file is stored once the call has returned:
  // nothing needs to be looked at in every frame.
  function watch() {
    if (FS.varnockWatched) return;
    FS.varnockWatched = true;
    var files = {};
    kFiles.forEach(function(name) { files['/varnock/' + name] = name; });
    function touched(path) {
      var name = typeof path == 'string' && files[PATH_FS.resolve(path)];
      if (name) save(name);
    }
    var close = FS.close, rename = FS.rename, unlink = FS.unlink, truncate = FS.truncate;
    FS.close = function(stream) {
      var path = stream.path, written = (stream.flags & 3) != 0;   // opened to write
      try { return close.apply(this, arguments); } finally { if (written) touched(path); }
    };
    FS.rename = function(from, to) {
      try { return rename.apply(this, arguments); } finally { touched(from); touched(to); }
    };
    FS.unlink = function(path) {
      try { return unlink.apply(this, arguments); } finally { touched(path); }
    };
    FS.truncate = function(path) {
      try { return truncate.apply(this, arguments); } finally { touched(path); }
    };
  }

  Module['varnockStore'] = {
    // Before main: claims the folder and reads what is stored.
    start: function() {
      return claim().then(open).then(function(opened) {
        db = opened;
        return readAll();
      }).catch(function(error) {
        if (!db) {
          tell('unavailable', {reason: reasonOf(error)});
        } else {
          // Read nothing, so write nothing over what is there.
          kFiles.forEach(function(name) { blocked[name] = true; });
          tell('unreadable', {file: kFiles.join(', '), reason: reasonOf(error)});
        }
      });
    },
    // With the delivered files in place: the stored ones over them, and the
    // delivered score.dat stored at the first start.
    apply: function() {
      kFiles.forEach(function(name) {
        if (kept[name]) {
          FS.writeFile('/varnock/' + name, kept[name]);
        } else if (name == 'score.dat' && db && !blocked[name]) {
          save(name);
        }
      });
      kept = {};
      watch();
    },
    save: save,
    // The game has ended: the folder is free for another tab.
    finish: letGo,
    // Deletes every stored record but the language, on the player's word.
    // Whether it did; when it did, nothing is written from here on (the page
    // reloads).
    reset: function() {
      if (!db || !owner) return Promise.resolve(false);
      return park().then(flush).then(function() {
        // The choice of language (language.js) is no record of play.
        return transact('readwrite', function(store) {
          var language = store.get(kFolder + 'language');
          language.onsuccess = function() {
            store.clear();
            if (language.result !== undefined) store.put(language.result, kFolder + 'language');
          };
        });
      }).then(function() {
        owner = false;
        return true;
      }, function(error) {
        tell('failed', {file: kFiles.join(', '), reason: reasonOf(error)});
        if (Module['varnockStill']) Module['varnockStill'].go();
        return false;
      });
    },
    usable: function() { return !!db && owner; }
  };
  Module['varnockFlush'] = flush;
})();
