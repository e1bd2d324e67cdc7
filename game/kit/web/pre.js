// Runs inside the module before anything else: the player's folder and its
// stored files, the start of main and the page's ending hook, and marks of
// the start's steps on the page's performance timeline ("varnock:...").
(function() {
  function mark(name) {
    if (typeof performance != 'undefined' && performance.mark) performance.mark('varnock:' + name);
  }
  mark('script');
  function list(name) {
    var value = Module[name] || [];
    Module[name] = typeof value == 'function' ? [value] : value;
    return Module[name];
  }
  var saved = '/varnock-saved';
  var files = ['score.dat', 'setting.ini'];
  var writing = false, again = false, waiters = [];
  // Writes the stored folder to IndexedDB; one write at a time, and a request
  // made during a write is carried out after it. The promise resolves when
  // everything asked for so far is stored.
  function write() {
    var done = waiters;
    waiters = [];
    writing = true;
    FS.syncfs(false, function(error) {
      if (error) console.error('Varnock: saving the player folder failed', error);
      writing = false;
      done.forEach(function(resolve) { resolve(!error); });
      if (again || waiters.length) {
        again = false;
        write();
      }
    });
  }
  Module['varnockFlush'] = function() {
    return new Promise(function(resolve) {
      waiters.push(resolve);
      if (writing) {
        again = true;
      } else {
        write();
      }
    });
  };
  // The code compiles while it downloads (the server must say application/wasm;
  // a file server that does not gets the slower way), and the browser keeps
  // the compiled code of a streamed module for the next visits.
  Module['instantiateWasm'] = function(imports, receive) {
    function get() {
      return fetch(wasmBinaryFile, {credentials: 'same-origin'});
    }
    function whole() {
      return get().then(function(response) {
        if (!response.ok) throw new Error(wasmBinaryFile + ': ' + response.status);
        return response.arrayBuffer();
      }).then(function(bytes) { return WebAssembly.compile(bytes); });
    }
    // The page may have started the compiling already (index.html).
    var early = typeof window == 'object' && window['varnockCode'];
    var compiled = early ? early.catch(whole) :
        typeof WebAssembly.compileStreaming == 'function' ? WebAssembly.compileStreaming(get()).catch(whole) : whole();
    compiled.then(function(module) {
      mark('wasm-compiled');
      return WebAssembly.instantiate(module, imports).then(function(instance) {
        mark('wasm-instantiated');
        receive(instance, module);
      });
    }).catch(function(error) {
      abort('the game\'s code could not be loaded: ' + error);
    });
    return {};
  };
  // With a status hook on the page the runtime starts a timer turn after the
  // last download, to show its "Running..." first; a turn that can take a
  // hundred milliseconds while the page loads. The page's hook is only for
  // the downloads' progress, so it goes once they are all in.
  var unpacked = false;
  var monitor = Module['monitorRunDependencies'];
  Module['monitorRunDependencies'] = function(left) {
    if (monitor) monitor(left);
    if (left == 0 && unpacked) delete Module['setStatus'];
  };
  list('preRun').unshift(function() {
    mark('prerun');
    // The packaged assets report their end as a run dependency.
    var remove = Module['removeRunDependency'];
    Module['removeRunDependency'] = function(id) {
      if (String(id).indexOf('datafile_') == 0) {
        unpacked = true;
        mark('assets-unpacked');
      }
      remove(id);
    };
    FS.mkdir(saved);
    FS.mount(IDBFS, {}, saved);
    addRunDependency('varnock-saved');
    function read() {
      FS.syncfs(true, function(error) {
        if (error) console.error('Varnock: reading the stored player folder failed', error);
        mark('stored-files-read');
        removeRunDependency('varnock-saved');
      });
    }
    // The page may have opened the database already (index.html); it is used
    // only if it is the one the file system would have opened.
    var opened = typeof window == 'object' && window['varnockSaved'];
    if (opened && typeof opened.then == 'function') {
      opened.then(function(db) {
        if (db && db.version == IDBFS.DB_VERSION && db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)) {
          IDBFS.dbs[saved] = db;
        }
      }).catch(function() {}).then(read);
    } else {
      read();
    }
    // After every run dependency (the packaged assets too): the stored files
    // over the delivered ones, and the delivered score.dat stored at the
    // first start.
    addOnPreMain(function() {
      mark('ready');
      var first = false;
      files.forEach(function(name) {
        try {
          FS.writeFile('/varnock/' + name, FS.readFile(saved + '/' + name));
        } catch (e) {
          try {
            FS.writeFile(saved + '/' + name, FS.readFile('/varnock/' + name));
            first = true;
          } catch (e2) {}
        }
      });
      FS.chdir('/varnock');
      if (first) Module['varnockFlush']();
    });
  });
  // main waits for the browser again and again, so the runtime cannot see it
  // end: it is started here, and its end is reported to the page once the
  // player's files are stored.
  Module['noInitialRun'] = true;
  list('postRun').push(function() {
    mark('main');
    ccall('main', 'number', ['number', 'number'], [0, 0], {async: true}).then(function(status) {
      var report = function() {
        if (typeof Module['varnockExit'] == 'function') Module['varnockExit'](status);
      };
      Module['varnockFlush']().then(report, report);
    }, function(error) {
      console.error('Varnock stopped:', error);
    });
  });
})();
