// Runs inside the module before anything else: the game's standing still
// while the page is hidden, the player's folder and its stored files
// (player_store.js), the start of main and the page's ending hook, and marks
// of the start's steps on the page's performance timeline ("varnock:...").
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
  // A hidden page stands still: its game waits at its next frame until the
  // page is shown again, and the game's clock (the kit's tick) leaves out the
  // time it was hidden, so a game in a background tab loses no time. The
  // player folder holds it too, for good, once another tab has the folder.
  Module['varnockStill'] = (function() {
    var visible = function() { return typeof document != 'object' || !document.hidden; };
    var hiddenAt = visible() ? -1 : performance.now();
    var away = 0, held = false, parked = [], waiting = [];
    function moving() { return !held && hiddenAt < 0; }
    function wake() {
      if (!moving()) return;
      var go = waiting;
      waiting = [];
      go.forEach(function(resolve) { resolve(); });
    }
    if (typeof document == 'object') {
      document.addEventListener('visibilitychange', function() {
        var now = performance.now();
        if (!visible() && hiddenAt < 0) {
          hiddenAt = now;
        } else if (visible() && hiddenAt >= 0) {
          away += now - hiddenAt;
          hiddenAt = -1;
          wake();
        }
      });
    }
    // The sound stops with the game (web_audio.cpp follows the page's
    // visibility itself).
    function sound(on) {
      var audio = Module['varnockAudio'];
      if (audio && audio.context) (on ? audio.context.resume() : audio.context.suspend()).catch(function() {});
    }
    return {
      moving: moving,
      // The game's clock, in milliseconds.
      now: function() { return (hiddenAt >= 0 ? hiddenAt : performance.now()) - away; },
      // The frame loop's gate: resolves when the game may go on.
      gate: function() {
        if (moving()) return Promise.resolve();
        if (held) {
          var reached = parked;
          parked = [];
          reached.forEach(function(resolve) { resolve(); });
        }
        return new Promise(function(resolve) { waiting.push(resolve); });
      },
      // Stops the game at its gate; resolves once it stands there.
      hold: function() {
        held = true;
        sound(false);
        if (waiting.length) return Promise.resolve();
        return new Promise(function(resolve) { parked.push(resolve); });
      },
      go: function() {
        held = false;
        if (moving()) sound(true);
        wake();
      }
    };
  })();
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
    // The game takes its edition from the locale, as on the desktop: the
    // page's choice (Module.varnockLanguage, a language code or a promise of
    // one), not the runtime's reading of the browser; without one, Japanese.
    ENV['LANG'] = 'C.UTF-8';
    if (Module['varnockLanguage']) {
      addRunDependency('varnock-language');
      Promise.resolve(Module['varnockLanguage']).then(function(code) {
        if (/^[a-z]{2,3}$/.test(code)) ENV['LANG'] = code + '.UTF-8';
      }).finally(function() { removeRunDependency('varnock-language'); });
    }
    // The assets main waits for (assets.js) report their end as a run dependency.
    var remove = Module['removeRunDependency'];
    Module['removeRunDependency'] = function(id) {
      if (id == 'varnock-assets') {
        unpacked = true;
        mark('assets-unpacked');
      }
      remove(id);
    };
    // The player's folder first (another tab may have it), then what is
    // stored in it.
    var store = Module['varnockStore'];
    addRunDependency('varnock-saved');
    store.start().then(function() {
      mark('stored-files-read');
      removeRunDependency('varnock-saved');
    });
    // After every run dependency (the first assets too).
    addOnPreMain(function() {
      mark('ready');
      store.apply();
      FS.chdir('/varnock');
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
      Module['varnockStore'].finish().then(report, report);
    }, function(error) {
      console.error('Varnock stopped:', error);
    });
  });
})();
