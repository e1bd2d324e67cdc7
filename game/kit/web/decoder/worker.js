// The start of varnock-decode.js, which runs as a plain worker of the page
// (picture_workers.js). Its first message names the decoder's code, {code:
// url}, which it fetches and compiles on its own thread (the page's thread is
// busiest just then); each one after it is a picture, {id, bytes}, answered
// with {id, size, width, height, hash, pixels} (the pixels' ArrayBuffer
// handed over), or {id, hash} when the kit would refuse the file: the game's
// own load then reports it. A worker says {started} once its code runs, or
// {broken} once when it cannot start. (A pre-js: the runtime's names are in
// scope.)
(function() {
  var compiled = null;
  var receive = null;
  var waiting = [];
  var ready = false;

  Module['instantiateWasm'] = function(imports, done) {
    receive = function(module) {
      WebAssembly.instantiate(module, imports).then(function(instance) {
        done(instance, module);
      }, broken);
    };
    if (compiled) receive(compiled);
    return {};
  };
  Module['onAbort'] = broken;
  Module['onRuntimeInitialized'] = function() {
    ready = true;
    postMessage({started: true});
    waiting.splice(0).forEach(function(message) { decode(message); });
  };

  function broken() {
    ready = false;
    postMessage({broken: true});
    close();
  }

  // {id, read: url, cache, picture}: a file of the site read here, off the
  // page's thread: from the offline copy's cache (its name) when that has
  // it, else fetched. Answered {id, bytes} (handed over; for a picture, once
  // the decoder runs, with its pixels as for {id, bytes}), {id, status} when
  // the server has no such file, or {id, lost} when the network failed;
  // {id, reading} first, as soon as it begins.
  function read(message) {
    var id = message.id;
    // The page gives up on a worker that does not answer, but not on a
    // network that takes its time: it hears that the read has begun.
    postMessage({id: id, reading: true});
    var kept = message.cache && self.caches ?
      caches.match(message.read, {cacheName: message.cache}).catch(function() { return null; }) : Promise.resolve(null);
    kept.then(function(response) {
      return response && response.ok ? response : fetch(message.read, {credentials: 'same-origin'});
    }).then(function(response) {
      if (!response.ok) return postMessage({id: id, status: response.status});
      return response.arrayBuffer().then(function(body) {
        if (message.picture && ready) return decode({id: id, bytes: body}, true);
        postMessage({id: id, bytes: body}, [body]);
      });
    }).catch(function() {
      postMessage({id: id, lost: true});
    });
  }

  // withBytes: the file's bytes go back too.
  function decode(message, withBytes) {
    var bytes = new Uint8Array(message.bytes);
    var data = _malloc(Math.max(1, bytes.length));
    var result = _malloc(12);
    var reply = {id: message.id, size: bytes.length};
    var transfer = [];
    try {
      HEAPU8.set(bytes, data);
      var pixels = _varnock_decode_png(data, bytes.length, result);
      var words = result >> 2;
      reply.hash = HEAPU32[words + 2];
      if (pixels) {
        reply.width = HEAPU32[words];
        reply.height = HEAPU32[words + 1];
        reply.pixels = HEAPU8.slice(pixels, pixels + reply.width * reply.height * 4).buffer;
        transfer.push(reply.pixels);
      }
    } finally {
      _varnock_decode_release();
      _free(result);
      _free(data);
    }
    if (withBytes) {
      reply.bytes = message.bytes;
      transfer.push(reply.bytes);
    }
    postMessage(reply, transfer);
  }

  self.onmessage = function(event) {
    var message = event.data;
    if (message.code) {
      var code = fetch(message.code, {credentials: 'same-origin'}).then(function(response) {
        if (!response.ok) throw new Error(message.code + ': ' + response.status);
        return WebAssembly.compileStreaming(response);
      });
      code.then(function(module) {
        compiled = module;
        if (receive) receive(compiled);
      }, broken);
    } else if (message.read) {
      read(message);
    } else if (ready) {
      decode(message);
    } else {
      waiting.push(message);
    }
  };
})();
