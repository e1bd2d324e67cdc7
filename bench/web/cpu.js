// Where the page's main thread spends its time, beside the page's floors: an
// empty page running a bare requestAnimationFrame loop, one waking on a timer
// 60 times a second (the game at rest waits so), and one putting a
// whole 1200 x 800 frame with putImageData at every animation frame (the
// web's counterparts of the desktop's bare SDL loops). Every figure is the
// share of one core over the window, from Chromium's own counters
// (Performance.getMetrics: all main-thread tasks, script, style, layout) and
// the renderer process's CPU time (all its threads). Run by
// tools/web-bench.sh. Benchmarks, not tests: nothing here passes or fails.
//
//   node cpu.js --site DIR [--window SECONDS] [--profile N]
//
// --profile N also samples the game's main thread (CDP Profiler) at the title
// and in a game and prints the N functions with the most self time.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../tests/web/server');
const { clickStart } = require('./start_game');

const args = { site: null, window: '10', profile: '0' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.site) {
  console.error('usage: node cpu.js --site DIR [--window SECONDS] [--profile N]');
  process.exit(2);
}
const windowMs = Number(args.window) * 1000;
const topFunctions = Number(args.profile);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'varnock-web-cpu-'));

// The floors, served beside the site. Both count their frames so a figure can
// be read per frame too.
const kBareLoop = `<!doctype html><meta charset="utf-8"><title>floor</title>
<body style="margin:0;background:#000"><script>
window.frames_ = 0;
function frame() { window.frames_++; requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script>`;
// A timer at every 60th of a second and nothing else: what a page costs that
// wakes as often as the game but never renders.
const kBareTimer = `<!doctype html><meta charset="utf-8"><title>floor</title>
<body style="margin:0;background:#000"><script>
window.frames_ = 0;
let due = performance.now();
function frame() {
  window.frames_++;
  due += 1000 / 60;
  setTimeout(frame, Math.max(0, due - performance.now()));
}
frame();
</script>`;
const kFullPut = `<!doctype html><meta charset="utf-8"><title>floor</title>
<body style="margin:0;background:#000"><canvas id="screen" width="1200" height="800"></canvas><script>
window.frames_ = 0;
const context = document.getElementById('screen').getContext('2d', {alpha: false});
const image = context.createImageData(1200, 800);
const pixels = new Uint32Array(image.data.buffer);
function frame() {
  // A frame that differs from the last everywhere, as the game's worst case.
  pixels.fill(0xff000000 | (window.frames_ * 0x010305));
  context.putImageData(image, 0, 0);
  window.frames_++;
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script>`;

const kMetrics = ['TaskDuration', 'ScriptDuration', 'RecalcStyleDuration', 'LayoutDuration'];

const ticks = 100;   // USER_HZ: /proc's clock ticks a second on Linux

// CPU time in seconds of each renderer's main thread (the thread whose id is
// the process's), as the kernel counts it: unlike the tasks' durations, not
// stretched by the time the thread waits for a core on a busy machine.
function mainThreadCpu(renderers) {
  const times = new Map();
  for (const pid of renderers) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      times.set(pid, (Number(fields[11]) + Number(fields[12])) / ticks);
    } catch (error) {
      // A renderer that has gone.
    }
  }
  return times;
}

async function counters(browserSession, pageSession, page) {
  const info = await browserSession.send('SystemInfo.getProcessInfo');
  const renderers = info.processInfo.filter((p) => p.type === 'renderer');
  const renderer = renderers.reduce((sum, p) => sum + p.cpuTime, 0);
  const metrics = (await pageSession.send('Performance.getMetrics')).metrics;
  const values = { renderer, main: mainThreadCpu(renderers.map((p) => p.id)), at: Date.now() };
  for (const name of kMetrics) values[name] = metrics.find((m) => m.name === name).value;
  // The floors count their animation frames, the game its presents.
  values.frames = await page.evaluate(() => window.frames_ || (window.Module && window.Module.varnockWeb &&
    window.Module.varnockWeb.presents) || 0);
  return values;
}

async function measure(browserSession, pageSession, page, profile) {
  if (profile) {
    await pageSession.send('Profiler.enable');
    await pageSession.send('Profiler.setSamplingInterval', { interval: 200 });
    await pageSession.send('Profiler.start');
  }
  const before = await counters(browserSession, pageSession, page);
  await new Promise((resolve) => setTimeout(resolve, windowMs));
  const after = await counters(browserSession, pageSession, page);
  const seconds = (after.at - before.at) / 1000;
  const figures = { seconds, frames: (after.frames - before.frames) / seconds };
  for (const name of kMetrics) figures[name] = (100 * (after[name] - before[name])) / seconds;
  figures.renderer = (100 * (after.renderer - before.renderer)) / seconds;
  // The page's renderer is the busiest one (a spare renderer or the
  // service worker's may run beside it).
  let busiest = 0;
  for (const [pid, time] of after.main) busiest = Math.max(busiest, time - (before.main.get(pid) || 0));
  figures.main = (100 * busiest) / seconds;
  if (profile) figures.profile = (await pageSession.send('Profiler.stop')).profile;
  return figures;
}

function line(name, f) {
  const pct = (value) => `${value.toFixed(1)} %`;
  const perFrame = f.frames > 1 ? ` = ${((10 * f.main) / f.frames).toFixed(3)} ms a frame at ${f.frames.toFixed(1)} frames/s` : '';
  console.log(`${name.padEnd(29)}${pct(f.main)} of one core${perFrame} (main thread's CPU time; its tasks took ${pct(f.TaskDuration)}: ` +
    `script ${pct(f.ScriptDuration)}, style ${pct(f.RecalcStyleDuration)}, layout ${pct(f.LayoutDuration)}; ` +
    `renderer all threads ${pct(f.renderer)})`);
}

// Self time by function from a CDP profile, most first.
function printProfile(name, profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  const deltas = profile.timeDeltas || [];
  let total = 0;
  for (let i = 0; i < profile.samples.length; ++i) {
    const node = byId.get(profile.samples[i]);
    const dt = i + 1 < deltas.length ? deltas[i + 1] : 0;
    const frame = node.callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url ? path.basename(frame.url) : ''}`.trim();
    self.set(key, (self.get(key) || 0) + dt);
    total += dt;
  }
  const rows = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, topFunctions);
  console.log(`${name}: self time of ${(total / 1000).toFixed(0)} ms sampled`);
  for (const [key, micro] of rows) {
    console.log(`  ${((100 * micro) / total).toFixed(1).padStart(5)} %  ${key}`);
  }
}

async function onPage(browser, browserSession, url, setup) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
  const pageSession = await page.createCDPSession();
  await pageSession.send('Performance.enable');
  await page.goto(url, { waitUntil: 'load' });
  const result = await setup(page, pageSession);
  await context.close();
  return result;
}

(async () => {
  const server = await serve(path.resolve(args.site), {
    overrides: { 'floor-raf.html': Buffer.from(kBareLoop), 'floor-timer.html': Buffer.from(kBareTimer),
      'floor-put.html': Buffer.from(kFullPut) },
  });
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
    userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')),
  });
  const browserSession = await browser.target().createCDPSession();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 2000));

  const bare = await onPage(browser, browserSession, `${server.url}floor-raf.html`, async (page, session) => {
    await settle();
    return measure(browserSession, session, page, false);
  });
  line('web.floor_bare_raf', bare);
  const timer = await onPage(browser, browserSession, `${server.url}floor-timer.html`, async (page, session) => {
    await settle();
    return measure(browserSession, session, page, false);
  });
  line('web.floor_bare_timer', timer);
  const put = await onPage(browser, browserSession, `${server.url}floor-put.html`, async (page, session) => {
    await settle();
    return measure(browserSession, session, page, false);
  });
  line('web.floor_full_put', put);

  await onPage(browser, browserSession, server.url, async (page, session) => {
    await page.waitForFunction(() => window.Module && window.Module.varnockWeb, { timeout: 120000, polling: 100 });
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const title = await measure(browserSession, session, page, topFunctions > 0);
    line('web.title_breakdown', title);
    await clickStart(page);
    await settle();
    const game = await measure(browserSession, session, page, topFunctions > 0);
    line('web.game_breakdown', game);
    if (topFunctions > 0) {
      printProfile('title', title.profile);
      printProfile('game', game.profile);
    }
  });
  await browser.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
