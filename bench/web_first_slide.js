// Time to the first painted slide of the example show in the browser against
// the native `qsx render` of the same slide at the same size, later slides
// against a native process for one slide, and the gzipped size of what a page
// loads besides the fonts. The native and the browser runs alternate round
// by round (the machine may be shared); medians, and the median of the
// ratios taken round by round. Prints ratios; not a test.
//   node bench/web_first_slide.js [BUILD] [ROUNDS]   (BUILD: the native build, default build)
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const repo = path.resolve(__dirname, '..');
const { chromium } = require(path.join(repo, 'web', 'node_modules', 'playwright-core'));
const { listen } = require(path.join(repo, 'web', 'tools', 'serve.js'));

const build = path.resolve(repo, process.argv[2] || 'build');
const kRounds = Number(process.argv[3] || 11);
const dist = path.join(repo, 'web', 'dist');
const kSize = { width: 1024, height: 768 };
const kTextSlide = 10;

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function nativeMs(show, slide, out) {
  const t0 = process.hrtime.bigint();
  execFileSync(path.join(build, 'qsx'), ['render', show, '-p', String(slide), '-s', `${kSize.width}x${kSize.height}`,
    '-o', out]);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// From Qsx.create to the first slide on the canvas, with what the browser
// has cached from earlier rounds (as a reader's second page): the time, the
// part of it the worker spent drawing, and the time from the navigation's
// start.
function firstSlide() {
  return new Promise((resolve) => {
    const host = document.getElementById('host');
    const t0 = performance.now();
    host.addEventListener('qsx-paint', (e) => resolve({ sinceCreate: performance.now() - t0,
      sinceNavigation: performance.now(), draw: e.detail.ms }), { once: true });
    Qsx.create(host, { url: '/shows/tour.qsx' });
  });
}

// The text slide as the first one asked for (the viewer moved to it as soon
// as the show is loaded): its faces are fetched when the slide first asks for
// them.
function textSlideFirst(slide) {
  return new Promise((resolve) => {
    const host = document.getElementById('host');
    const t0 = performance.now();
    host.addEventListener('qsx-paint', (e) => {
      if (e.detail.scrollTop === (slide - 1) * e.detail.height) resolve(performance.now() - t0);
    });
    const viewer = Qsx.create(host, { url: '/shows/tour.qsx' });
    host.addEventListener('qsx-load', () => viewer.scrollToSlide(slide), { once: true });
  });
}

// The viewer open at slide 1, then moved to slide 2 (painted ahead while the
// first was looked at) and to the text slide (not next to it: drawn when
// asked).
async function laterSlides(slide) {
  const host = document.getElementById('host');
  const viewer = Qsx.create(host, { url: '/shows/tour.qsx' });
  await viewer.ready;
  // (the slide ahead is painted once the first is shown)
  await new Promise((r) => setTimeout(r, 300));
  const move = (k) => new Promise((resolve) => {
    const t0 = performance.now();
    const done = (e) => {
      if (e.detail.scrollTop !== (k - 1) * e.detail.height) return;
      host.removeEventListener('qsx-paint', done);
      resolve(performance.now() - t0);
    };
    host.addEventListener('qsx-paint', done);
    viewer.scrollToSlide(k);
  });
  const next = await move(2);
  await new Promise((r) => setTimeout(r, 300));
  const far = await move(slide);
  return { next, far };
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-bench-'));
  const show = path.join(dir, 'tour.qsx');
  const out = path.join(dir, 'native.png');
  execFileSync(path.join(build, 'make_tour'), [show]);
  const server = await listen({ '/': dist, '/shows': dir, '/pages': path.join(repo, 'web', 'tests', 'pages') }, 0);
  const base = 'http://127.0.0.1:' + server.address().port;
  const args = ['--headless=new'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.QSX_CHROMIUM || '/usr/bin/chromium', args });
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
  const page = async (fn, arg) => {
    const p = await context.newPage();
    await p.goto(base + '/pages/blank.html');
    const result = await p.evaluate(fn, arg);
    await p.close();
    return result;
  };
  const load = os.loadavg()[0];
  // A round that warms the browser's cache is not counted.
  await page(firstSlide);
  const r = { native: [], first: [], navigation: [], draw: [], ratio: [], nativeText: [], next: [], far: [],
    nextRatio: [], farRatio: [], textFirst: [], textFirstRatio: [] };
  for (let i = 0; i < kRounds; ++i) {
    const n = nativeMs(show, 1, out);
    const w = await page(firstSlide);
    const nt = nativeMs(show, kTextSlide, out);
    const later = await page(laterSlides, kTextSlide);
    const textFirst = await page(textSlideFirst, kTextSlide);
    r.native.push(n);
    r.first.push(w.sinceCreate);
    r.navigation.push(w.sinceNavigation);
    r.draw.push(w.draw);
    r.ratio.push(w.sinceCreate / n);
    r.nativeText.push(nt);
    r.next.push(later.next);
    r.far.push(later.far);
    r.nextRatio.push(later.next / nt);
    r.farRatio.push(later.far / nt);
    r.textFirst.push(textFirst);
    r.textFirstRatio.push(textFirst / nt);
  }
  await browser.close();
  server.close();

  const files = ['qsx.js', 'qsx-worker.js', 'qsx-core.js', 'qsx-core.wasm', 'cfb.min.js'];
  let gzipped = 0;
  const sizes = {};
  for (const f of files) {
    const bytes = fs.readFileSync(path.join(dist, f));
    sizes[f] = zlib.gzipSync(bytes, { level: 9 }).length;
    gzipped += sizes[f];
  }
  const fontBytes = fs.readdirSync(path.join(dist, 'fonts')).filter((f) => f.endsWith('.ttf'))
    .reduce((n, f) => n + fs.statSync(path.join(dist, 'fonts', f)).size, 0);

  const ms = (v) => median(v).toFixed(1) + ' ms';
  console.log(`${kRounds} rounds, native and browser alternated; load average ${load.toFixed(1)} before, ` +
    `${os.loadavg()[0].toFixed(1)} after, on ${os.cpus().length} cores`);
  console.log(`native qsx render -p 1 at ${kSize.width}x${kSize.height}: ${ms(r.native)}`);
  console.log(`viewer, Qsx.create to the first painted slide: ${ms(r.first)} (drawing it in the worker: ${ms(r.draw)}); ` +
    `from the navigation's start: ${ms(r.navigation)}`);
  console.log(`ratio first slide / native: ${median(r.ratio).toFixed(2)} (target: at most 1.5)`);
  console.log(`native qsx render -p ${kTextSlide}: ${ms(r.nativeText)}`);
  console.log(`later slide, the next one (painted ahead): ${ms(r.next)}, ratio ${median(r.nextRatio).toFixed(2)} ` +
    '(target: at most 1)');
  console.log(`later slide, slide ${kTextSlide} (drawn when asked): ${ms(r.far)}, ratio ${median(r.farRatio).toFixed(2)} ` +
    '(target: at most 1)');
  console.log(`slide ${kTextSlide} (text in three faces) as the first slide, from Qsx.create: ${ms(r.textFirst)}, ` +
    `ratio ${median(r.textFirstRatio).toFixed(2)}`);
  console.log(`gzipped script, worker, glue, wasm and compound-file reader: ${(gzipped / 1024).toFixed(1)} KiB (target: under 1 MB)`);
  for (const f of files) console.log(`  ${f}: ${(sizes[f] / 1024).toFixed(1)} KiB`);
  console.log(`fonts (not counted): ${(fontBytes / 1024 / 1024).toFixed(2)} MiB uncompressed`);
  fs.rmSync(dir, { recursive: true, force: true });
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
