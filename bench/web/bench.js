// Figures of the web build in headless Chromium (run by tools/web-bench.sh,
// which measures the native game beside it): the page's main-thread share of
// a core at the title menu and in a game, the first title frame after a load
// with an empty cache and from the service worker's cache, what a first
// visit transfers gzipped, and the page's peak memory. Benchmarks, not tests:
// nothing here passes or fails.
//
//   node bench.js --site DIR [--window SECONDS] [--only start|phone] [--rounds N] [--trace 1]
//
// --only start: the three starts alone (empty cache, the worker's copy, its
// next visit), without the shares of a core and memory. --rounds N: so many
// browsers in turn, each with a new profile; each round's breakdown, then the
// medians. --trace 1: each start is traced, and the page thread's time in
// compiling and running the module's code up to the title frame is printed.
// --only phone: a phone held sideways, its CPU 4x slower, on "slow 4G", on
// "fast 4G" and unshaped: each a first visit, the bytes it took before the
// title, and a next visit from the worker's copy (runPhone below).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const png = require('../../tests/web/png');
const { serve } = require('../../tests/web/server');
const { clickStart } = require('./start_game');

const args = { site: null, window: '10', only: '', rounds: '1', trace: '0' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.site) {
  console.error('usage: node bench.js --site DIR [--window SECONDS] [--only start] [--rounds N] [--trace 1]');
  process.exit(2);
}
const site = path.resolve(args.site);
const windowMs = Number(args.window) * 1000;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'varnock-web-bench-'));

// The title's background colour at its top-left corner, which nothing covers:
// the first title frame is the first canvas showing it.
const titleBack = png.decode(fs.readFileSync(path.join(__dirname, '../../assets/img/Title_Back.png'))).rgba;

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
      // For diagnosis only (e.g. V8's flags): what a player's browser does is measured without.
      ...(process.env.VARNOCK_BENCH_BROWSER_ARGS || '').split(' ').filter(Boolean)],
    userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')),
  });
}

// The trace's categories for where the page thread's time goes while the
// module starts: compiling the code (at once and lazily, at a function's
// first call), and the tasks that run it.
const kTraceCategories = ['devtools.timeline', 'v8', 'v8.wasm', 'disabled-by-default-v8.compile',
  'disabled-by-default-devtools.timeline', 'blink.user_timing'];

// The renderers' main threads' time by trace event name (complete events, a
// name's own nested calls counted once), largest first.
function traceSummary(buffer) {
  const events = JSON.parse(Buffer.from(buffer).toString()).traceEvents || [];
  // The page's own renderer: the one that put the module's marks.
  const pages = new Set(events.filter((e) => String(e.name).startsWith('varnock:')).map((e) => e.pid));
  const mains = new Set();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name' && e.args && e.args.name === 'CrRendererMain' && pages.has(e.pid)) {
      mains.add(`${e.pid}:${e.tid}`);
    }
  }
  const title = events.find((e) => e.name === 'bench:title-frame' && pages.has(e.pid));
  const endTs = title ? title.ts : Infinity;
  const totals = new Map();
  const open = new Map();   // thread:name -> [depth, start]
  const add = (name, us) => totals.set(name, (totals.get(name) || 0) + us);
  const sorted = events.filter((e) => mains.has(`${e.pid}:${e.tid}`) && (e.ph === 'X' || e.ph === 'B' || e.ph === 'E') && e.ts < endTs)
    .sort((a, b) => a.ts - b.ts);
  const spans = [];
  for (const e of sorted) {
    const key = `${e.pid}:${e.tid}:${e.name}`;
    if (e.ph === 'X') {
      spans.push({ key, name: e.name, from: e.ts, to: e.ts + (e.dur || 0), cpu: e.tdur });
    } else if (e.ph === 'B') {
      const o = open.get(key) || [];
      o.push(e.ts);
      open.set(key, o);
    } else {
      const o = open.get(key);
      if (o && o.length) spans.push({ key, name: e.name, from: o.pop(), to: e.ts });
    }
  }
  spans.sort((a, b) => a.from - b.from);
  // The thread's own CPU time too (a trace's thread clock), which other
  // processes on a busy machine do not stretch as they stretch the wall clock.
  const cpuTotals = new Map();
  const reach = new Map();   // key -> end of the span last counted
  for (const span of spans) {
    const end = reach.get(span.key) || -Infinity;
    if (span.to <= end) continue;
    add(span.name, (span.to - Math.max(span.from, end)) / 1000);
    if (span.cpu !== undefined && span.from >= end) cpuTotals.set(span.name, (cpuTotals.get(span.name) || 0) + span.cpu / 1000);
    reach.set(span.key, span.to);
  }
  const counts = new Map();
  for (const span of spans) counts.set(span.name, (counts.get(span.name) || 0) + 1);
  const entries = Array.from(totals, ([name, ms]) => ({ name, ms, cpu: cpuTotals.get(name), count: counts.get(name) }))
    .sort((a, b) => b.ms - a.ms);
  // Whether the browser's compiled-code cache of the module was read or written.
  const cache = new Map();
  for (const e of events) {
    if (pages.has(e.pid) && /v8\.wasm/.test(e.cat || '') && /cache/i.test(e.name) && e.ts < endTs) {
      cache.set(e.name, (cache.get(e.name) || 0) + 1);
    }
  }
  entries.cache = Array.from(cache, ([name, count]) => `${name} (${count})`).join(', ') || 'none';
  return entries;
}

async function firstTitleFrame(page, url) {
  if (args.trace === '1') await page.tracing.start({ categories: kTraceCategories });
  let result;
  try {
    result = await untracedFirstTitleFrame(page, url);
  } finally {
    if (args.trace === '1') {
      const buffer = await page.tracing.stop();
      if (process.env.VARNOCK_TRACE_DIR) {
        fs.writeFileSync(path.join(process.env.VARNOCK_TRACE_DIR, `trace-${Date.now()}.json`), Buffer.from(buffer));
      }
      if (result) result.trace = traceSummary(buffer);
    }
  }
  return result;
}

async function untracedFirstTitleFrame(page, url) {
  await watchTitle(page);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.__titleAt !== null, { timeout: 120000, polling: 50 });
  return startSteps(page);
}

// Marks the first canvas showing the title (window.__titleAt).
async function watchTitle(page) {
  await page.evaluateOnNewDocument((r, g, b) => {
    window.__titleAt = null;
    const watch = () => {
      const canvas = document.getElementById('screen');
      if (canvas) {
        const p = canvas.getContext('2d').getImageData(0, 0, 1, 1).data;
        if (p[0] === r && p[1] === g && p[2] === b) {
          window.__titleAt = performance.now();
          const assets = window.Module && window.Module.varnockAssets;
          window.__tunesAtTitle = assets && assets.received ? assets.received() : {};
          performance.mark('bench:title-frame');
          return;
        }
      }
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  }, titleBack[0], titleBack[1], titleBack[2]);
}

async function startSteps(page) {
  return page.evaluate(() => {
    const steps = [];
    const at = (name, time, extra) => steps.push({ name, time, extra: extra || '' });
    const nav = performance.getEntriesByType('navigation')[0];
    if (nav) at('page received', nav.responseEnd);
    for (const r of performance.getEntriesByType('resource')) {
      const file = r.name.replace(/^.*\//, '').replace(/\?.*$/, '');
      if (/^varnock(-decode)?\.(js|wasm|data)$|\.ogg$/.test(file)) {
        at(file + ' received', r.responseEnd, `asked at ${r.startTime.toFixed(0)}, ${(r.encodedBodySize / 1024).toFixed(0)} KiB`);
      }
    }
    for (const m of performance.getEntriesByType('mark')) {
      if (m.name.startsWith('varnock:')) at(m.name.slice(8), m.startTime);
    }
    for (const m of performance.getEntriesByType('measure')) {
      if (m.name !== 'varnock:loads') continue;
      const d = m.detail || {};
      at('loads from', m.startTime);
      at('loads to', m.startTime + m.duration, `${d.loads} files, ${d.busyMs.toFixed(0)} ms decoding (longest ${d.longestMs.toFixed(0)} ms), ` +
        `${d.frames} frames and ${d.sleeps} sleeps used, worst sleep overrun ${Math.max(0, d.sleepOverrunMs).toFixed(1)} ms`);
    }
    const pictures = window.Module && window.Module.varnockPictureWorkers;
    const c = pictures && pictures.counts;
    at('title frame', window.__titleAt, c ? `pictures: ${c.taken} of ${c.asked} loaded from the workers' pixels` : '');
    steps.sort((a, b) => a.time - b.time);
    return { title: window.__titleAt, steps };
  });
}

function breakdown(label, result) {
  console.log(`${label} (ms after navigation):`);
  for (const step of result.steps) {
    console.log(`  ${step.time.toFixed(0).padStart(6)}  ${step.name}${step.extra ? '  (' + step.extra + ')' : ''}`);
  }
  if (!result.trace) return;
  console.log(`${label}: the page thread's busiest trace events up to the title frame (ms, its CPU ms, count)`);
  for (const entry of result.trace.filter((e) => /wasm|compile|script|function|task|gc/i.test(e.name)).slice(0, 14)) {
    const cpu = entry.cpu === undefined ? '' : entry.cpu.toFixed(1);
    console.log(`  ${entry.ms.toFixed(1).padStart(8)} ${cpu.padStart(8)}  ${entry.name} (${entry.count})`);
  }
  console.log(`  compiled-code cache events: ${result.trace.cache}`);
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// CPU time of the renderer (all its threads) and of the page's main thread.
async function cpu(browserSession, pageSession) {
  const info = await browserSession.send('SystemInfo.getProcessInfo');
  const renderer = info.processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
  const gpu = info.processInfo.filter((p) => p.type === 'gpu').reduce((sum, p) => sum + p.cpuTime, 0);
  const metrics = (await pageSession.send('Performance.getMetrics')).metrics;
  const task = metrics.find((m) => m.name === 'TaskDuration').value;
  return { renderer, gpu, task, at: Date.now() };
}

async function share(browserSession, pageSession) {
  const before = await cpu(browserSession, pageSession);
  await new Promise((resolve) => setTimeout(resolve, windowMs));
  const after = await cpu(browserSession, pageSession);
  const seconds = (after.at - before.at) / 1000;
  const percent = (value) => (100 * value) / seconds;
  return {
    main: percent(after.task - before.task),
    renderer: percent(after.renderer - before.renderer),
    gpu: percent(after.gpu - before.gpu),
  };
}

async function peakMemory(browserSession) {
  const info = await browserSession.send('SystemInfo.getProcessInfo');
  let peak = 0;
  for (const p of info.processInfo.filter((q) => q.type === 'renderer')) {
    try {
      const status = fs.readFileSync(`/proc/${p.id}/status`, 'utf8');
      peak += Number(/VmHWM:\s+(\d+)/.exec(status)[1]) * 1024;
    } catch (error) {
      // A renderer that has gone.
    }
  }
  return peak;
}

// A phone held sideways (a large Android phone in Chromium's device list) and
// the two mobile networks of Chromium's presets; upload is not what a start
// waits for, so it gets half the download's rate.
const kPhone = { width: 915, height: 412, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true, isLandscape: true };
const kPhoneAgent = 'Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/120.0.0.0 Mobile Safari/537.36';
const kNetworks = [
  { name: 'slow 4G', latency: 150, bits: 1.6e6 },
  { name: 'fast 4G', latency: 60, bits: 9e6 },
  { name: 'unshaped', latency: 0, bits: 0 },
];
const kPhoneCpuSlowdown = 4;

async function shapeNetwork(session, network) {
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions', {
    offline: false,
    latency: network.latency,
    downloadThroughput: network.bits ? network.bits / 8 : -1,
    uploadThroughput: network.bits ? network.bits / 16 : -1,
  });
}

async function phonePage(context, network) {
  const page = await context.newPage();
  await page.setUserAgent(kPhoneAgent);
  await page.setViewport(kPhone);
  const session = await page.createCDPSession();
  await session.send('Emulation.setCPUThrottlingRate', { rate: kPhoneCpuSlowdown });
  // The page's own workers (its picture decoders) are slowed alike, where the
  // browser lets a worker's CPU be throttled; the result says how many were.
  page.__workers = { slowed: 0, not: 0 };
  page.__workerList = [];
  page.on('workercreated', (worker) => {
    page.__workerList.push(worker);
    worker.client.send('Emulation.setCPUThrottlingRate', { rate: kPhoneCpuSlowdown })
      .then(() => { page.__workers.slowed += 1; }, () => { page.__workers.not += 1; });
  });
  await shapeNetwork(session, network);
  // The page thread's busy time, which a busy machine stretches less than
  // the wall clock: what a change of the page's own work shows in.
  await session.send('Performance.enable');
  page.__session = session;
  return page;
}

async function pageThreadBusy(page) {
  const metrics = (await page.__session.send('Performance.getMetrics')).metrics;
  return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
}

// What the page took from the network up to its title frame: every response
// finished by then (the document's too, and those its workers fetched: their
// decoder), as the browser counted it on the wire, and what the tunes still
// streaming had brought (their bodies, not packed).
async function bytesBeforeTitle(page) {
  const title = await page.evaluate(() => performance.timeOrigin + window.__titleAt);
  let workerCode = 0;
  for (const worker of page.__workerList || []) {
    try {
      const seen = await worker.evaluate(() => ({
        origin: performance.timeOrigin,
        entries: performance.getEntriesByType('resource').map((e) => ({ end: e.responseEnd, size: e.transferSize || 0 })),
      }));
      for (const e of seen.entries) if (seen.origin + e.end <= title) workerCode += e.size;
    } catch (error) {
      // A worker gone: what it fetched is not known.
    }
  }
  const taken = await page.evaluate(() => {
    const entries = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
    let bytes = 0;
    const kinds = { code: 0, pictures: 0, music: 0, other: 0 };
    const streaming = Object.assign({}, window.__tunesAtTitle || {});
    for (const e of entries) {
      if (e.responseEnd > window.__titleAt) continue;
      for (const tune of Object.keys(streaming)) if (e.name.endsWith(`/assets/${tune}`)) delete streaming[tune];
      const size = e.transferSize || 0;
      bytes += size;
      const kind = /\.(js|wasm|html|css)(\?|$)/.test(e.name) || e.entryType === 'navigation' ? 'code' :
        /\.png(\?|$)/.test(e.name) ? 'pictures' : /\.ogg(\?|$)/.test(e.name) ? 'music' : 'other';
      kinds[kind] += size;
    }
    for (const got of Object.values(streaming)) {
      bytes += got;
      kinds.music += got;
    }
    return { bytes, kinds };
  });
  taken.bytes += workerCode;
  taken.kinds.code += workerCode;
  return taken;
}

// Each network in a browser context of its own (its own caches and worker):
// a first visit, then, once the worker has its copy and controls the site,
// the next visit. The worker's own downloads are shaped as the page's are.
async function runPhone(server) {
  const browser = await launch();
  browser.on('targetcreated', async (target) => {
    if (target.type() !== 'service_worker') return;
    const network = target.browserContext().__network;
    if (!network) return;
    try {
      await shapeNetwork(await target.createCDPSession(), network);
    } catch (error) {
      // A worker gone before it could be shaped.
    }
  });
  const results = [];
  const wanted = args.networks ? args.networks.split(',') : null;
  for (const network of kNetworks.filter((n) => !wanted || wanted.includes(n.name.replace(' ', '_')))) {
    const context = await browser.createBrowserContext();
    context.__network = network;
    let page = await phonePage(context, network);
    const first = await firstTitleFrame(page, server.url);
    first.busy = await pageThreadBusy(page);
    first.workers = page.__workers;
    const bytes = await bytesBeforeTitle(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 240000, polling: 200 });
    await page.close();
    page = await phonePage(context, network);
    const next = await firstTitleFrame(page, server.url);
    next.busy = await pageThreadBusy(page);
    next.workers = page.__workers;
    await page.close();
    await context.close();
    results.push({ network, first, next, bytes });
  }
  await browser.close();
  const mib = (b) => `${(b / 1048576).toFixed(2)} MiB`;
  const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(`phone: ${kPhone.width} x ${kPhone.height} at DPR ${kPhone.deviceScaleFactor}, touch, mobile UA, CPU ${kPhoneCpuSlowdown}x slower`);
  for (const r of results) {
    const k = r.bytes.kinds;
    console.log(`phone.${r.network.name.replace(' ', '_').padEnd(9)} first visit ${s(r.first.title).padStart(8)}   next visit ${s(r.next.title).padStart(7)}` +
      `   before the title ${mib(r.bytes.bytes)} (code ${mib(k.code)}, pictures ${mib(k.pictures)}, music ${mib(k.music)}, other ${mib(k.other)})` +
      `   workers slowed ${r.first.workers.slowed}+${r.next.workers.slowed}, not ${r.first.workers.not}+${r.next.workers.not}` +
      `   page thread busy ${s(r.first.busy)} + ${s(r.next.busy)}`);
  }
  for (const r of results) {
    breakdown(`phone.${r.network.name.replace(' ', '_')}.first_visit`, r.first);
    breakdown(`phone.${r.network.name.replace(' ', '_')}.next_visit`, r.next);
  }
}

(async () => {
  const server = await serve(site, { gzip: true });
  const list = JSON.parse(fs.readFileSync(path.join(site, 'files.json'), 'utf8'));
  const entries = Array.isArray(list) ? list : list.files;
  const files = Array.isArray(entries) ? entries.map((e) => (typeof e === 'string' ? e : e.path || e.name)) : Object.keys(entries);
  server.warm(files.concat(['files.json']));
  if (args.only === 'phone') {
    await runPhone(server);
    await server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
    return;
  }
  const startOnly = args.only === 'start';
  const rounds = [];
  let shares = null;
  for (let round = 0; round < Math.max(1, Number(args.rounds) || 1); ++round) {
    const browser = await launch();
    const browserSession = await browser.target().createCDPSession();
    const context = await browser.createBrowserContext();
    let page = await context.newPage();
    await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
    const pageSession = await page.createCDPSession();
    await pageSession.send('Performance.enable');

    // First visit: nothing cached.
    const bytesBefore = server.stats.bytes;
    const empty = await firstTitleFrame(page, server.url);
    // What crossed the network up to the first title frame.
    const firstVisit = server.stats.bytes - bytesBefore;

    if (!startOnly && !shares) {
      // The title menu, then a game.
      await new Promise((resolve) => setTimeout(resolve, 3000));
      const title = await share(browserSession, pageSession);
      await clickStart(page);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      const game = await share(browserSession, pageSession);
      const memory = await peakMemory(browserSession);
      const heap = (await pageSession.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapTotalSize').value;
      const wasm = await page.evaluate(() => (window.Module && window.Module.HEAP8 ? window.Module.HEAP8.length : 0));
      shares = { title, game, memory, heap, wasm };
    }

    // The service worker's copy, then a visit from it.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 60000 }).catch(() => {});
    await page.close();
    page = await context.newPage();
    await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
    const before = server.stats.bytes;
    const cached = await firstTitleFrame(page, server.url);
    const fromWorker = server.stats.bytes - before;
    // Once more: the browser keeps the compiled code of a module it has
    // compiled from the worker's copy, for the visits after that one.
    await page.close();
    page = await context.newPage();
    await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
    const again = await firstTitleFrame(page, server.url);
    await browser.close();
    rounds.push({ empty, cached, again, firstVisit, fromWorker });
  }

  // Sizes gzipped, by kind, as a first visit transfers them.
  const code = { bytes: 0 };
  const assets = { bytes: 0 };
  for (const file of files) {
    const body = fs.readFileSync(path.join(site, file));
    const packed = /\.(png|ogg|mp3)$/.test(file) ? body.length : zlib.gzipSync(body, { level: 9 }).length;
    (/^(assets\/)?(img|se|bgm)\/|\.data$|\.dat$/.test(file) ? assets : code).bytes += packed;
  }

  const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
  const pct = (value) => `${value.toFixed(1)} %`;
  const ms = (pick) => {
    const values = rounds.map(pick);
    const each = values.length > 1 ? ` (rounds: ${values.map((v) => v.toFixed(0)).join(', ')})` : '';
    return `${median(values).toFixed(0)} ms${each}`;
  };
  if (shares) {
    const { title, game, memory, heap, wasm } = shares;
    console.log(`web.title_main_thread        ${pct(title.main)} of one core (renderer all threads ${pct(title.renderer)}, gpu process ${pct(title.gpu)})`);
    console.log(`web.game_main_thread         ${pct(game.main)} of one core (renderer all threads ${pct(game.renderer)}, gpu process ${pct(game.gpu)})`);
  }
  console.log(`web.first_title_empty_cache  ${ms((r) => r.empty.title)} after navigation`);
  console.log(`web.first_title_from_worker  ${ms((r) => r.cached.title)} after navigation (${kib(rounds[0].fromWorker)} from the network)`);
  console.log(`web.first_title_next_visit   ${ms((r) => r.again.title)} after navigation`);
  console.log(`web.first_visit_transferred  ${kib(rounds[0].firstVisit)} gzipped on the wire`);
  console.log(`web.site_gzipped             code ${kib(code.bytes)}, assets ${kib(assets.bytes)}`);
  if (shares) {
    const { memory, heap, wasm } = shares;
    console.log(`web.peak_renderer_memory     ${(memory / 1048576).toFixed(1)} MiB resident (VmHWM; wasm memory ${(wasm / 1048576).toFixed(1)} MiB, JS heap ${(heap / 1048576).toFixed(1)} MiB)`);
  }
  rounds.forEach((r, i) => {
    const label = rounds.length > 1 ? `.round${i + 1}` : '';
    breakdown(`web.start_empty_cache${label}`, r.empty);
    breakdown(`web.start_from_worker${label}`, r.cached);
    breakdown(`web.start_from_worker_again${label}`, r.again);
  });
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
