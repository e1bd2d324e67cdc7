// The game's pictures and sounds, fetched by the page one by one in the order
// the game needs them (Module.varnockAssetOrder first, then the rest of
// Module.varnockAssetFiles), each written into the game's folder as it
// arrives. main waits only for the first few (varnockAssetsBeforeMain); a
// load whose file is still on its way waits in the loader's queue
// (arriving(), asked by loads.cpp), so the loading bar draws on meanwhile. A
// file that cannot be had is taken out of the folder: the game finds it
// missing, as on the desktop. Picture twins of another language are fetched
// only for the edition that shows them.
(function() {
  var kFolder = '/varnock/';
  var kSite = 'assets/';
  var kTwinFolder = /^img\/([a-z]{2,3})\//;
  var kParallel = 3;
  var kRetryMs = 1000;

  var all = Module['varnockAssetFiles'] || [];
  var order = Module['varnockAssetOrder'] || [];
  var beforeMain = Module['varnockAssetsBeforeMain'] || 0;

  // path -> 'arriving' | 'in' | 'failed'
  var state = {};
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
      FS.writeFile(kFolder + path, bytes);
    } else {
      try { FS.unlink(kFolder + path); } catch (e) {}
    }
  }

  function settle(path, bytes) {
    state[path] = bytes ? 'in' : 'failed';
    write(path, bytes);
    var pictures = Module['varnockPictureWorkers'];
    if (bytes && /\.png$/.test(path) && pictures && pictures.running()) {
      decoding[path] = true;
      pictures.decode(path, bytes, function() { delete decoding[path]; });
    }
    waitingForMain = waitingForMain.filter(function(waiting) { return waiting != path; });
    if (waitingForMain.length == 0 && folderReady) letMainRun();
    --running;
    next();
  }

  function letMainRun() {
    if (!beforeMainHeld) return;
    beforeMainHeld = false;
    mark('first-assets-in');
    removeRunDependency('varnock-assets');
  }

  function fetchOne(path, retried) {
    fetch(kSite + path, {credentials: 'same-origin'}).then(function(response) {
      if (!response.ok) throw {status: response.status};
      return response.arrayBuffer();
    }).then(function(body) {
      settle(path, new Uint8Array(body));
    }, function(error) {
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

  function next() {
    while (running < kParallel && queue.length) {
      ++running;
      fetchOne(queue.shift(), false);
    }
    if (folderReady && running == 0 && queue.length == 0 && allIn) {
      mark('assets-in');
      allIn();
      allIn = null;
    }
  }

  var beforeMainHeld = false;
  Module['varnockAssets'] = {
    // Whether the file a load job reads (a path in the game's folder, or
    // relative to it) is still on its way; its language twin counts too.
    arriving: function(path) {
      path = String(path).replace(/^\.\//, '');
      if (path.indexOf(kFolder) == 0) path = path.slice(kFolder.length);
      var on = function(file) { return state[file] == 'arriving' || decoding[file]; };
      return !!(on(path) || on(twinOf(path)));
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
  // have all run, so the locale variables are the ones main will see.
  list('preRun').push(function() {
    addRunDependency('varnock-assets');
    beforeMainHeld = true;
    Promise.resolve().then(function() {
      var files = planned(ENV);
      FS.mkdirTree('/varnock');
      files.forEach(function(path) {
        var folder = path.replace(/\/[^\/]*$/, '');
        if (folder != path) FS.mkdirTree(kFolder + folder);
        if (!state[path] || state[path] == 'arriving') FS.writeFile(kFolder + path, new Uint8Array(0));
      });
      folderReady = true;
      for (var path in arrived) write(path, arrived[path]);
      arrived = {};
      waitingForMain = files.slice(0, beforeMain).filter(function(path) {
        return !state[path] || state[path] == 'arriving';
      });
      if (waitingForMain.length == 0) letMainRun();
      start(files);
    });
  });
})();
