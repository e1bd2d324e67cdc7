// The web slot's page side (linked with --js-library): the canvas, the DOM's
// keyboard and pointer events queued for the game's pump, the frame's wait
// for the browser and the page's message box. Module.varnockWeb holds the
// state, so the page and its tests can look at it (presents counts frames).
//
// Input goes to the game as the browser reports it: a key's
// KeyboardEvent.code and the letter it typed, a pointer's place within the
// canvas's box and the box's size. The C++ side maps them to scan codes and
// back-buffer pixels with the tables and the rounding the desktop uses.

var LibraryVarnockPage = {
  $VarnockPage: {
    // Event kinds, as web_backend.cpp numbers them.
    KEY_DOWN: 1, KEY_UP: 2, POINTER_MOVE: 3, BUTTON_DOWN: 4, BUTTON_UP: 5, FOCUS_LOST: 6,
    PAD_BUTTON: 7, PAD_AXIS: 8, PAD_GONE: 9,

    state: function() { return Module['varnockWeb']; },

    // Waits until the time is due. After a frame that changed the canvas the
    // wait ends at an animation frame, so what is shown keeps to the
    // display's refresh; a frame that changed nothing waits on a timer alone,
    // so a screen at rest costs the browser no rendering at all (an animation
    // frame asked for is a rendering frame made, even when nothing changed).
    // A rest's wait also ends at the next input. A hidden page waits until it
    // is shown (pre.js).
    waitUntil: async function(due, shown, rest) {
      var web = VarnockPage.state();
      var woken = false;
      if (Module['varnockStill']) await Module['varnockStill'].gate();
      for (;;) {
        await new Promise(function(resolve) {
          if (shown && !document.hidden) {
            requestAnimationFrame(resolve);
          } else {
            var timer = setTimeout(resolve, Math.max(0, due - performance.now()));
            if (rest && web) {
              web.wake = function() {
                woken = true;
                clearTimeout(timer);
                resolve();
              };
            }
          }
        });
        if (web) web.wake = null;
        if (woken || performance.now() >= due - 2) return;
      }
    },

    // The page's own box when it has one, the browser's otherwise. No frames
    // are presented while it is up.
    messageBox: async function(title, message) {
      var web = VarnockPage.state() || {};
      web.blocked = true;
      try {
        if (typeof Module['varnockMessageBox'] == 'function') {
          try {
            await Module['varnockMessageBox'](title, message);
            return;
          } catch (e) {
            console.error(e);
          }
        }
        alert(title + '\n\n' + message);
      } finally {
        web.blocked = false;
      }
    }
  },

  // Opens the canvas and starts listening; 0 when the page has no canvas.
  // knownCodes: the KeyboardEvent.code names the game takes, space-separated;
  // the browser keeps every other key.
  varnock_page_open__deps: ['$VarnockPage'],
  varnock_page_open: function(knownCodes, width, height) {
    var canvas = document.getElementById('screen') || Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) return 0;
    canvas.width = width;
    canvas.height = height;
    var known = {};
    UTF8ToString(knownCodes).split(' ').forEach(function(code) { known[code] = true; });
    var web = Module['varnockWeb'] = {
      canvas: canvas, context: context, width: width, height: height, image: null, imageAt: 0,
      presents: 0, events: [], listeners: [], wake: null
    };
    // Input ends a rest's wait.
    web.push = function(event) {
      web.events.push(event);
      if (web.wake) web.wake();
    };
    function listen(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      web.listeners.push([target, type, handler, options]);
    }
    function onKey(event) {
      var code = event.code || '';
      if (!known[code]) return;
      // The browser's own shortcuts (with a modifier, or the function keys)
      // stay the browser's; every other key is the game's.
      var browsers = event.ctrlKey || event.metaKey || event.altKey || /^F([1-9]|1[0-2])$/.test(code);
      if (!browsers) event.preventDefault();
      if (event.repeat) return;
      var key = event.key || '';
      var letter = key.length == 1 ? key.toUpperCase().charCodeAt(0) : 0;
      web.push([event.type == 'keydown' ? VarnockPage.KEY_DOWN : VarnockPage.KEY_UP, letter, 0, 0, 0, 0, 0, code]);
    }
    // The pointer's place within the canvas's box, and the box's size.
    function where(event) {
      var box = web.canvas.getBoundingClientRect();
      return [event.clientX - box.left, event.clientY - box.top, box.width, box.height];
    }
    // Mouse buttons keep their own bits (1 left, 2 right, 4 middle); a finger
    // or a pen is the left button.
    function bitOf(event) {
      if (event.pointerType != 'mouse') return 1;
      return event.button == 0 ? 1 : event.button == 2 ? 2 : event.button == 1 ? 4 : 0;
    }
    function onPointer(event) {
      if (!event.isPrimary) return;
      var at = where(event);
      if (event.type == 'pointermove') {
        web.push([VarnockPage.POINTER_MOVE, 0].concat(at));
        return;
      }
      var bit = bitOf(event);
      if (event.type == 'pointerdown') {
        if (event.target !== web.canvas) return;
        event.preventDefault();
        try { web.canvas.setPointerCapture(event.pointerId); } catch (e) {}
        if (bit) web.push([VarnockPage.BUTTON_DOWN, bit].concat(at));
      } else if (bit || event.type == 'pointercancel') {
        web.push([VarnockPage.BUTTON_UP, bit || 7].concat(at));
      }
    }
    function onBlur() { web.push([VarnockPage.FOCUS_LOST, 0, 0, 0, 0, 0, 0]); }
    listen(window, 'keydown', onKey, true);
    listen(window, 'keyup', onKey, true);
    listen(canvas, 'pointerdown', onPointer, false);
    listen(window, 'pointermove', onPointer, true);
    listen(window, 'pointerup', onPointer, true);
    listen(window, 'pointercancel', onPointer, true);
    listen(window, 'blur', onBlur, false);
    listen(canvas, 'contextmenu', function(event) { event.preventDefault(); }, false);
    return 1;
  },

  varnock_page_close: function() {
    var web = Module['varnockWeb'];
    if (!web) return;
    web.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    web.listeners = [];
    web.events = [];
    web.closed = true;
  },

  // A key of the page's own buttons (a scan code), behind the input queued.
  varnock_page_queue_scan_code__deps: ['$VarnockPage'],
  varnock_page_queue_scan_code: function(scan, down) {
    var web = Module['varnockWeb'];
    if (web) web.push([down ? VarnockPage.KEY_DOWN : VarnockPage.KEY_UP, 0, scan, 0, 0, 0, 0, '']);
  },

  // Queues what changed on the pads since the last look: pads with the
  // standard mapping only (others press nothing), each button by its
  // standard number, the left stick's two axes from -1 to 1. A pad is known
  // by its index plus one.
  varnock_page_poll_pads__deps: ['$VarnockPage'],
  varnock_page_poll_pads: function() {
    var web = Module['varnockWeb'];
    if (!web || typeof navigator.getGamepads != 'function') return;
    var seen = web.pads || (web.pads = {});
    var now = {};
    var pads = [];
    try { pads = navigator.getGamepads() || []; } catch (e) {}
    for (var i = 0; i < pads.length; i++) {
      var pad = pads[i];
      if (!pad || !pad.connected || pad.mapping != 'standard') continue;
      var source = pad.index + 1;
      var last = seen[source] || {buttons: [], axes: [0, 0]};
      var state = {buttons: [], axes: [0, 0]};
      for (var b = 0; b < pad.buttons.length && b < 17; b++) {
        var down = !!pad.buttons[b].pressed;
        state.buttons[b] = down;
        if (down != !!last.buttons[b]) web.push([VarnockPage.PAD_BUTTON, source, b, down ? 1 : 0, 0, 0, 0, '']);
      }
      for (var a = 0; a < 2 && a < pad.axes.length; a++) {
        state.axes[a] = pad.axes[a] || 0;
        if (state.axes[a] != last.axes[a]) web.push([VarnockPage.PAD_AXIS, source, a, state.axes[a], 0, 0, 0, '']);
      }
      now[source] = state;
    }
    Object.keys(seen).forEach(function(source) {
      if (!now[source]) web.push([VarnockPage.PAD_GONE, Number(source), 0, 0, 0, 0, 0, '']);
    });
    web.pads = now;
  },

  varnock_page_count_present: function() {
    var web = Module['varnockWeb'];
    if (web) web.presents++;
  },

  varnock_page_input_queued: function() {
    var web = Module['varnockWeb'];
    return web && web.events.length > 0 ? 1 : 0;
  },

  // Takes the next input event, [kind, six numbers, a key's code]: its kind
  // (0 when there is none), its numbers into values and the code into name.
  varnock_page_next_event: function(values, name, nameSize) {
    var web = Module['varnockWeb'];
    if (!web || web.events.length == 0) return 0;
    var event = web.events.shift();
    for (var i = 0; i < 6; i++) HEAPF64[(values >> 3) + i] = event[i + 1] || 0;
    stringToUTF8(event[7] || '', name, nameSize);
    return event[0];
  },

  // The rectangle x, y, w, h of the RGBA frame at pixels onto the canvas.
  // The image is a view of the frame in the module's memory, made again only
  // when that memory has grown (which replaces its buffer): nothing is copied
  // on the way but by putImageData itself.
  varnock_page_put_rect: function(pixels, x, y, w, h) {
    var web = Module['varnockWeb'];
    if (!web.image || web.image.data.buffer !== HEAPU8.buffer || web.imageAt !== pixels) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, web.width * web.height * 4);
      web.image = new ImageData(bytes, web.width, web.height);
      web.imageAt = pixels;
    }
    web.context.putImageData(web.image, 0, 0, x, y, w, h);
  },

  // The first frame is up: the page takes its loading screen away.
  varnock_page_first_frame: function() {
    if (typeof performance != 'undefined' && performance.mark) performance.mark('varnock:first-frame');
    if (typeof Module['varnockLoaded'] == 'function') Module['varnockLoaded']();
  },

  // Whether a load may wait for the others, its pictures held (assets.js).
  varnock_page_file_deferrable: function(path) {
    var assets = Module['varnockAssets'];
    return assets && assets.deferrable(UTF8ToString(path)) ? 1 : 0;
  },

  // Whether the page is still fetching the file a load reads (assets.js).
  varnock_page_file_arriving: function(path) {
    var assets = Module['varnockAssets'];
    return assets && assets.arriving(UTF8ToString(path)) ? 1 : 0;
  },

  // Whether a file the game already reads is still being written into (a
  // tune whose first bytes are in; assets.js).
  varnock_page_file_growing: function(path) {
    var assets = Module['varnockAssets'];
    return assets && assets.growing(UTF8ToString(path)) ? 1 : 0;
  },

  // A picture's pixels decoded by the page's workers (picture_workers.js),
  // asked for by a load that has read the file: whether there are any for a
  // file of this path and size; then, given the hash of the bytes read, their
  // size when they came from those very bytes (1; 0 when not), and a copy.
  $VarnockPictures: {
    held: null,
    name: function(path) {
      return Module['varnockAssets'].inFolder(UTF8ToString(path));
    }
  },
  varnock_page_has_decoded_picture__deps: ['$VarnockPictures'],
  varnock_page_has_decoded_picture: function(path, size) {
    var pictures = Module['varnockPictureWorkers'];
    return pictures && pictures.has(VarnockPictures.name(path), size) ? 1 : 0;
  },
  varnock_page_picture_ready__deps: ['$VarnockPictures'],
  varnock_page_picture_ready: function(path, size) {
    var pictures = Module['varnockPictureWorkers'];
    return pictures && pictures.ready(VarnockPictures.name(path), size) ? 1 : 0;
  },
  varnock_page_take_decoded_picture__deps: ['$VarnockPictures'],
  varnock_page_take_decoded_picture: function(path, size, hash, width, height) {
    var pictures = Module['varnockPictureWorkers'];
    var found = pictures && pictures.take(VarnockPictures.name(path), size, hash >>> 0);
    VarnockPictures.held = found || null;
    if (!found) return 0;
    HEAP32[width >> 2] = found.width;
    HEAP32[height >> 2] = found.height;
    return 1;
  },
  varnock_page_copy_decoded_picture__deps: ['$VarnockPictures'],
  varnock_page_copy_decoded_picture: function(into) {
    var found = VarnockPictures.held;
    VarnockPictures.held = null;
    if (found && into) HEAPU8.set(new Uint8Array(found.pixels), into);
  },

  varnock_page_game_now: function() {
    var still = Module['varnockStill'];
    return still ? still.now() : performance.now();
  },

  // A stretch of background loading on the page's performance timeline (the
  // times are performance.now()'s, as emscripten_get_now's are).
  varnock_page_measure_loads: function(start, end, loads, busy, longest, frames, sleeps, overrun) {
    if (typeof performance == 'undefined' || !performance.measure) return;
    try {
      performance.measure('varnock:loads', {start: start, end: end, detail: {
        loads: loads, busyMs: busy, longestMs: longest, frames: frames, sleeps: sleeps,
        sleepOverrunMs: overrun}});
    } catch (e) {}
  }
};

mergeInto(LibraryManager.library, LibraryVarnockPage);
