// The browser tests of the web build: the built site (build-web/site) served
// on 127.0.0.1 by server.js, played in Debian's Chromium through
// puppeteer-core, and compared with the desktop build's own programs and
// golden frames.
//
//   node run.js --site DIR --build DIR [--shots DIR] [--only REGEX]
//
// --build is the desktop build (varnock-replay, replay_cut, settings_writer).
// Every check waits on what the page shows, never on fixed sleeps alone, and
// fails on any error in the browser's console. Pictures of failures, the
// recording and its replay go to --shots.
'use strict';

const assert = require('assert/strict');
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const png = require('./png');
const { serve } = require('./server');

const source = path.resolve(__dirname, '..', '..');
const options = { site: null, build: null, shots: null, only: null };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: node run.js --site DIR --build DIR [--shots DIR] [--only REGEX]');
    process.exit(2);
  }
  options[name] = path.resolve(process.argv[i + 1]);
  if (name === 'only') options.only = new RegExp(process.argv[i + 1]);
}
if (!options.site || !options.build) {
  console.error('usage: node run.js --site DIR --build DIR [--shots DIR] [--only REGEX]');
  process.exit(2);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'varnock-web-'));
options.shots = options.shots || path.join(scratch, 'shots');
fs.mkdirSync(options.shots, { recursive: true });

const kWidth = 1200;
const kHeight = 800;
const kChromium = process.env.CHROMIUM || '/usr/bin/chromium';
const kBrowserArgs = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--autoplay-policy=no-user-gesture-required'];
// Room for the 1200 x 800 canvas at 1:1 beside the page's bar.
const kDesk = { width: 1280, height: 900, deviceScaleFactor: 1 };
const kScoreMask = 0x6b3a95;
const kTitleMenu = { start: [440, 650], table: [604, 655] };
const kRecording = '/tmp/session.script';

// ---- Pixels: the same digest as varnock-replay --digests ----

// Two 32-bit FNV-1a hashes with different starting values over the red,
// green and blue bytes of every pixel of RGBA data.
const kDigestSource = `(function (data) {
  let first = 2166136261 | 0;
  let second = 0x9e3779b9 | 0;
  for (let i = 0; i < data.length; i += 4) {
    for (let k = 0; k < 3; ++k) {
      first = Math.imul(first ^ data[i + k], 16777619);
      second = Math.imul(second ^ data[i + k], 16777619);
    }
  }
  const hex = (value) => (value >>> 0).toString(16).padStart(8, '0');
  return hex(first) + hex(second);
})`;
const digest = eval(kDigestSource);  // eslint-disable-line no-eval

function readPng(relative) {
  return png.decode(fs.readFileSync(path.join(source, relative)));
}
function rgbOf(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}
function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  }
  return count;
}

// ---- The desktop build's programs ----

function tool(relative) {
  const file = path.join(options.build, relative);
  assert.ok(fs.existsSync(file), `${file} is missing: build the desktop first`);
  return file;
}
function run(file, args, input) {
  const result = childProcess.spawnSync(file, args, { encoding: 'utf8', input, maxBuffer: 1 << 30 });
  if (result.error) throw result.error;
  return result;
}

// ---- The browser ----

let browser = null;
async function startBrowser() {
  browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    args: kBrowserArgs,
    userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')),
  });
}

// What every page gets before the site's own scripts run: a Module holding
// the test's hooks (app.js keeps them), and a note of what the page did.
function instrument(hooks) {
  window.__test = { loaded: 0, exited: null, errors: [] };
  // The browser's languages, first to last: a Japanese browser unless the
  // check says otherwise.
  const languages = hooks.languages || ['ja-JP', 'ja'];
  Object.defineProperty(Navigator.prototype, 'languages', { get: () => languages.slice(), configurable: true });
  Object.defineProperty(Navigator.prototype, 'language', { get: () => languages[0], configurable: true });
  window.Module = {
    preRun: [],
    varnockLoaded() { window.__test.loaded += 1; },
    varnockExit(status) { window.__test.exited = status; },
  };
  if (hooks.record) {
    window.Module.preRun.push(() => { window.Module.ENV.VARNOCK_RECORD = hooks.record; });
  }
  if (hooks.lang) {
    // The locale the page would give the game, kept over pre.js's default.
    window.Module.preRun.push(() => {
      Object.defineProperty(window.Module.ENV, 'LANG', { get: () => hooks.lang, set() {}, enumerable: true });
    });
  }
  // The browser's storage failing in one of the ways browsers fail.
  if (hooks.store === 'quota') {
    IDBObjectStore.prototype.put = function () { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
  } else if (hooks.store === 'throws') {
    IDBFactory.prototype.open = function () { throw new DOMException('Access to storage is denied.', 'SecurityError'); };
  } else if (hooks.store === 'absent') {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
  } else if (hooks.store === 'newer') {
    // A later version of the store, opened before the page's own request.
    indexedDB.open('/varnock-saved', 22).onsuccess = (event) => event.target.result.close();
  }
  // Messages to the page's other tabs lost on the way.
  if (hooks.unheard) BroadcastChannel.prototype.postMessage = function () {};
  // What becomes of the next worker the page installs.
  if (hooks.watchWorker) {
    window.__test.worker = [];
    navigator.serviceWorker.getRegistration().then((registration) => {
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => window.__test.worker.push(worker.state));
      });
    });
  }
  // The fullscreen and orientation requests noted, then passed on (headless
  // Chromium goes fullscreen but refuses every orientation lock).
  if (hooks.watchScreen) {
    window.__test.screen = [];
    const requestFullscreen = Element.prototype.requestFullscreen;
    Element.prototype.requestFullscreen = function (...args) {
      window.__test.screen.push(`fullscreen ${this.tagName}`);
      return requestFullscreen.apply(this, args);
    };
    const { lock, unlock } = ScreenOrientation.prototype;
    ScreenOrientation.prototype.lock = function (kind) {
      window.__test.screen.push(`lock ${kind} ${document.fullscreenElement ? 'in' : 'out of'} fullscreen`);
      return lock.call(this, kind);
    };
    ScreenOrientation.prototype.unlock = function () {
      window.__test.screen.push('unlock');
      return unlock.call(this);
    };
  }
  if (hooks.noWasm) delete window.WebAssembly;
  if (hooks.noWorker) delete window.Worker;
  if (hooks.noSimd) {
    // A browser that knows WebAssembly but not its vector instructions (the
    // 0xfd prefix) rejects every module using them.
    const validate = WebAssembly.validate;
    WebAssembly.validate = (bytes) => !new Uint8Array(bytes.buffer || bytes).includes(0xfd) && validate(bytes);
  }
}

// A page of its own browser context (its own storage, caches and worker),
// watched for console errors.
class Session {
  constructor(name) {
    this.name = name;
    this.problems = [];
    this.allowed = [];
  }

  async open(url, { hooks = {}, viewport = kDesk, context = null } = {}) {
    this.url = url;
    this.viewport = viewport;
    this.context = context || this.context || await browser.createBrowserContext();
    this.page = await this.context.newPage();
    await this.page.setViewport(viewport);
    this.page.on('console', (message) => {
      if (message.type() !== 'error') return;
      const text = message.text();
      if (!this.allowed.some((pattern) => pattern.test(text))) this.problems.push(`console: ${text}`);
    });
    this.page.on('pageerror', (error) => this.problems.push(`page error: ${error.message}`));
    this.page.on('requestfailed', (request) => {
      const failure = request.failure();
      if (!this.offline) this.problems.push(`request failed: ${request.url()} ${failure && failure.errorText}`);
    });
    await this.page.evaluateOnNewDocument(instrument, hooks);
    await this.page.evaluateOnNewDocument(`window.__digest = ${kDigestSource};`);
    await this.page.goto(url, { waitUntil: 'load' });
    return this.page;
  }

  async reload(hooks = {}) {
    await this.page.close();
    return this.open(this.url, { hooks, context: this.context, viewport: this.viewport });
  }

  async close() {
    if (this.context) await this.context.close();
    this.context = null;
  }

  // Waits until fn (run in the page) gives a true value; fails after `seconds`.
  async waitFor(what, fn, seconds = 60, ...args) {
    try {
      return await this.page.waitForFunction(fn, { timeout: seconds * 1000, polling: 100 }, ...args);
    } catch (error) {
      await this.shoot(`no-${what}`);
      throw new Error(`${this.name}: no ${what} within ${seconds} s`);
    }
  }

  async waitForLoaded() {
    await this.waitFor('first frame', () => window.__test.loaded > 0, 120);
  }

  // n frames presented by the game, which takes the input queued so far at
  // the pump after the first of them. A game at rest waits on a timer, not on
  // the page's animation frames, so these are counted by the game's own
  // presents; while it presents nothing (ended, or a message box up) the
  // page's animation frames count instead.
  async frames(n) {
    await this.page.evaluate((count) => new Promise((resolve) => {
      const web = () => window.Module && window.Module.varnockWeb;
      const presenting = () => web() && !web().closed && !web().blocked && window.__test.exited === null;
      const first = presenting() ? web().presents : null;
      let left = count;
      const step = () => {
        const done = first !== null && presenting() ? web().presents - first >= count : --left <= 0;
        if (done) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }), n);
  }

  async pixels() {
    const text = await this.page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let binary = '';
      for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return btoa(binary);
    });
    return Buffer.from(text, 'base64');
  }

  async canvasDigest() {
    return this.page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return window.__digest(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
    });
  }

  async shoot(name) {
    try {
      const file = path.join(options.shots, `${this.name}-${name}`);
      await this.page.screenshot({ path: `${file}-page.png`, captureBeyondViewport: false });
      fs.writeFileSync(`${file}-canvas.png`, png.encode(kWidth, kHeight, await this.pixels()));
    } catch (error) {
      // The picture is a help, not the result.
    }
  }

  // Waits for the canvas to show exactly a golden frame; a mismatch leaves
  // the last frame and the number of differing pixels. The digest and the
  // pixels compared come from one read: an animated screen moves on between
  // two reads.
  async waitForGolden(relative, seconds = 60) {
    const golden = readPng(relative);
    const want = digest(golden.rgba);
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
      const text = await this.page.evaluate((wanted) => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        if (window.__digest(data) !== wanted) return null;
        let binary = '';
        for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        return btoa(binary);
      }, want);
      if (text !== null) {
        assert.equal(differingPixels(Buffer.from(text, 'base64'), golden.rgba), 0, `${relative}: same digest, different pixels`);
        return;
      }
      await this.frames(1);
    }
    const frame = await this.pixels();
    await this.shoot(`not-${path.basename(relative, '.png')}`);
    throw new Error(`${this.name}: the canvas never showed ${relative} (${differingPixels(frame, golden.rgba)} pixels differ in the last frame)`);
  }

  // The page's point for a back-buffer pixel, whatever the canvas's scale.
  async point(x, y) {
    const box = await this.page.evaluate(() => {
      const rect = document.getElementById('screen').getBoundingClientRect();
      return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
    });
    return [box.left + ((x + 0.5) * box.width) / kWidth, box.top + ((y + 0.5) * box.height) / kHeight];
  }

  // A click held over a frame of the page, in which the game takes its input:
  // a press and release in one frame would count as well, but the game
  // should see the button down in a frame of its own, as a player's click.
  async click(x, y) {
    const [px, py] = await this.point(x, y);
    await this.page.mouse.move(px, py);
    await this.page.mouse.down();
    await this.frames(2);
    await this.page.mouse.up();
  }

  async tap(x, y) {
    const [px, py] = await this.point(x, y);
    await this.page.touchscreen.touchStart(px, py);
    await this.frames(2);
    await this.page.touchscreen.touchEnd();
  }

  // Presses an on-screen button with a finger.
  async tapButton(label) {
    const box = await this.page.evaluate((text) => {
      const button = Array.from(document.querySelectorAll('#pad .key')).find((b) => b.textContent === text);
      if (!button) return null;
      const rect = button.getBoundingClientRect();
      return rect.width > 0 ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 } : null;
    }, label);
    assert.ok(box, `no visible button ${label}`);
    await this.page.touchscreen.touchStart(box.x, box.y);
    await this.frames(2);
    await this.page.touchscreen.touchEnd();
  }

  async key(name) {
    await this.page.keyboard.down(name);
    await this.frames(2);
    await this.page.keyboard.up(name);
  }

  async readFile(file) {
    const bytes = await this.page.evaluate((name) => Array.from(window.Module.FS.readFile(name)), file);
    return Buffer.from(bytes);
  }

  // Writes a file of the player's folder and waits until IndexedDB holds it:
  // the kit notices a change within a frame and saves it.
  async writePlayerFile(name, bytes) {
    await this.page.evaluate((file, data) => window.Module.FS.writeFile(file, new Uint8Array(data)),
      '/varnock/' + name, Array.from(bytes));
    // A rewrite in place within the same second as the file's last change
    // keeps its size, node and time, so the kit's watch cannot see it: store
    // it outright, as the volume panel does.
    await this.page.evaluate(() => window.Module._varnock_web_sync());
    await this.saved();
  }

  async saved() {
    await this.page.evaluate(() => window.Module.varnockFlush());
  }

  async message() {
    return this.page.evaluate(() => {
      const box = document.getElementById('message');
      return box.hidden ? null : {
        caption: document.getElementById('message-caption').textContent,
        text: document.getElementById('message-text').textContent,
      };
    });
  }

  assertClean() {
    assert.deepEqual(this.problems, [], `${this.name}: errors in the browser`);
  }
}

function scoreFile(entries) {
  const bytes = Buffer.alloc(40);
  entries.forEach((entry, i) => bytes.writeInt32LE(entry ^ kScoreMask, 4 * i));
  return bytes;
}
function tableOf(bytes) {
  return Array.from({ length: 10 }, (_, i) => bytes.readInt32LE(4 * i) ^ kScoreMask);
}
// A score entered as the game enters it: above every entry not greater.
function entered(table, score) {
  const rank = table.filter((entry) => entry > score).length;
  return [...table.slice(0, rank), score, ...table.slice(rank)].slice(0, 10);
}

// ---- The player's folder ----

// Writes a player's file as the game writes score.dat: a fresh file renamed
// over the old one.
async function gameWrites(session, name, bytes) {
  await session.page.evaluate((file, data) => {
    const fs = window.Module.FS;
    fs.writeFile(`/varnock/${file}.new`, new Uint8Array(data));
    fs.rename(`/varnock/${file}.new`, `/varnock/${file}`);
  }, name, Array.from(bytes));
}

async function volumesOf(session) {
  return session.page.evaluate(() => [0, 1].map((which) => window.Module._varnock_web_read_volumes(which)).join());
}

// Sets both volumes in the page's panel; what the page said then.
async function setVolumes(session, bgm, se) {
  const page = session.page;
  await page.click('#volume-open');
  await session.waitFor('volume panel', () => !document.getElementById('volume').hidden, 10);
  for (const [which, value] of [['bgm', bgm], ['se', se]]) {
    await page.focus(`#${which}-number`);
    await page.$eval(`#${which}-number`, (e) => e.select());
    await page.keyboard.type(String(value));
  }
  await page.click('#volume-ok');
  await session.waitFor('the panel\'s answer',
    () => document.getElementById('volume').hidden || !document.getElementById('volume-error').hidden, 20);
  return page.evaluate(() => {
    const toast = document.getElementById('toast');
    return { closed: document.getElementById('volume').hidden, error: !document.getElementById('volume-error').hidden,
      toast: toast && !toast.hidden ? toast.textContent : null };
  });
}
const kVolumesSaved = '音量を保存しました。次にゲームを始めたときから有効になります。';

async function noticeOf(session) {
  return session.page.evaluate(() => (document.getElementById('notice').hidden ? null : document.getElementById('notice-text').textContent));
}

// Every record the browser's storage holds for the site: its contents as hex
// when they are bytes, else what they are.
async function storedFolder(session) {
  return session.page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('/varnock-saved', 21);
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const found = {};
      const cursor = db.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at) {
          db.close();
          resolve(found);
          return;
        }
        const contents = at.value && at.value.contents;
        found[at.key] = contents instanceof Uint8Array
          ? Array.from(contents, (b) => b.toString(16).padStart(2, '0')).join('') : typeof contents;
        at.continue();
      };
    };
  }));
}

// Replaces what the storage holds with one record of score.dat or
// setting.ini, of the given shape.
async function storeRecord(session, file, shape, bytes) {
  await session.page.evaluate((name, kind, data) => new Promise((resolve, reject) => {
    const request = indexedDB.open('/varnock-saved', 21);
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const contents = new Uint8Array(data);
      const record = {
        'no mode': { timestamp: new Date(), contents },
        'array buffer': { timestamp: new Date(), mode: 0o100644, contents: contents.buffer },
        text: { timestamp: new Date(), mode: 0o100644, contents: String.fromCharCode(...contents) },
        'no contents': { timestamp: new Date(), mode: 0o100644 },
      }[kind];
      const transaction = db.transaction('FILE_DATA', 'readwrite');
      transaction.objectStore('FILE_DATA').clear();
      transaction.objectStore('FILE_DATA').put(record, `/varnock-saved/${name}`);
      transaction.oncomplete = () => {
        db.close();
        resolve();
      };
      transaction.onabort = () => reject(transaction.error);
    };
  }), file, shape, Array.from(bytes));
}

// ---- Reading the game off the canvas, as replay_cut does for the desktop ----

// Two places in each cell, away from the cut's band and its points, with
// what they show for an empty cell (the background), a normal block and a
// heavy one (the two halves of Block.png).
const kCellSamples = (() => {
  const back = readPng('assets/img/Back.png');
  const block = readPng('assets/img/Block.png');
  const rgb = (image, x, y) => Array.from(image.rgba.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 3));
  const cells = [];
  for (let column = 0; column < 6; ++column) {
    for (let row = 0; row < 6; ++row) {
      cells.push([[50, 50], [40, 60]].map(([dx, dy]) => {
        const x = 300 + 100 * column + dx;
        const y = 100 + 100 * row + dy;
        return { x, y, empty: rgb(back, x, y), normal: rgb(block, dx, dy), heavy: rgb(block, 100 + dx, dy) };
      }));
    }
  }
  return cells;
})();

// The board on the canvas in board order (column by column: 0 empty,
// 1 normal, 2 heavy), or null when it shows no game board.
async function readBoard(session) {
  return session.page.evaluate((cells) => {
    const context = document.getElementById('screen').getContext('2d');
    const data = context.getImageData(0, 0, 1200, 800).data;
    const same = (x, y, want) => want.every((value, k) => data[(y * 1200 + x) * 4 + k] === value);
    let board = '';
    let blocks = 0;
    for (const samples of cells) {
      const normal = samples.every((p) => same(p.x, p.y, p.normal));
      const heavy = samples.every((p) => same(p.x, p.y, p.heavy));
      const empty = samples.every((p) => same(p.x, p.y, p.empty));
      if (normal === heavy && (normal || !empty)) return null;
      board += normal ? '1' : heavy ? '2' : '0';
      blocks += normal || heavy ? 1 : 0;
    }
    return blocks >= 4 ? board : null;
  }, kCellSamples);
}

// The board after a verdict: one that differs from `previous`, or after a few
// seconds the same one, which came again by chance.
async function waitForBoard(session, previous = null, seconds = 30) {
  const start = Date.now();
  for (;;) {
    const board = await readBoard(session);
    if (board && (board !== previous || Date.now() - start > 4000)) return board;
    if (Date.now() - start > seconds * 1000) {
      await session.shoot('no-board');
      throw new Error(`${session.name}: no new board within ${seconds} s`);
    }
    await session.frames(4);
  }
}

function cutFor(board, kind) {
  const result = run(tool('tests/e2e/replay_cut'), ['cut', board, kind]);
  assert.equal(result.status, 0, `no ${kind} cut for ${board}`);
  return result.stdout.trim().split(/\s+/).map((point) => point.split(',').map(Number))
    .map(([column, row]) => [300 + 100 * column, 100 + 100 * row]);
}

// Sampled places of the golden title and table, as the desktop's scripts
// tell the screens apart.
const kScreens = {
  title: { frame: readPng('tests/title/golden/title_rest.png').rgba,
    points: [[340, 660], [860, 662], [50, 50], [300, 250], [700, 150], [620, 560], [1150, 60]] },
  table: { frame: readPng('tests/scores/golden/hiscore_table.png').rgba,
    points: [[100, 100], [600, 100], [1100, 700], [600, 760], [200, 300], [1000, 300], [430, 660]] },
};
async function shows(session, name) {
  const frame = await session.pixels();
  const { frame: want, points } = kScreens[name];
  return points.every(([x, y]) => {
    const i = (y * kWidth + x) * 4;
    return frame[i] === want[i] && frame[i + 1] === want[i + 1] && frame[i + 2] === want[i + 2];
  });
}
async function waitForScreen(session, name, seconds = 60) {
  const start = Date.now();
  while (!(await shows(session, name))) {
    if (Date.now() - start > seconds * 1000) {
      await session.shoot(`no-${name}`);
      throw new Error(`${session.name}: no ${name} screen within ${seconds} s`);
    }
    await session.frames(4);
  }
}

// ---- The checks ----

const checks = [];
const check = (name, fn) => checks.push({ name, fn });

check('page', async (session, site) => {
  // No WebAssembly, or one without the vector instructions the game's code
  // uses: a clear message instead of the game.
  for (const hooks of [{ noWasm: true }, { noSimd: true }]) {
    const page = await session.open(site.url, { hooks });
    await session.waitFor('message without WebAssembly', () => !document.getElementById('problem').hidden, 20);
    const text = await page.$eval('#problem-text', (e) => e.textContent);
    assert.match(text, /WebAssembly に対応していない/);
    assert.equal(await page.evaluate(() => document.querySelector('script[src="varnock.js"]')), null);
    await page.close();
  }

  // At 1:1 where it fits, whole pixels; filtered and smaller in a small window.
  const sizes = [
    { viewport: kDesk, want: [1200, 800], rendering: 'pixelated' },
    { viewport: { width: 900, height: 700, deviceScaleFactor: 1 }, want: null, rendering: 'auto' },
  ];
  for (const { viewport, want, rendering } of sizes) {
    await session.open(site.url, { viewport });
    await session.waitForLoaded();
    const shown = await session.page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const rect = canvas.getBoundingClientRect();
      const style = getComputedStyle(canvas);
      return { width: rect.width, height: rect.height, left: rect.left, top: rect.top, rendering: style.imageRendering,
        touchAction: style.touchAction, backing: [canvas.width, canvas.height], lang: document.documentElement.lang,
        canvases: document.querySelectorAll('canvas').length, pad: getComputedStyle(document.getElementById('pad')).display,
        room: [innerWidth, innerHeight] };
    });
    assert.deepEqual(shown.backing, [kWidth, kHeight]);
    assert.equal(shown.canvases, 1);
    assert.equal(shown.lang, 'ja');
    assert.equal(shown.touchAction, 'none');
    assert.equal(shown.rendering, rendering);
    assert.equal(shown.pad, 'none', 'touch buttons shown to a mouse');
    if (want) {
      assert.deepEqual([shown.width, shown.height], want);
      assert.ok(Number.isInteger(shown.left) && Number.isInteger(shown.top), 'canvas off whole pixels');
    } else {
      assert.ok(shown.width < kWidth && Math.abs(shown.width / shown.height - 1.5) < 0.01, `scaled to ${shown.width} x ${shown.height}`);
      assert.ok(shown.left >= 0 && shown.left + shown.width <= shown.room[0] + 0.5, 'canvas beyond the window');
    }
    await session.page.close();
  }

  // A first touch shows the three buttons; they act as Z, X and Escape.
  await session.open(site.url, { viewport: { ...kDesk, hasTouch: true } });
  await session.waitForLoaded();
  await session.page.evaluate(() => {
    const real = window.Module._varnock_web_key;
    window.__keys = [];
    window.Module._varnock_web_key = (scan, down) => window.__keys.push([scan, down]);
    window.__realKey = real;
  });
  await session.tap(600, 30);
  for (const label of ['決定', 'ひとつ戻す', '戻る']) await session.tapButton(label);
  const keys = await session.page.evaluate(() => window.__keys);
  assert.deepEqual(keys, [[44, 1], [44, 0], [45, 1], [45, 0], [1, 1], [1, 0]]);
  await session.shoot('touch');

  // The manifest names the game and its icons are what they say.
  const manifest = JSON.parse(fs.readFileSync(path.join(options.site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'Varnock');
  assert.ok(manifest.icons.some((icon) => icon.sizes === '512x512') && manifest.icons.some((icon) => icon.sizes === '192x192'));
  for (const icon of manifest.icons) {
    const { width, height } = png.decode(fs.readFileSync(path.join(options.site, icon.src)));
    assert.equal(`${width}x${height}`, icon.sizes, icon.src);
  }
});

// How the game's pictures were decoded so far: asked, every picture the game
// loaded; taken, those whose pixels came from the page's workers.
async function pictureCounts(session) {
  return session.page.evaluate(() => ({ ...window.Module.varnockPictureWorkers.counts }));
}

// The pictures decoded by the page's workers draw exactly as the game's own.
async function assertWorkersDecoded(session, least) {
  const counts = await pictureCounts(session);
  assert.ok(counts.asked >= least && counts.taken === counts.asked,
    `every picture from the workers: ${JSON.stringify(counts)}`);
}

check('title', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  // The mouse over スタート, as the golden frame has it.
  const [x, y] = await session.point(...kTitleMenu.start);
  await session.page.mouse.move(x, y);
  await session.waitForGolden('tests/title/golden/title_rest.png');
  await assertWorkersDecoded(session, 5);
});

// With no workers to decode in (a browser without them, their code could not
// be had or never comes), the game decodes its pictures itself, to the same
// title.
check('title-without-workers', async (session) => {
  let release = null;
  const never = new Promise((resolve) => { release = resolve; });
  const cases = [
    { name: 'no Worker', hooks: { noWorker: true } },
    { name: 'decoder missing', overrides: { 'varnock-decode.wasm': null } },
    { name: 'decoder held back', hold: { 'varnock-decode.wasm': never } },
  ];
  for (const c of cases) {
    const site = await serve(options.site, { overrides: c.overrides, hold: c.hold });
    session.allowed = [/status of 404/];
    try {
      await session.open(site.url, { hooks: c.hooks || {} });
      await session.waitForLoaded();
      const [x, y] = await session.point(...kTitleMenu.start);
      await session.page.mouse.move(x, y);
      await session.waitForGolden('tests/title/golden/title_rest.png');
      const counts = await pictureCounts(session);
      assert.ok(counts.asked >= 5 && counts.taken === 0, `${c.name}: ${JSON.stringify(counts)}`);
      if (c.hold) {
        // Let the held answer finish before the page goes: a worker starts on it.
        release();
        await session.waitFor('a picture worker\'s start', () => Module.varnockPictureWorkers.counts.started > 0, 30);
      }
    } finally {
      if (c.hold) release();
      await session.close();
      await site.close();
    }
  }
});

// The page fetches the game's files as the game starts: a picture and a tune
// still on their way hold the start at its loading bar (which keeps being
// drawn), and the title comes, exact, once they are in.
check('arriving', async (session) => {
  const held = ['assets/img/Title_Choco.png', 'assets/bgm/NormalPlay.ogg'];
  const release = {};
  const hold = {};
  for (const name of held) hold[name] = new Promise((resolve) => { release[name] = resolve; });
  const site = await serve(options.site, { hold });
  try {
    await session.open(site.url);
    await session.waitForLoaded();
    for (const name of held) {
      const before = await session.page.evaluate(() => window.Module.varnockWeb.presents);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const after = await session.page.evaluate(() => window.Module.varnockWeb.presents);
      assert.ok(after - before >= 5, `${after - before} loading frames in 1.5 s while ${name} was on its way`);
      assert.equal(await shows(session, 'title'), false, `the title while ${name} was on its way`);
      release[name]();
    }
    const [x, y] = await session.point(...kTitleMenu.start);
    await session.page.mouse.move(x, y);
    await session.waitForGolden('tests/title/golden/title_rest.png');
  } finally {
    for (const name of held) release[name]();
    await site.close();
  }
});

// The tunes play as they arrive: the title comes, its music playing, while
// the rest of Title.ogg is still on its way; a game started while
// NormalPlay.ogg is arriving plays, its music falls silent where it has caught
// up with the download (no end, no jump back to its start) and goes on once
// the rest is in.
check('streaming', async (session) => {
  const tunes = { 'assets/bgm/Title.ogg': 400 * 1024, 'assets/bgm/NormalPlay.ogg': 160 * 1024 };
  const release = {};
  const part = {};
  for (const [name, bytes] of Object.entries(tunes)) {
    part[name] = { bytes, rest: new Promise((resolve) => { release[name] = resolve; }) };
  }
  const growing = (file) => session.page.evaluate((path) => window.Module.varnockAssets.growing(path), file);
  const site = await serve(options.site, { part });
  try {
    await session.open(site.url);
    await session.waitForLoaded();
    await waitForScreen(session, 'title');
    assert.equal(await growing('bgm/Title.ogg'), true, 'Title.ogg was whole before the title');
    // A key the title does not use starts the page's sound.
    await session.page.keyboard.press('Shift');
    const title = await soundOutput(session);
    assert.ok(title.rms > 0.005, `the title is silent while its tune arrives (RMS ${title.rms})`);
    release['assets/bgm/Title.ogg']();

    await session.click(...kTitleMenu.start);
    const board = await waitForBoard(session);
    assert.equal(await growing('bgm/NormalPlay.ogg'), true, 'NormalPlay.ogg was whole before the game');
    for (const [x, y] of cutFor(board, 'right')) await session.click(x, y);
    await session.key('z');
    const next = await waitForBoard(session, board);
    assert.notEqual(next, board, 'no new board after a right cut');
    assert.equal(await session.message(), null);

    // The tune's held part is a few seconds of it, well inside the game's
    // time, so the game is still on when the rest comes.
    let rms = 1;
    for (let tries = 0; tries < 40 && rms > 0; ++tries) rms = (await soundOutput(session)).rms;
    assert.equal(rms, 0, 'the game\'s tune never caught up with its download');
    assert.equal(await growing('bgm/NormalPlay.ogg'), true);
    release['assets/bgm/NormalPlay.ogg']();
    await session.page.evaluate(() => window.Module.varnockAssets.allIn);
    assert.equal(await growing('bgm/NormalPlay.ogg'), false, 'every file counted in while a tune still streamed');
    assert.ok(await readBoard(session), 'the game ended before its tune came');
    const on = await soundOutput(session);
    assert.ok(on.rms > 0.005, `the game's tune did not go on once in (RMS ${on.rms})`);
  } finally {
    for (const name of Object.keys(tunes)) release[name]();
    await site.close();
  }
});

// Each edition fetches the pictures it shows: the English one the twins in
// img/en/ instead of the pictures they stand for, the Japanese one no twin.
check('edition-assets', async (session) => {
  const twins = fs.readdirSync(path.join(options.site, 'assets/img/en'));
  for (const lang of ['C.UTF-8', 'en_GB.UTF-8']) {
    const site = await serve(options.site);
    try {
      await session.open(site.url, { hooks: { lang } });
      await session.waitForLoaded();
      await session.page.evaluate(() => window.Module.varnockAssets.allIn);
      // The page's own fetches, before the worker's copy starts.
      const asked = new Set(site.stats.requests);
      await session.frames(30);
      assert.equal(await session.message(), null, lang);
      for (const twin of twins) {
        const english = asked.has(`assets/img/en/${twin}`);
        const japanese = asked.has(`assets/img/${twin}`);
        assert.deepEqual([english, japanese], lang === 'C.UTF-8' ? [false, true] : [true, false], `${lang}: ${twin}`);
      }
    } finally {
      await session.close();
      await site.close();
    }
  }
});

check('table', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  // The golden table's scores, kept in the player's folder over a reload.
  const entries = [999999, 123456, 78901, 23456, 7890, 1234, 567, 89, 1, 0];
  await session.writePlayerFile('score.dat', scoreFile(entries));
  await session.reload();
  await session.waitForLoaded();
  assert.deepEqual(await session.readFile('/varnock/score.dat'), scoreFile(entries));
  await waitForScreen(session, 'title');
  await session.click(...kTitleMenu.table);
  await session.waitForGolden('tests/scores/golden/hiscore_table.png');
  await assertWorkersDecoded(session, 7);
  await session.click(600, 760);
  await waitForScreen(session, 'title');
});

// What the page's sound output carries, once a gesture has started it: the
// RMS level of its last 0.7 s.
async function soundOutput(session) {
  return session.page.evaluate(async () => {
    const audio = Module.varnockAudio;
    const until = performance.now() + 10000;
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    while (!(audio.node && audio.context.state === 'running') && performance.now() < until) await sleep(50);
    if (!audio.node) return { mode: audio.mode, rms: 0 };
    const analyser = audio.context.createAnalyser();
    analyser.fftSize = 32768;
    audio.node.connect(analyser);
    await sleep(1000);
    const data = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(data);
    audio.node.disconnect(analyser);
    let sum = 0;
    for (const value of data) sum += value * value;
    return { mode: audio.mode, rms: Math.sqrt(sum / data.length) };
  });
}

check('game', async (session, site) => {
  const start = scoreFile(new Array(10).fill(0));
  await session.open(site.url, { viewport: { ...kDesk, hasTouch: true } });
  await session.waitForLoaded();
  // A table of zeros, so the score enters it and the file is written.
  await session.writePlayerFile('score.dat', start);
  await session.reload({ record: kRecording });
  await session.waitForLoaded();
  await waitForScreen(session, 'title');

  await session.click(...kTitleMenu.start);
  // The click started the page's sound: the game's music reaches its output,
  // fed from the frame loop through the audio worklet.
  const sound = await soundOutput(session);
  assert.equal(sound.mode, 'worklet');
  assert.ok(sound.rms > 0.005, `the page's sound output is silent in a game (RMS ${sound.rms})`);
  const webFrames = [];
  const boards = [];
  let board = null;
  // A right cut with taps and the two buttons, then a wrong one with clicks
  // and Z. Each is confirmed after the bonus clock has run out (2 s from the
  // board's first frame), so a frame's difference cannot change the points.
  const rounds = [
    { kind: 'right', how: 'touch', confirm: 'button', undo: true },
    { kind: 'wrong', how: 'mouse', confirm: 'key' },
  ];
  for (const round of rounds) {
    board = await waitForBoard(session, board);
    const seen = await session.page.evaluate(() => performance.now());
    const points = cutFor(board, round.kind);
    for (const [x, y] of points) {
      if (round.how === 'touch') await session.tap(x, y);
      else await session.click(x, y);
    }
    if (round.undo) {
      // The last point taken back with ひとつ戻す and given again.
      await session.tapButton('ひとつ戻す');
      const [x, y] = points[points.length - 1];
      await session.tap(x, y);
    }
    await session.page.evaluate((since) => new Promise((resolve) => {
      const step = (now) => (now - since >= 2600 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }), seen);
    // A frame of the game with the cut drawn, for the desktop to match.
    await session.page.mouse.move(...(await session.point(1000, 750)));
    await session.frames(2);
    assert.equal(await readBoard(session), board, `no board after the ${round.kind} cut's points`);
    webFrames.push(await session.canvasDigest());
    boards.push(board);
    if (round.confirm === 'key') await session.key('z');
    else await session.tapButton('決定');
  }
  // Nothing more: the clock runs out, the table comes, a tap leaves it.
  await waitForScreen(session, 'table', 120);
  const tableDigest = await session.canvasDigest();
  await session.tap(600, 760);
  await waitForScreen(session, 'title');
  await session.tapButton('戻る');
  await session.waitFor('end of the game', () => window.__test.exited !== null, 30);
  assert.equal(await session.page.evaluate(() => window.__test.exited), 0);
  await session.waitFor('ending screen', () => !document.getElementById('ended').hidden, 10);

  const recording = await session.readFile(kRecording);
  const scores = await session.readFile('/varnock/score.dat');
  const recordingFile = path.join(options.shots, 'game-session.script');
  const startFile = path.join(scratch, 'start.dat');
  fs.writeFileSync(recordingFile, recording);
  fs.writeFileSync(startFile, start);
  assert.match(recording.toString('utf8'), / end\n$/, 'the recording has no end line');

  // The desktop plays the same recording to the same file.
  const replay = run(tool('tools/replay/varnock-replay'), [recordingFile, '--scores', startFile, '--digests']);
  fs.writeFileSync(path.join(options.shots, 'game-replay.trace'), replay.stdout);
  assert.equal(replay.status, 0, replay.stderr);
  const trace = replay.stdout.split('\n');
  assert.equal(trace[trace.length - 2], 'exit 0');
  const replayBoards = trace.filter((line) => line.startsWith('board ')).map((line) => line.slice(6));
  assert.deepEqual(replayBoards.slice(0, boards.length), boards, 'boards differ from the desktop\'s');
  const written = trace.map((line) => /^\d+ score\.dat ([0-9a-f]{80})$/.exec(line)).filter(Boolean);
  assert.equal(written.length, 1, 'the desktop did not write score.dat once');
  assert.equal(scores.toString('hex'), written[0][1], 'score.dat differs from the desktop\'s');
  // Both cuts were judged, the right one first, while the clock ran.
  const verdicts = trace.map((line) => / sound play (Correct|Error)\.mp3$/.exec(line)).filter(Boolean).map((m) => m[1]);
  assert.deepEqual(verdicts, ['Correct', 'Error'], 'the cuts the desktop judged');
  const score = scores.readInt32LE(0) ^ kScoreMask;
  assert.ok(score > 0, `the web game scored ${score}`);

  // Frames of the game and the table the desktop drew too, pixel for pixel.
  const desktopFrames = new Set(trace.map((line) => /^\d+ frame ([0-9a-f]{16})$/.exec(line)).filter(Boolean).map((m) => m[1]));
  const matched = webFrames.filter((frame) => desktopFrames.has(frame)).length;
  assert.ok(2 * matched >= webFrames.length && matched > 0,
    `only ${matched} of ${webFrames.length} game frames are frames of the desktop's replay`);
  assert.ok(desktopFrames.has(tableDigest), 'the table differs from the desktop\'s');

  // The score survives a reload.
  await session.saved();
  await session.reload();
  await session.waitForLoaded();
  assert.deepEqual(await session.readFile('/varnock/score.dat'), scores);
  console.log(`  score ${score}, ${boards.length} boards, ${matched}/${webFrames.length} game frames matched`);
});

check('volume', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  const ini = '/varnock/setting.ini';
  const cases = [
    // start: the file before (null: none); then what the player does.
    { name: 'first start, both typed', start: null, bgm: { type: '200' }, se: { type: '30' } },
    { name: 'keys on the effect slider only; a value beyond the range kept',
      start: '[Other]\r\nKey=1\r\n[Settings]\r\nBGMVolume=300\r\nSEVolume=50\r\n', bgm: null, se: { keys: ['Home', 'ArrowRight', 'ArrowRight'], shows: '2' } },
    { name: 'cancel leaves the file', start: '[Settings]\r\nBGMVolume=1\r\nSEVolume=2\r\n', bgm: { type: '99' }, se: null, cancel: true },
    { name: 'music slider to the end, texts as written kept', start: '; note\n[Settings]\nSEVolume= 077\nBGMVolume=10\n',
      bgm: { keys: ['End'], shows: '255' }, se: null },
  ];
  for (const c of cases) {
    const before = path.join(scratch, 'setting.ini');
    fs.rmSync(before, { force: true });
    await session.page.evaluate((file, text) => {
      if (text === null) {
        try { window.Module.FS.unlink(file); } catch (error) { /* none yet */ }
      } else {
        window.Module.FS.writeFile(file, text);
      }
    }, ini, c.start);
    if (c.start !== null) fs.writeFileSync(before, c.start);

    await session.page.click('#volume-open');
    await session.waitFor('volume panel', () => !document.getElementById('volume').hidden, 10);
    const values = {};
    for (const which of ['bgm', 'se']) {
      const action = c[which];
      if (!action) continue;
      if (action.type) {
        await session.page.focus(`#${which}-number`);
        await session.page.$eval(`#${which}-number`, (e) => e.select());
        await session.page.keyboard.type(action.type);
        await session.page.keyboard.press('Tab');
      } else {
        await session.page.focus(`#${which}-slider`);
        for (const key of action.keys) await session.page.keyboard.press(key);
      }
      values[which] = await session.page.$eval(`#${which}-number`, (e) => e.value);
      assert.equal(values[which], action.type || action.shows, `${c.name}: the ${which} box`);
      assert.equal(await session.page.$eval(`#${which}-slider`, (e) => e.value), values[which], `${c.name}: slider and box disagree`);
    }
    await session.page.click(c.cancel ? '#volume-cancel' : '#volume-ok');
    await session.waitFor('panel closed', () => document.getElementById('volume').hidden, 10);

    const web = await session.page.evaluate((file) => {
      try { return Array.from(window.Module.FS.readFile(file)); } catch (error) { return null; }
    }, ini);
    const args = [before, values.bgm || '-', values.se || '-'];
    if (!c.cancel) {
      const result = run(tool('tests/web/settings_writer'), args);
      assert.equal(result.status, 0, result.stderr);
    }
    const desktop = fs.existsSync(before) ? fs.readFileSync(before) : null;
    assert.deepEqual(web && Buffer.from(web).toString('latin1'), desktop && desktop.toString('latin1'), c.name);
  }
  // Escape in the panel closes it; the game goes on.
  await session.page.click('#volume-open');
  await session.page.keyboard.press('Escape');
  await session.waitFor('panel closed by Escape', () => document.getElementById('volume').hidden, 10);
  await session.frames(10);
  assert.equal(await session.page.evaluate(() => window.__test.exited), null, 'Escape in the panel ended the game');
  // Written to IndexedDB: the game reads it after a reload.
  await session.saved();
  await session.reload();
  await session.waitForLoaded();
  assert.equal(await session.page.evaluate(() => [0, 1].map((which) => window.Module._varnock_web_read_volumes(which)).join()), '255,77');
});

// The service worker's copy: the names of the caches and the files in the first.
async function workerCopy(session) {
  return session.page.evaluate(async () => {
    const names = (await caches.keys()).filter((name) => name.startsWith('varnock-'));
    const cache = await caches.open(names[0]);
    const keys = (await cache.keys()).map((request) => new URL(request.url).pathname.slice(1));
    const index = await (await cache.match('index.html')).text();
    const app = await (await cache.match('app.js')).text();
    return { names, keys: keys.sort(), index, app };
  });
}

function listedFiles(text) {
  const list = JSON.parse(text);
  const entries = Array.isArray(list) ? list : list.files;
  return Array.isArray(entries) ? entries.map((e) => (typeof e === 'string' ? e : e.path || e.name)) : Object.keys(entries);
}

check('offline', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  await session.waitFor('service worker', () => navigator.serviceWorker.controller !== null, 120);
  // Exactly the site's files, one version.
  const listText = fs.readFileSync(path.join(options.site, 'files.json'), 'utf8');
  const first = await workerCopy(session);
  assert.equal(first.names.length, 1, `caches: ${first.names}`);
  assert.deepEqual(first.keys, [...new Set([...listedFiles(listText), 'files.json'])].sort());

  // The network gone: the server closed and the browser offline.
  session.offline = true;
  await site.close();
  await session.page.setOfflineMode(true);
  await session.reload();
  await session.page.setOfflineMode(true);
  await session.waitForLoaded();
  await waitForScreen(session, 'title');
  // The game's files came from the copy's cache itself, not by a fetch of
  // the page's that the service worker answered.
  const fetched = await session.page.evaluate(() => performance.getEntriesByType('resource')
    .map((entry) => entry.name).filter((name) => /\/assets\//.test(name)));
  assert.deepEqual(fetched, []);
  await session.click(...kTitleMenu.start);
  await waitForBoard(session);

  // A new build on the same host: its copy replaces the old one whole.
  const port = new URL(site.url).port;
  const index = fs.readFileSync(path.join(options.site, 'index.html'), 'utf8') + '<!-- the next build -->\n';
  const list = JSON.parse(listText);
  if (list.version) list.version = `${list.version}-next`;
  if (list.files && list.files['index.html'] && typeof list.files['index.html'] === 'object') {
    list.files['index.html'].size = Buffer.byteLength(index);
    list.files['index.html'].sha256 = crypto.createHash('sha256').update(index).digest('hex');
  }
  const next = await serve(options.site, { port, overrides: { 'index.html': Buffer.from(index), 'files.json': Buffer.from(JSON.stringify(list)) } });
  try {
    session.offline = false;
    await session.page.setOfflineMode(false);
    await session.reload();
    await session.waitForLoaded();
    await session.waitFor('the next version\'s copy', async (old) => {
      const names = (await caches.keys()).filter((name) => name.startsWith('varnock-'));
      return names.length === 1 && names[0] !== old;
    }, 120, first.names[0]);
    const second = await workerCopy(session);
    assert.deepEqual(second.keys, first.keys);
    assert.ok(second.index.endsWith('<!-- the next build -->\n'), 'the new copy holds the old index.html');
  } finally {
    await next.close();
  }
});

check('tabs', async (session, site) => {
  // Tab A plays: volumes 200 and 30, and a table the game wrote.
  const a = session;
  await a.open(site.url);
  await a.waitForLoaded();
  const start = [10, 9, 8, 7, 6, 5, 4, 3, 2, 1];
  await a.writePlayerFile('score.dat', scoreFile(start));
  assert.deepEqual(await setVolumes(a, 200, 30), { closed: true, error: false, toast: kVolumesSaved });
  const withA = entered(start, 29);

  // Tab B, opened in front of A in the same browser, waits for the folder
  // and says so; the player takes it over just after A's game wrote its
  // table, which A stores before letting go.
  const b = new Session('tabs-b');
  await b.open(site.url, { context: a.context });
  try {
    await b.waitFor('word of the other tab', () => !document.getElementById('busy').hidden, 60);
    assert.match(await b.page.$eval('#busy-text', (e) => e.textContent), /ほかのタブで遊んでいる/);
    assert.equal(await b.page.evaluate(() => window.__test.loaded), 0, 'the second tab started a game');
    await b.shoot('waiting');
    await gameWrites(a, 'score.dat', scoreFile(withA));
    await b.page.click('#busy-play');
    await b.waitForLoaded();
    await a.waitFor('word of the hand-over', () => !document.getElementById('busy').hidden, 30);
    assert.match(await a.page.$eval('#busy-text', (e) => e.textContent), /記録を保存して終わりました/);
    await a.shoot('handed-over');

    // B plays on A's files, and enters 12.
    assert.deepEqual(tableOf(await b.readFile('/varnock/score.dat')), withA);
    assert.equal(await volumesOf(b), '200,30');
    const withB = entered(withA, 12);
    await gameWrites(b, 'score.dat', scoreFile(withB));
    await b.saved();

    // A, holding its old copies, stores nothing more.
    await a.page.evaluate(async (old) => {
      window.Module.FS.writeFile('/varnock/score.dat', new Uint8Array(old));
      window.Module.FS.unlink('/varnock/setting.ini');
      window.Module._varnock_web_sync();
      await window.Module.varnockFlush();
    }, Array.from(scoreFile(start)));
    const stored = await storedFolder(b);
    assert.equal(stored['/varnock-saved/score.dat'], scoreFile(withB).toString('hex'));
    assert.match(Buffer.from(stored['/varnock-saved/setting.ini'], 'hex').toString('latin1'), /BGMVolume=200\r\nSEVolume=30\r\n/);
    b.assertClean();
  } finally {
    await b.page.close();
  }

  // A tab opened later has both scores and the volumes.
  const c = new Session('tabs-c');
  await c.open(site.url, { context: a.context });
  const d = new Session('tabs-d');
  try {
    await c.waitForLoaded();
    assert.deepEqual(tableOf(await c.readFile('/varnock/score.dat')), [29, 12, 10, 9, 8, 7, 6, 5, 4, 3]);
    assert.equal(await volumesOf(c), '200,30');

    // A tab that never hears the request (frozen by the browser) has the
    // folder taken from it after a while, and stores nothing after.
    await d.open(site.url, { context: a.context, hooks: { unheard: true } });
    await d.waitFor('word of the other tab', () => !document.getElementById('busy').hidden, 60);
    await d.page.click('#busy-play');
    await d.waitForLoaded();
    await c.waitFor('word of the hand-over', () => !document.getElementById('busy').hidden, 30);
    const before = await storedFolder(d);
    await gameWrites(c, 'score.dat', scoreFile(start));
    await c.page.evaluate(() => window.Module.varnockFlush());
    assert.deepEqual(await storedFolder(d), before);
    assert.deepEqual(tableOf(await d.readFile('/varnock/score.dat')), [29, 12, 10, 9, 8, 7, 6, 5, 4, 3]);
    c.assertClean();
    d.assertClean();
  } finally {
    await c.page.close();
    if (d.page) await d.page.close();
  }
});

check('store', async (session, site) => {
  // The browser's storage refusing writes, unable to open, or missing: the
  // game plays on a folder in memory and the page says, once, why nothing
  // is kept; the volume panel does not say it saved.
  const cases = [
    { store: 'quota', says: /保存できませんでした/, why: /保存領域がいっぱい/ },
    { store: 'throws', says: /保存できないため/, why: /保存が止められています/ },
    { store: 'newer', says: /保存できないため/, why: /新しい版/ },
    { store: 'absent', says: /保存できないため/, why: /IndexedDB/ },
  ];
  for (const c of cases) {
    await session.open(site.url, { hooks: { store: c.store } });
    await session.waitForLoaded();
    await waitForScreen(session, 'title');
    await session.waitFor('the notice', () => !document.getElementById('notice').hidden, 20);
    const said = await noticeOf(session);
    assert.match(said, c.says, c.store);
    assert.match(said, c.why, c.store);
    await session.shoot(`notice-${c.store}`);
    assert.deepEqual(await setVolumes(session, 100, 20), { closed: false, error: true, toast: null }, c.store);
    await session.shoot(`panel-${c.store}`);
    assert.equal(await volumesOf(session), '100,20', `${c.store}: the folder in memory`);
    assert.equal(await noticeOf(session), said, `${c.store}: said again`);
    await session.page.keyboard.press('Escape');
    await session.page.click('#notice-close');
    assert.equal(await session.page.evaluate(() => document.activeElement.id), 'screen');
    session.assertClean();
    await session.close();
  }
});

check('unreadable', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  await session.saved();
  const delivered = await session.readFile('/varnock/score.dat');
  const table = scoreFile([90, 80, 70, 60, 50, 40, 30, 20, 10, 5]);
  const ini = Buffer.from('[Settings]\r\nBGMVolume=7\r\nSEVolume=8\r\n');
  // A stored record of each shape: read when its bytes can be had, kept
  // aside under another name otherwise, never written over.
  const cases = [
    { file: 'score.dat', shape: 'no mode', bytes: table, read: true },
    { file: 'score.dat', shape: 'array buffer', bytes: table, read: true },
    { file: 'setting.ini', shape: 'array buffer', bytes: ini, read: true },
    { file: 'setting.ini', shape: 'text', bytes: ini, read: false },
    { file: 'score.dat', shape: 'no contents', bytes: table, read: false },
  ];
  for (const c of cases) {
    const name = `${c.file} with ${c.shape}`;
    await storeRecord(session, c.file, c.shape, c.bytes);
    await session.reload();
    await session.waitForLoaded();
    await session.saved();
    const stored = await storedFolder(session);
    const aside = Object.keys(stored).filter((key) => key.startsWith(`/varnock-saved/${c.file}.unreadable-`));
    if (c.read) {
      assert.deepEqual(await session.readFile(`/varnock/${c.file}`), c.bytes, name);
      assert.equal(await noticeOf(session), null, name);
      assert.deepEqual(aside, [], name);
    } else {
      assert.equal(aside.length, 1, `${name}: kept aside as ${Object.keys(stored)}`);
      assert.equal(stored[aside[0]], c.shape === 'text' ? 'string' : 'undefined', name);
      assert.match(await noticeOf(session), new RegExp(`${c.file} を読み込めなかった`), name);
      await session.shoot(`aside-${c.file}`);
      if (c.file === 'score.dat') assert.deepEqual(await session.readFile('/varnock/score.dat'), delivered, name);
      else assert.equal(await volumesOf(session), '10,50', name);
    }
    // The next save stores the game's bytes under the file's own name.
    await gameWrites(session, c.file, c.file === 'score.dat' ? scoreFile(entered(tableOf(table), 55)) : ini);
    await session.saved();
    const after = await storedFolder(session);
    assert.equal(after[`/varnock-saved/${c.file}`], (c.file === 'score.dat' ? scoreFile(entered(tableOf(table), 55)) : ini).toString('hex'), name);
    for (const key of aside) assert.equal(after[key], stored[key], `${name}: the record kept aside changed`);
  }

  // 記録を消去: cancelled, nothing goes; confirmed, the page starts again on
  // the delivered files alone.
  const before = await storedFolder(session);
  await session.page.click('#reset-open');
  await session.waitFor('the reset dialog', () => !document.getElementById('reset').hidden, 10);
  await session.shoot('reset');
  await session.page.keyboard.press('Escape');
  await session.waitFor('the dialog closed', () => document.getElementById('reset').hidden, 10);
  assert.deepEqual(await storedFolder(session), before);
  await session.page.click('#reset-open');
  await Promise.all([session.page.waitForNavigation({ waitUntil: 'load' }), session.page.click('#reset-ok')]);
  await session.waitForLoaded();
  await session.saved();
  assert.deepEqual(await storedFolder(session), { '/varnock-saved/score.dat': delivered.toString('hex') });
  assert.equal(await volumesOf(session), '10,50');
});

check('deploy', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  await session.waitFor('service worker', () => navigator.serviceWorker.controller !== null, 120);
  const first = await workerCopy(session);
  const oldApp = fs.readFileSync(path.join(options.site, 'app.js'));
  const newApp = Buffer.concat([oldApp, Buffer.from('// the next build\n')]);
  const list = JSON.parse(fs.readFileSync(path.join(options.site, 'files.json'), 'utf8'));
  list.version = `${list.version}-next`;
  list.files['app.js'] = { sha256: crypto.createHash('sha256').update(newApp).digest('hex'), size: newApp.length };
  const nextList = Buffer.from(JSON.stringify(list));
  const port = new URL(site.url).port;
  await site.close();
  const stages = [
    // The next version's list while the server still has the old app.js:
    // asked twice, then nothing of that version is kept.
    { overrides: { 'files.json': nextList }, worker: 'redundant', appRequests: 2, app: oldApp },
    // The deploy complete: the next version's copy, whole.
    { overrides: { 'files.json': nextList, 'app.js': newApp }, worker: 'activated', app: newApp },
  ];
  for (const stage of stages) {
    const server = await serve(options.site, { port, overrides: stage.overrides });
    try {
      await session.reload({ watchWorker: true });
      await session.waitForLoaded();
      await session.waitFor('the next worker\'s end', () => window.__test.worker.some((state) => state === 'redundant' || state === 'activated'), 120);
      const states = await session.page.evaluate(() => window.__test.worker);
      assert.ok(states.includes(stage.worker), `the next worker went ${states}`);
      const copy = await workerCopy(session);
      assert.equal(copy.names.length, 1, `caches: ${copy.names}`);
      assert.equal(copy.names[0] === first.names[0], stage.worker === 'redundant', `caches: ${copy.names}`);
      assert.deepEqual(copy.keys, first.keys);
      assert.equal(copy.app, stage.app.toString('utf8'));
      if (stage.appRequests) assert.equal(server.stats.requests.filter((name) => name === 'app.js').length, stage.appRequests);
    } finally {
      await server.close();
    }
  }
});

check('hidden', async (session, site) => {
  await session.open(site.url, { hooks: { record: kRecording } });
  await session.waitForLoaded();
  await waitForScreen(session, 'title');
  // The click starts the page's sound and a game, whose clock runs.
  await session.click(...kTitleMenu.start);
  await waitForBoard(session);
  const running = () => window.Module.varnockAudio.context && window.Module.varnockAudio.context.state === 'running';
  await session.waitFor('sound', running, 20);
  // The game's tick at its last input, from its recording.
  const moved = async (x) => {
    await session.page.mouse.move(...(await session.point(x, 750)));
    await session.frames(2);
    const lines = (await session.readFile(kRecording)).toString('utf8').trim().split('\n');
    return { tick: Number(lines[lines.length - 1].split(' ')[0]), at: Date.now() };
  };
  const measure = () => session.page.evaluate(() => ({ presents: window.Module.varnockWeb.presents,
    sound: window.Module.varnockAudio.context.currentTime, state: window.Module.varnockAudio.context.state,
    hidden: document.hidden }));
  const before = await moved(1000);
  // Another tab in front for 10 s.
  const other = await session.context.newPage();
  const hidden = await measure();
  await new Promise((resolve) => setTimeout(resolve, 10000));
  const away = await measure();
  await session.page.bringToFront();
  await other.close();
  await session.waitFor('sound again', running, 20);
  const after = await moved(1010);
  assert.equal(hidden.hidden, true);
  assert.equal(away.state, 'suspended');
  assert.ok(away.sound - hidden.sound < 0.5, `the sound went on ${away.sound - hidden.sound} s`);
  assert.ok(away.presents - hidden.presents <= 1, `${away.presents - hidden.presents} frames while hidden`);
  assert.ok(after.tick - before.tick < after.at - before.at - 9000,
    `the game's clock ran ${after.tick - before.tick} ms of ${after.at - before.at}`);
  assert.ok(await readBoard(session), 'the game did not go on');
});

// A game has started: the marker shows where the keys left the pointer,
// and once the mouse moves it goes (and with it out of the way the board
// can be read).
// A phone, 915 x 412 CSS px: upright it shows the hint to turn it and the
// fullscreen button; the button asks for the whole screen and then for
// landscape, and sideways on the whole screen the picture takes the full
// height. Leaving gives the page back as it was. A desktop shows neither.
const kPhone = { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
const kPhoneSideways = { ...kPhone, width: 915, height: 412 };
check('phone', async (session, site) => {
  const layout = () => session.page.evaluate(() => {
    const shown = (id) => {
      const element = document.getElementById(id);
      const rect = element.getBoundingClientRect();
      return !element.hidden && getComputedStyle(element).display !== 'none' && rect.width > 0 ? element.textContent : null;
    };
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const hint = document.getElementById('turn').getBoundingClientRect();
    return { turn: shown('turn'), button: shown('fullscreen'), canvas: [canvas.left, canvas.top, canvas.width, canvas.height],
      hintAbove: hint.bottom <= canvas.top, room: [innerWidth, innerHeight], fullscreen: document.fullscreenElement !== null };
  });
  // A lattice point answers a press within 60 back-buffer pixels square.
  const hitSquare = (shown) => ((60 * shown.canvas[2]) / kWidth).toFixed(1);

  await session.open(site.url, { viewport: kPhone, hooks: { watchScreen: true } });
  await session.waitForLoaded();
  await waitForScreen(session, 'title');
  const upright = await layout();
  assert.match(upright.turn || '', /横向き/, 'no hint to turn the phone');
  assert.ok(upright.hintAbove, 'the hint covers the picture');
  assert.equal(upright.button, '全画面で遊ぶ');
  await session.shoot('portrait');

  await session.page.tap('#fullscreen');
  await session.waitFor('fullscreen', () => document.fullscreenElement !== null, 10);
  await session.waitFor('landscape lock', () => window.__test.screen.length >= 2, 10);
  assert.deepEqual(await session.page.evaluate(() => window.__test.screen),
    ['fullscreen HTML', 'lock landscape in fullscreen']);
  // The phone turns.
  await session.page.setViewport(kPhoneSideways);
  await session.frames(4);
  const sideways = await layout();
  assert.equal(sideways.turn, null, 'the hint stays on a phone held sideways');
  assert.equal(sideways.button, '全画面をやめる');
  assert.ok(Math.abs(sideways.canvas[3] - sideways.room[1]) <= 1 && sideways.canvas[1] >= -0.5,
    `the picture does not fill the screen's height: ${sideways.canvas}`);
  await session.shoot('landscape');
  console.log(`     hit square: ${hitSquare(upright)} CSS px upright, ${hitSquare(sideways)} sideways on the whole screen`);

  await session.page.tap('#fullscreen');
  await session.waitFor('fullscreen left', () => document.fullscreenElement === null, 10);
  assert.ok((await session.page.evaluate(() => window.__test.screen)).includes('unlock'));
  await session.page.setViewport(kPhone);
  await session.frames(4);
  assert.deepEqual(await layout(), upright, 'the page is not as it was before fullscreen');
  await session.page.close();

  // A fine pointer: neither the button nor the hint, even upright and narrow.
  await session.open(site.url, { viewport: { width: 412, height: 915, deviceScaleFactor: 1 } });
  await session.waitForLoaded();
  const desk = await layout();
  assert.deepEqual([desk.turn, desk.button], [null, null]);
});

async function showsBoard(session) {
  await session.frames(30);
  const marked = await session.pixels();
  await session.page.mouse.move(2, 2);
  await session.frames(4);
  const plain = await session.pixels();
  let changed = 0;
  for (let y = 652 - 32; y < 652 + 32; y++) {
    for (let x = 440 - 32; x < 440 + 32; x++) {
      const i = (y * 1200 + x) * 4;
      if (marked[i] !== plain[i] || marked[i + 1] !== plain[i + 1] || marked[i + 2] !== plain[i + 2]) changed++;
    }
  }
  assert(changed > 200, `the marker changed ${changed} pixels around the pointer`);
  await waitForBoard(session);
}

// Without a mouse: the arrow keys, then a standard gamepad (the page's
// Gamepad API, a pad of our own making) move the pointer to the title's
// first item (left as far as it goes, from wherever the pointer is) and
// press it.
check('pointer', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  await waitForScreen(session, 'title');
  for (let i = 0; i < 5; i++) await session.key('ArrowLeft');
  await session.key('Enter');
  await showsBoard(session);

  await session.reload();
  await session.waitForLoaded();
  await waitForScreen(session, 'title');
  const page = session.page;
  await page.evaluate(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    window.__pad = { index: 0, id: 'test pad', connected: true, mapping: 'standard', buttons, axes: [0, 0, 0, 0] };
    navigator.getGamepads = () => [window.__pad];
  });
  const press = async (button) => {
    await page.evaluate((b) => { window.__pad.buttons[b].pressed = true; }, button);
    await session.frames(3);
    await page.evaluate((b) => { window.__pad.buttons[b].pressed = false; }, button);
    await session.frames(3);
  };
  const kLeft = 14;
  const kA = 0;
  for (let i = 0; i < 5; i++) await press(kLeft);
  await press(kA);
  await showsBoard(session);
});

check('keys', async (session, site) => {
  await session.open(site.url);
  await session.waitForLoaded();
  await waitForScreen(session, 'title');
  const page = session.page;
  // The keys the game is given (each press's KeyboardEvent.code).
  await page.evaluate(() => {
    const web = window.Module.varnockWeb;
    const push = web.push;
    window.__keys = [];
    web.push = (event) => {
      if (event[0] === 1) window.__keys.push(event[7]);
      push(event);
    };
  });
  const steps = [
    // what is done, and where the keyboard is then
    { keys: ['Tab'], focus: 'volume-open' },
    { keys: ['Enter'], focus: 'bgm-slider' },
    { keys: ['Escape'], focus: 'screen' },
    { keys: ['Shift', 'Tab'], focus: 'language-en' },
    { keys: ['Escape'], focus: 'screen' },
    { keys: ['Tab', 'Tab', 'Tab', 'Tab', 'Tab'], focus: 'screen' },
    { keys: ['Tab'], focus: 'volume-open' },
    { click: true, focus: 'screen' },
  ];
  for (const step of steps) {
    if (step.click) {
      await session.click(600, 30);
    } else if (step.keys[0] === 'Shift') {
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
    } else {
      for (const key of step.keys) await page.keyboard.press(key);
    }
    await session.frames(2);
    assert.equal(await page.evaluate(() => document.activeElement.id), step.focus, JSON.stringify(step));
  }
  // The game's own keys still reach it; Tab and the page's Escapes did not.
  await session.key('z');
  const keys = await page.evaluate(() => window.__keys);
  assert.deepEqual(keys.filter((code) => !/^Shift/.test(code)), ['KeyZ'], `the game was given ${keys}`);
  assert.equal(await page.evaluate(() => window.__test.exited), null);
});

// The site with one asset damaged: its bytes after the first 3000 zeroed (the
// picture breaks off), or not there at all (the server answers 404), so the
// game finds no such file.
function damagedSite(file, damage) {
  const name = `assets/${file}`;
  if (damage === 'missing') return { [name]: null };
  const data = Buffer.from(fs.readFileSync(path.join(options.site, name)));
  assert.ok(data.length > 3000, `${name} is too small to break off`);
  data.fill(0, 3000);
  return { [name]: data };
}

// What the page says, in the words of every marked element and of the
// language switch, and those of them with Japanese in them (but the
// switch's 日本語).
async function pageWords(session) {
  return session.page.evaluate(() => {
    const words = [];
    for (const element of document.querySelectorAll('[data-l10n]')) {
      for (const what of element.dataset.l10n.split(/\s+/)) {
        words.push(what === 'text' ? element.textContent : element.getAttribute(what));
      }
    }
    const japanese = /[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]/;
    const buttons = Array.from(document.querySelectorAll('#language button'));
    return {
      lang: document.documentElement.lang,
      japanese: words.filter((text) => japanese.test(text)),
      manifest: document.querySelector('link[rel="manifest"]').getAttribute('href'),
      switch: buttons.map((button) => `${button.lang}:${button.textContent}:${button.getAttribute('aria-pressed')}`),
      count: words.length,
    };
  });
}
// Presses the switch's button for a language; the page starts again.
async function switchLanguage(session, code) {
  await Promise.all([session.page.waitForNavigation({ waitUntil: 'load' }),
    session.page.click(`#language button[lang="${code}"]`)]);
  await session.waitForLoaded();
}

check('english', async (session, site) => {
  const english = { languages: ['en-US', 'en'] };
  // The browser's first language decides, as the locale does on the desktop.
  await session.open(site.url, { hooks: english });
  const choices = [[[], 'ja'], [['ja'], 'ja'], [['ja-JP', 'en'], 'ja'], [['JA_jp'], 'ja'], [['en-GB', 'ja'], 'en'],
    [['fr-FR', 'ja'], 'en'], [['zh-Hant-TW'], 'en']];
  const chosen = await session.page.evaluate((lists) => lists.map((list) => window.varnockLocale.fromBrowser(list)),
    choices.map(([list]) => list));
  assert.deepEqual(chosen, choices.map(([, want]) => want));

  // The English title, pixel for pixel, and the page and manifest in English.
  await session.waitForLoaded();
  const [x, y] = await session.point(...kTitleMenu.start);
  await session.page.mouse.move(x, y);
  await session.waitForGolden('tests/title/golden/title_rest_en.png');
  const words = await pageWords(session);
  assert.deepEqual([words.lang, words.japanese, words.manifest, words.switch],
    ['en', [], 'manifest.en.webmanifest', ['ja:日本語:false', 'en:English:true']]);
  assert.ok(words.count > 30, `only ${words.count} texts marked`);
  const manifest = JSON.parse(fs.readFileSync(path.join(options.site, 'manifest.en.webmanifest'), 'utf8'));
  assert.equal(manifest.lang, 'en');
  assert.match(manifest.description, /^[\x20-\x7e]+$/);
  await session.page.click('#volume-open');
  await session.waitFor('the volume panel', () => !document.getElementById('volume').hidden, 10);
  await session.shoot('volume');
  await session.page.keyboard.press('Escape');

  // The switch: 日本語 starts the page again as the Japanese edition on the
  // same scores, and stays chosen over a reload in the English browser.
  const entries = [999999, 123456, 78901, 23456, 7890, 1234, 567, 89, 1, 0];
  await session.writePlayerFile('score.dat', scoreFile(entries));
  await switchLanguage(session, 'ja');
  for (let round = 0; round < 2; ++round) {
    const shown = await pageWords(session);
    assert.deepEqual([shown.lang, shown.manifest, shown.switch[0]], ['ja', 'manifest.webmanifest', 'ja:日本語:true']);
    assert.ok(shown.japanese.length > 20, 'the page is not in Japanese');
    await session.page.mouse.move(...(await session.point(...kTitleMenu.start)));
    await session.waitForGolden('tests/title/golden/title_rest.png');
    assert.deepEqual(await session.readFile('/varnock/score.dat'), scoreFile(entries));
    if (round === 0) {
      await session.reload(english);
      await session.waitForLoaded();
    }
  }
  // And English again: the same table, in English.
  await switchLanguage(session, 'en');
  await session.page.mouse.move(...(await session.point(...kTitleMenu.start)));
  await session.waitForGolden('tests/title/golden/title_rest_en.png');
  await session.click(...kTitleMenu.table);
  await session.waitForGolden('tests/scores/golden/hiscore_table_en.png');

  // 記録を消去 erases the records, not the choice of language.
  await session.page.click('#reset-open');
  await Promise.all([session.page.waitForNavigation({ waitUntil: 'load' }), session.page.click('#reset-ok')]);
  await session.waitForLoaded();
  assert.equal((await pageWords(session)).lang, 'en');
  await session.page.close();

  // A phone in English: the touch buttons' words; a browser without
  // WebAssembly told so in English.
  await session.open(site.url, { hooks: english, viewport: { width: 844, height: 390, deviceScaleFactor: 2, hasTouch: true, isMobile: true } });
  await session.waitForLoaded();
  await session.tap(600, 30);
  await session.tapButton('Undo');
  await session.shoot('phone');
  await session.page.close();
  await session.open(site.url, { hooks: { ...english, noWasm: true } });
  await session.waitFor('message without WebAssembly', () => !document.getElementById('problem').hidden, 20);
  assert.match(await session.page.$eval('#problem-text', (e) => e.textContent), /does not support WebAssembly/);
  assert.equal(await session.page.$eval('#problem-caption', (e) => e.textContent), 'Cannot play');
});

check('bad-asset', async (session) => {
  // As on the desktop: the loader's message, then the start-up step's, then the end.
  const cases = [
    { file: 'img/Back.png', damage: 'broken off', first: '画像の読み込みに失敗しました', second: 'ゲームの初期化に失敗しました' },
    { file: 'se/Correct.mp3', damage: 'missing', first: 'SEの読み込みに失敗しました', second: 'ゲームの初期化に失敗しました' },
    // A tune is judged on its first bytes, as they stream in.
    { file: 'bgm/Title.ogg', damage: 'broken off', first: 'BGMの読み込みに失敗しました', second: 'タイトルの初期化に失敗しました' },
  ];
  for (const c of cases) {
    const site = await serve(options.site, { overrides: damagedSite(c.file, c.damage) });
    // The game's own error lines, and the browser's note of the file it could not have.
    session.allowed = [/^エラー: /, /status of 404/];
    await session.open(site.url);
    for (const want of [c.first, c.second]) {
      await session.waitFor(`message "${want}"`, () => !document.getElementById('message').hidden, 120);
      assert.deepEqual(await session.message(), { caption: 'エラー', text: want }, c.file);
      await session.shoot(`${c.damage.replace(' ', '-')}-${path.basename(c.file)}`);
      await session.page.click('#message-ok');
      await session.waitFor('box answered', (text) => document.getElementById('message').hidden ||
        document.getElementById('message-text').textContent !== text, 30, want);
    }
    await session.waitFor('end of the game', () => window.__test.exited !== null, 30);
    assert.equal(await session.page.evaluate(() => window.__test.exited), 0);
    assert.equal(await session.page.evaluate(() => document.getElementById('ended').hidden), false);
    assert.equal(await session.message(), null, 'a third box');
    // A damaged picture is refused by the workers too, and left to the game.
    if (c.file.endsWith('.png')) assert.ok((await pictureCounts(session)).refused >= 1, 'the workers refused it');
    await session.close();
    await site.close();
  }
});

// ---- Run ----

(async () => {
  await startBrowser();
  const failures = [];
  try {
    for (const { name, fn } of checks) {
      if (options.only && !options.only.test(name)) continue;
      const session = new Session(name);
      const site = await serve(options.site);
      session.url = site.url;
      const started = Date.now();
      try {
        await fn(session, site);
        session.assertClean();
        console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        failures.push(name);
        console.log(`FAIL ${name}: ${error.stack || error}`);
        // What the game recorded so far, when it records.
        const recording = await session.readFile(kRecording).catch(() => null);
        if (recording) fs.writeFileSync(path.join(options.shots, `${name}-failed.script`), recording);
        if (session.problems.length) console.log(`     ${session.problems.join('\n     ')}`);
      } finally {
        await session.close().catch(() => {});
        await site.close().catch(() => {});
      }
    }
  } finally {
    await browser.close();
  }
  console.log(failures.length ? `web tests failed: ${failures.join(', ')}; pictures in ${options.shots}` : 'web tests passed');
  process.exit(failures.length ? 1 : 0);
})();
