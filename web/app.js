// The page around the game: starts varnock.js with its Module, keeps the
// canvas centred and scaled, and gives the game what a desktop gives it
// beyond the window: error boxes, an ending, touch buttons for the three keys,
// the volume settings, word of the player's stored files (one tab at a time,
// a store that fails, a reset) and an offline copy (sw.js).
'use strict';

(function () {
  // The start's steps go on the performance timeline (with pre.js's marks).
  if (window.performance && performance.mark) performance.mark('varnock:page');
  const kWidth = 1200;
  const kHeight = 800;
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const stage = $('stage');
  const canvas = $('screen');
  const loading = $('loading');

  // The page's texts, written in Japanese in the game's own tone and
  // translated by the catalogues (language.js).
  const { T, format } = window.varnockLocale;
  const kNoWasm = () => T(
    'お使いのブラウザは WebAssembly に対応していないため、Varnock を遊べません。\n' +
    '新しい版の Chrome、Edge、Firefox、Safari などでお試しください。');
  const kNoScript = () => T(
    'ゲームを読み込めませんでした。\nネットワークの接続を確かめて、再読み込みしてください。');
  const kAborted = () => T('エラーが起きたため、ゲームを続けられなくなりました。\n再読み込みしてください。');
  const kSaved = () => T('音量を保存しました。次にゲームを始めたときから有効になります。');
  const kBusy = () => T(
    'Varnock はほかのタブで遊んでいるところです。スコアと音量設定を守るため、遊べるのは一度にひとつのタブだけです。\n' +
    'このタブで遊ぶと、ほかのタブのゲームは記録を保存して終わります。');
  const kTaking = () => T('ほかのタブのゲームを終わらせています…');
  const kHandedOver = () => T('ほかのタブで遊び始めたため、このタブのゲームは記録を保存して終わりました。');
  const kNotKept = () => T(
    'スコアと音量設定をこのブラウザに保存できないため、ページを閉じると記録は残りません。ゲームはこのまま遊べます。');
  const kNotSaved = () => T(
    'スコアまたは音量設定をこのブラウザに保存できませんでした。このままでは、ページを閉じると記録は残りません。');
  const kWhy = {
    absent: () => T('このブラウザには保存のしくみ（IndexedDB）がありません。'),
    SecurityError: () => T('プライベートブラウズやブラウザの設定で、保存が止められています。'),
    QuotaExceededError: () => T('ブラウザの保存領域がいっぱいです。'),
    VersionError: () => T('このゲームより新しい版が保存した記録があります。'),
  };
  const kWhat = { 'score.dat': () => T('スコア'), 'setting.ini': () => T('音量設定') };
  const withWhy = (text, reason) => (kWhy[reason] ? format('{text}（{why}）', { text, why: kWhy[reason]() }) : text);
  const setAsideText = (file) => format(
    '保存されていた {file} を読み込めなかったため、消さずに別の名前で残しました。' +
    '{what}は最初の状態から始めます。「記録を消去」で消すこともできます。',
    { file, what: kWhat[file] ? kWhat[file]() : file });
  const unreadableText = (file) => format(
    '保存されていた {file} を読み込めず、別の名前で残すこともできなかったため、このページでは保存しません。', { file });
  const kFullscreenEnter = () => T('全画面で遊ぶ');
  const kFullscreenLeave = () => T('全画面をやめる');
  const kTurn = () => T('スマートフォンを横向きにすると、盤面が大きくなります');

  function showProblem(text, canReload) {
    loading.hidden = true;
    $('problem-text').textContent = text;
    $('problem-reload').hidden = !canReload;
    $('problem').hidden = false;
    body.classList.add('ended');
    hideBar();
  }
  // The bar's buttons act on a running game.
  function hideBar() {
    for (const button of $('bar').querySelectorAll('button')) button.hidden = true;
  }
  $('problem-reload').addEventListener('click', () => location.reload());

  // ---- Scaling: whole device pixels, exactly 1:1 when it fits about so ----

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const room = { w: Math.max(1, stage.clientWidth * ratio), h: Math.max(1, stage.clientHeight * ratio) };
    let scale = Math.min(room.w / kWidth, room.h / kHeight);
    // A little room to spare is not worth a blurred picture.
    if (scale >= 1 && scale < 1.1) scale = 1;
    const w = Math.max(1, Math.round(kWidth * scale));
    const h = Math.max(1, Math.round(kHeight * scale));
    // Place the canvas on whole device pixels of the window, not of the stage.
    const left = Math.round(box.left * ratio + (room.w - w) / 2) / ratio - box.left;
    const top = Math.round(box.top * ratio + (room.h - h) / 2) / ratio - box.top;
    const style = canvas.style;
    style.width = w / ratio + 'px';
    style.height = h / ratio + 'px';
    style.left = left + 'px';
    style.top = top + 'px';
    // At 1:1 every pixel is copied as it is; otherwise the browser filters.
    style.imageRendering = w === kWidth && h === kHeight ? 'pixelated' : 'auto';
  }
  if ('ResizeObserver' in window) new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit);
  // A change of zoom or of screen changes the device pixel ratio alone.
  (function watchRatio() {
    const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => {
      fit();
      watchRatio();
    }, { once: true });
  })();
  fit();

  // The game's code uses WebAssembly's vector (SIMD) instructions, which
  // every browser of the last years has; an older one is told so rather than
  // failing to compile it. The probe is the smallest module using one:
  // (func (result v128) (i8x16.splat (i32.const 0))).
  const kSimdProbe = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60,
    0x00, 0x01, 0x7b, 0x03, 0x02, 0x01, 0x00, 0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b]);
  const usable = () => {
    try {
      return typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function' &&
        WebAssembly.validate(kSimdProbe);
    } catch (error) {
      return false;
    }
  };
  if (!usable()) {
    showProblem(kNoWasm(), false);
    return;
  }

  // ---- The module: what the tests put in window.Module stays ----

  const Module = (window.Module = window.Module || {});
  let running = false;
  let ended = false;

  function chain(name, ours) {
    const theirs = Module[name];
    Module[name] = typeof theirs === 'function'
      ? function (...args) { ours.apply(this, args); return theirs.apply(this, args); }
      : ours;
  }
  function otherwise(name, value) {
    if (!(name in Module)) Module[name] = value;
  }

  otherwise('canvas', canvas);
  // The game's edition, which it takes from the locale as on the desktop.
  otherwise('varnockLanguage', window.varnockLocale.ready);
  // The offline copy the game's files are read from first (index.html).
  otherwise('varnockAssetCopyName', window.varnockCopyName);
  otherwise('print', (text) => console.log(text));
  otherwise('printErr', (text) => console.error(text));
  chain('onRuntimeInitialized', () => { running = true; });
  chain('onAbort', () => {
    running = false;
    if (!ended) showProblem(kAborted(), true);
  });
  // Emscripten reports the download of its data package as "... (done/total)".
  chain('setStatus', (text) => {
    const match = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    const bar = $('loading-bar');
    if (match && Number(match[2]) > 0) {
      bar.hidden = false;
      bar.value = Number(match[1]) / Number(match[2]);
    }
  });
  chain('varnockLoaded', () => {
    loading.hidden = true;
    if (ended) return;
    $('volume-open').hidden = false;
    $('reset-open').hidden = !(Module.varnockStore && Module.varnockStore.usable());
    for (const button of languageButtons) button.hidden = false;
    canvas.focus({ preventScroll: true });
  });
  chain('varnockExit', () => {
    ended = true;
    running = false;
    loading.hidden = true;
    closeVolume();
    closeReset();
    hideBar();
    for (const button of pads) release(button);
    body.classList.add('ended');
    $('ended').hidden = false;
    $('restart').focus();
  });
  $('restart').addEventListener('click', () => location.reload());

  // ---- Error boxes: modal for the game, one at a time ----

  const boxes = [];
  function showNextBox() {
    const next = boxes[0];
    if (!next) {
      $('message').hidden = true;
      return;
    }
    $('message-caption').textContent = next.caption;
    $('message-text').textContent = next.text;
    $('message').hidden = false;
    $('message-ok').focus();
  }
  function answerBox() {
    const done = boxes.shift();
    showNextBox();
    if (done) done.resolve();
  }
  if (!('varnockMessageBox' in Module)) {
    Module.varnockMessageBox = (caption, text) => new Promise((resolve) => {
      boxes.push({ caption: String(caption), text: String(text), resolve });
      if (boxes.length === 1) showNextBox();
    });
  }
  $('message-ok').addEventListener('click', answerBox);

  // ---- The player's stored files ----

  // Each kind of problem is told once, in a line of the notice.
  const told = new Set();
  function notify(kind, text) {
    if (told.has(kind)) return;
    told.add(kind);
    const lines = $('notice-text').textContent;
    $('notice-text').textContent = lines ? `${lines}\n${text}` : text;
    placeNotice();
    $('notice').hidden = false;
  }
  // Below the bar when the bar is a row across the top, so that its buttons
  // (音量設定 among them) stay in reach while the notice is up.
  function placeNotice() {
    const bar = $('bar').getBoundingClientRect();
    $('notice').style.top = bar.width > bar.height && bar.bottom < innerHeight / 3 ? `${Math.round(bar.bottom) + 6}px` : '';
  }
  addEventListener('resize', () => { if (!$('notice').hidden) placeNotice(); });
  $('notice-close').addEventListener('click', () => {
    $('notice').hidden = true;
    if (running) canvas.focus({ preventScroll: true });
  });
  chain('varnockStoreProblem', (kind, detail = {}) => {
    if (kind === 'unavailable') notify('unavailable', withWhy(kNotKept(), detail.reason));
    else if (kind === 'failed') notify('failed', withWhy(kNotSaved(), detail.reason));
    else if (kind === 'set-aside') notify(`set-aside ${detail.file}`, setAsideText(detail.file));
    else if (kind === 'unreadable') notify(`unreadable ${detail.file}`, unreadableText(detail.file));
  });

  // One tab at a time plays: this one waits for another, or has handed its
  // game over to another.
  function showBusy(text, button) {
    loading.hidden = true;
    $('busy-text').textContent = text;
    $('busy-play').hidden = !button;
    $('busy').hidden = false;
    if (button) button.focus();
  }
  let takeOver = null;
  chain('varnockFolderBusy', (ask) => {
    takeOver = ask;
    showBusy(kBusy(), $('busy-play'));
  });
  chain('varnockFolderClaimed', () => {
    if ($('busy').hidden) return;
    $('busy').hidden = true;
    loading.hidden = false;
  });
  chain('varnockHandedOver', () => {
    running = false;
    ended = true;
    closeVolume();
    closeReset();
    hideBar();
    for (const button of pads) release(button);
    body.classList.add('ended');
    takeOver = null;
    showBusy(kHandedOver(), $('busy-play'));
  });
  $('busy-play').addEventListener('click', () => {
    if (!takeOver) {
      location.reload();
      return;
    }
    takeOver();
    showBusy(kTaking(), null);
  });

  // Resetting the stored files, as deleting them does on the desktop: the
  // page starts again on the delivered ones.
  function openReset() {
    if (!running) return;
    $('reset-error').hidden = true;
    $('reset-ok').disabled = false;
    $('reset').hidden = false;
    $('reset-cancel').focus();
  }
  function closeReset() {
    if ($('reset').hidden) return;
    $('reset').hidden = true;
    if (!ended) canvas.focus({ preventScroll: true });
  }
  $('reset-open').addEventListener('click', openReset);
  $('reset-cancel').addEventListener('click', closeReset);
  $('reset-ok').addEventListener('click', async () => {
    $('reset-ok').disabled = true;
    if (await Module.varnockStore.reset()) {
      location.reload();
      return;
    }
    $('reset-ok').disabled = false;
    $('reset-error').hidden = false;
  });

  // ---- The choice of language: kept in the player's folder, applied by a
  // start again on the stored files, as a reload keeps the scores ----

  const languageButtons = Object.entries(window.varnockLocale.names).map(([code, name]) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'small';
    button.id = `language-${code}`;
    button.lang = code;
    button.textContent = name;
    button.hidden = true;
    button.setAttribute('aria-pressed', 'false');
    button.addEventListener('click', () => switchLanguage(code));
    $('language').appendChild(button);
    return button;
  });
  function showLanguage() {
    const current = window.varnockLocale.current();
    for (const button of languageButtons) button.setAttribute('aria-pressed', String(button.lang === current));
  }
  window.varnockLocale.ready.then(showLanguage);
  showLanguage();
  let switching = false;
  async function switchLanguage(code) {
    if (switching || code === window.varnockLocale.current()) return;
    switching = true;
    for (const button of languageButtons) button.disabled = true;
    // What the game has changed is stored first, so the start again has it.
    if (running && typeof Module.varnockFlush === 'function') await Module.varnockFlush();
    await window.varnockLocale.choose(code);
    location.reload();
  }

  // ---- Touch buttons: the same keys as Z, X and Escape ----

  function sendKey(scan, down) {
    if (running && typeof Module._varnock_web_key === 'function') {
      Module._varnock_web_key(scan, down ? 1 : 0);
    }
  }
  const pads = Array.from(document.querySelectorAll('#pad .key'));
  const holders = new Map(pads.map((button) => [button, new Set()]));
  function press(button, who) {
    const held = holders.get(button);
    if (held.size === 0) {
      button.classList.add('down');
      sendKey(Number(button.dataset.scan), true);
    }
    held.add(who);
  }
  function lift(button, who) {
    const held = holders.get(button);
    if (!held.delete(who) || held.size > 0) return;
    button.classList.remove('down');
    sendKey(Number(button.dataset.scan), false);
  }
  function release(button) {
    for (const who of Array.from(holders.get(button))) lift(button, who);
  }
  for (const button of pads) {
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      button.setPointerCapture(event.pointerId);
      press(button, 'pointer' + event.pointerId);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(type, (event) => lift(button, 'pointer' + event.pointerId));
    }
    button.addEventListener('blur', () => lift(button, 'key'));
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  // A first touch anywhere shows the buttons on devices that did not say
  // they are touch devices.
  if (matchMedia('(pointer: coarse)').matches) body.classList.add('touch');
  // After the touch has ended, so that the game reads the whole tap in the
  // layout it began in.
  window.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch' && !body.classList.contains('touch')) {
      setTimeout(() => {
        body.classList.add('touch');
        fit();
      }, 0);
    }
  }, { capture: true, passive: true });

  // ---- Phones: the whole screen, sideways ----

  // Where the browser cannot put the page on the whole screen (an iPhone's
  // Safari, an embedding frame) the button is never shown. The landscape lock
  // is only possible in fullscreen and not everywhere then; whatever fails,
  // the page stays as it is and the hint to turn the phone still shows.
  const root = document.documentElement;
  const fullscreenButton = $('fullscreen');
  $('turn-text').textContent = kTurn();
  const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;
  const canFullscreen = () =>
    Boolean(document.fullscreenEnabled || document.webkitFullscreenEnabled) &&
    typeof (root.requestFullscreen || root.webkitRequestFullscreen) === 'function';
  function showFullscreenButton() {
    const inside = fullscreenElement() !== null;
    fullscreenButton.textContent = inside ? kFullscreenLeave() : kFullscreenEnter();
    fullscreenButton.setAttribute('aria-pressed', String(inside));
    fullscreenButton.hidden = !(body.classList.contains('touch') && !body.classList.contains('ended') && canFullscreen());
  }
  async function enterFullscreen() {
    try {
      const request = root.requestFullscreen || root.webkitRequestFullscreen;
      await request.call(root, { navigationUI: 'hide' });
    } catch (error) {
      return;
    }
    try {
      if (screen.orientation && typeof screen.orientation.lock === 'function') {
        await screen.orientation.lock('landscape');
      }
    } catch (error) {
      // Turning the phone by hand does as well.
    }
  }
  async function leaveFullscreen() {
    try {
      const exit = document.exitFullscreen || document.webkitExitFullscreen;
      if (exit) await exit.call(document);
    } catch (error) {
      // Already left by the system (a back gesture).
    }
  }
  fullscreenButton.addEventListener('click', () => {
    if (fullscreenElement()) leaveFullscreen();
    else enterFullscreen();
    if (running) canvas.focus({ preventScroll: true });
  });
  function onFullscreenChange() {
    if (!fullscreenElement()) {
      try {
        if (screen.orientation && typeof screen.orientation.unlock === 'function') screen.orientation.unlock();
      } catch (error) {
        // Nothing was locked.
      }
    }
    showFullscreenButton();
    fit();
  }
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('webkitfullscreenchange', onFullscreenChange);
  new MutationObserver(showFullscreenButton).observe(body, { attributes: true, attributeFilter: ['class'] });
  showFullscreenButton();

  // ---- Volume settings: setting.ini as varnock-config writes it ----

  const volume = {
    panel: $('volume'),
    channels: [
      { slider: $('bgm-slider'), number: $('bgm-number'), value: 0 },
      { slider: $('se-slider'), number: $('se-number'), value: 0 },
    ],
  };
  const clamp = (value) => Math.min(255, Math.max(0, value));

  function openVolume() {
    if (!running || typeof Module._varnock_web_read_volumes !== 'function') return;
    volume.channels.forEach((channel, which) => {
      // As read, even beyond 0 to 255; the slider stands at the nearer end
      // until it is moved, as in varnock-config.
      channel.value = Module._varnock_web_read_volumes(which) | 0;
      channel.slider.value = String(clamp(channel.value));
      channel.number.value = String(channel.value);
    });
    $('volume-error').hidden = true;
    volume.panel.hidden = false;
    volume.channels[0].slider.focus();
  }
  function closeVolume() {
    if (volume.panel.hidden) return;
    volume.panel.hidden = true;
    if (!ended) canvas.focus({ preventScroll: true });
  }
  for (const channel of volume.channels) {
    channel.slider.addEventListener('input', () => {
      channel.value = Number(channel.slider.value);
      channel.number.value = String(channel.value);
    });
    channel.number.addEventListener('change', () => {
      const typed = Number.parseInt(channel.number.value, 10);
      // A value as read beyond 0 to 255 stays until the player changes it.
      if (Number.isFinite(typed) && typed !== channel.value) {
        channel.value = clamp(typed);
        channel.slider.value = String(channel.value);
      }
      channel.number.value = String(channel.value);
    });
  }
  $('volume-open').addEventListener('click', openVolume);
  $('volume-cancel').addEventListener('click', closeVolume);
  $('volume-form').addEventListener('submit', (event) => {
    event.preventDefault();
    // A number still being typed counts as entered.
    for (const channel of volume.channels) channel.number.dispatchEvent(new Event('change'));
    const [bgm, se] = volume.channels.map((channel) => channel.value);
    if (!running || Module._varnock_web_write_volumes(bgm, se) !== 0) {
      $('volume-error').hidden = false;
      return;
    }
    // Saved only once the browser's storage holds it.
    $('volume-ok').disabled = true;
    Module.varnockFlush().then((stored) => {
      $('volume-ok').disabled = false;
      if (!stored) {
        $('volume-error').hidden = false;
        return;
      }
      closeVolume();
      toast(kSaved());
    });
  });
  volume.panel.addEventListener('pointerdown', (event) => {
    if (event.target === volume.panel) closeVolume();
  });
  // Tab leaves the game for the bar's buttons (Shift+Tab for the last of
  // them); the game has no use for it.
  function tabFromGame(event) {
    const buttons = Array.from($('bar').querySelectorAll('button')).filter((button) => !button.hidden);
    event.stopImmediatePropagation();
    if (buttons.length === 0) return;
    event.preventDefault();
    buttons[event.shiftKey ? buttons.length - 1 : 0].focus();
  }
  // A click on the game gives it the keyboard back.
  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));

  // Keys typed into the page's own controls are theirs, not the game's: this
  // listener is the window's first and keeps them from the game's (Escape in
  // the panel closes the panel, it does not end the game; in the bar it
  // gives the keyboard back to the game).
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey &&
          (target === canvas || target === body || target === null)) {
        if (type === 'keydown') tabFromGame(event);
        else event.stopImmediatePropagation();
        return;
      }
      const control = target && target.closest('#volume, #reset, #message, #pad, #bar, #notice, #busy, #ended, #problem');
      if (!control) return;
      event.stopImmediatePropagation();
      const escape = type === 'keydown' && event.key === 'Escape';
      if (control.id === 'volume' && escape) {
        event.preventDefault();
        closeVolume();
      } else if (control.id === 'reset' && escape) {
        event.preventDefault();
        closeReset();
      } else if ((control.id === 'bar' || control.id === 'notice') && escape && running) {
        event.preventDefault();
        canvas.focus({ preventScroll: true });
      } else if (control.id === 'message' && escape) {
        event.preventDefault();
        answerBox();
      } else if (control.id === 'pad' && (event.key === 'Enter' || event.key === ' ')) {
        // A button held from the keyboard is held as long as the key is.
        const button = target.closest('.key');
        event.preventDefault();
        if (!button) return;
        if (type === 'keyup') lift(button, 'key');
        else if (!event.repeat) press(button, 'key');
      }
    }, true);
  }

  let toastTimer = 0;
  function toast(text) {
    let note = $('toast');
    if (!note) {
      note = document.createElement('div');
      note.id = 'toast';
      note.setAttribute('role', 'status');
      body.appendChild(note);
    }
    note.textContent = text;
    note.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { note.hidden = true; }, 5000);
  }

  // ---- Offline: the worker keeps this version of every file of the site ----

  async function digest(text) {
    const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
    return Array.from(bytes.slice(0, 8), (b) => b.toString(16).padStart(2, '0')).join('');
  }
  async function registerWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    try {
      const response = await fetch('files.json', { cache: 'no-store' });
      if (!response.ok) return;
      // A new list is a new version: its worker replaces the old one's cache.
      const version = await digest(await response.text());
      await navigator.serviceWorker.register('sw.js?v=' + version);
    } catch (error) {
      // No network and no worker yet: the page plays as it is.
    }
  }
  // After the start's loading, so the copy competes neither with the game's
  // downloads nor with its decoding: once a stretch of loading (a
  // varnock:loads measure of the module) has ended and no other follows within
  // half a second, or after a while in any case.
  function whenLoadingSettled(then) {
    let done = false;
    let observer = null;
    let timer = setTimeout(finish, 8000);
    function finish() {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (observer) observer.disconnect();
      then();
    }
    if (!('PerformanceObserver' in window)) return;
    observer = new PerformanceObserver((list) => {
      if (!list.getEntries().some((entry) => entry.name === 'varnock:loads')) return;
      clearTimeout(timer);
      timer = setTimeout(finish, 500);
    });
    try {
      observer.observe({ type: 'measure', buffered: true });
    } catch (error) {
      observer = null;
    }
  }
  // Nor with the game's own files, which the page fetches behind the title.
  chain('varnockLoaded', () => Promise.resolve(Module.varnockAssets && Module.varnockAssets.allIn)
    .then(() => whenLoadingSettled(registerWorker)));

  // ---- Start ----

  const script = document.createElement('script');
  script.src = 'varnock.js';
  script.async = true;
  script.onerror = () => showProblem(kNoScript(), true);
  document.body.appendChild(script);
})();
