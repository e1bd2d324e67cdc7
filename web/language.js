// The page's language: the player's choice, kept in the player's folder
// beside the stored files, or else the browser's first language, as the
// desktop takes the locale's: Japanese for ja and when the browser lists
// none, the language itself when there is a catalogue for it, English
// otherwise. Puts the page's words (texts.js, made from the catalogues at the
// build), <html lang> and the manifest in that language; app.js hands it on
// to the game.
'use strict';

(function () {
  const table = window.varnockTexts || { source: 'ja', names: { ja: '日本語' }, texts: {} };
  const kFallback = 'en';
  // A small file of the player's folder, laid out as the stored files are.
  const kStore = 'FILE_DATA';
  const kRecord = '/varnock-saved/language';
  const kRegularFile = 0x81A4;
  // This tab's choice when the folder cannot keep it: it lasts a reload.
  const kMemo = 'varnock-language';
  const has = (code) => Object.prototype.hasOwnProperty.call(table.names, code);

  function fromBrowser(list) {
    const first = list && list.length ? String(list[0]) : '';
    if (!first) return table.source;
    const code = first.toLowerCase().split(/[-_.@]/)[0];
    if (has(code)) return code;
    return has(kFallback) ? kFallback : table.source;
  }

  let current = fromBrowser(navigator.languages || (navigator.language ? [navigator.language] : []));

  function T(text) {
    const texts = table.texts[current];
    return (texts && texts[text]) || text;
  }
  // T with {name} places filled from values.
  function format(text, values) {
    return T(text).replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
  }

  // The Japanese each marked element was written with, read once.
  const sources = new Map();
  function apply(code) {
    current = code;
    // Only what changes is written: each change costs the page a restyle.
    if (document.documentElement.lang !== code) document.documentElement.lang = code;
    for (const element of document.querySelectorAll('[data-l10n]')) {
      let source = sources.get(element);
      if (!source) {
        source = {};
        for (const what of element.dataset.l10n.split(/\s+/)) {
          source[what] = what === 'text' ? element.textContent : element.getAttribute(what);
        }
        sources.set(element, source);
      }
      for (const [what, text] of Object.entries(source)) {
        const value = T(text);
        if (what === 'text') {
          if (element.textContent !== value) element.textContent = value;
        } else if (element.getAttribute(what) !== value) {
          element.setAttribute(what, value);
        }
      }
    }
    const manifest = document.querySelector('link[rel="manifest"]');
    if (manifest) manifest.href = code === table.source ? 'manifest.webmanifest' : `manifest.${code}.webmanifest`;
  }

  function database() {
    return Promise.resolve(window.varnockSaved).then((db) => {
      if (!db || typeof db !== 'object' || !db.objectStoreNames || !db.objectStoreNames.contains(kStore)) {
        throw new Error('no store');
      }
      return db;
    });
  }
  function readStored() {
    return database().then((db) => new Promise((resolve) => {
      const request = db.transaction(kStore, 'readonly').objectStore(kStore).get(kRecord);
      request.onsuccess = () => {
        const contents = request.result && request.result.contents;
        const code = contents ? new TextDecoder().decode(contents).trim() : '';
        resolve(has(code) ? code : null);
      };
      request.onerror = () => resolve(null);
    })).catch(() => null);
  }
  function memo() {
    try {
      const code = sessionStorage.getItem(kMemo);
      return has(code) ? code : null;
    } catch (error) {
      return null;
    }
  }

  apply(current);
  // Known before the game starts: it waits for this.
  const ready = readStored().then((stored) => {
    const chosen = stored || memo();
    if (chosen && chosen !== current) apply(chosen);
    return current;
  });

  // Keeps the player's choice for the next start; whether the folder keeps it.
  function choose(code) {
    if (!has(code)) return Promise.resolve(false);
    return database().then((db) => new Promise((resolve) => {
      const transaction = db.transaction(kStore, 'readwrite');
      transaction.objectStore(kStore).put(
        { timestamp: new Date(), mode: kRegularFile, contents: new TextEncoder().encode(code + '\n') }, kRecord);
      transaction.oncomplete = () => resolve(true);
      transaction.onabort = () => resolve(false);
    })).catch(() => false).then((kept) => {
      try {
        if (kept) sessionStorage.removeItem(kMemo);
        else sessionStorage.setItem(kMemo, code);
      } catch (error) {
        // Neither can keep it: the page starts in the browser's language.
      }
      return kept;
    });
  }

  window.varnockLocale = {
    T, format, fromBrowser, choose, ready,
    current: () => current,
    names: table.names,
  };
})();
