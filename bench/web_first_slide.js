// Time to the first painted slide of the example show in the browser against
// the native `qsx render` of the same slide at the same size, and the gzipped
// size of what a page loads besides the fonts. Prints ratios; not a test.
//   node bench/web_first_slide.js [BUILD]     (BUILD: the native build, default build)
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
const dist = path.join(repo, 'web', 'dist');
const kRuns = 7;
const kSize = { width: 1024, height: 768 };
const kTextSlide = 10;

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-bench-'));
  const show = path.join(dir, 'tour.qsx');
  execFileSync(path.join(build, 'make_tour'), [show]);

  // Native: the whole command, as a user would wait for it.
  const native = [];
  for (let i = 0; i < kRuns; ++i) {
    const t0 = process.hrtime.bigint();
    execFileSync(path.join(build, 'qsx'), ['render', show, '-p', '1', '-s', `${kSize.width}x${kSize.height}`,
      '-o', path.join(dir, 'native.png')]);
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }

  // The page: from navigation start to the first slide on the canvas, with
  // what the browser has cached from earlier runs (as a reader's second page).
  const server = await listen({ '/': dist, '/shows': dir, '/pages': path.join(repo, 'web', 'tests', 'pages') }, 0);
  const base = 'http://127.0.0.1:' + server.address().port;
  const args = ['--headless=new'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.QSX_CHROMIUM || '/usr/bin/chromium', args });
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
  const cold = [], warm = [], drawing = [], sinceCreate = [];
  for (let i = 0; i < kRuns + 1; ++i) {
    const page = await context.newPage();
    await page.goto(base + '/pages/blank.html');
    const result = await page.evaluate(() => new Promise((resolve) => {
      const host = document.getElementById('host');
      const t0 = performance.now();
      host.addEventListener('qsx-paint', (e) => resolve({ sinceCreate: performance.now() - t0,
        sinceNavigation: performance.now(), draw: e.detail.ms }), { once: true });
      Qsx.create(host, { url: '/shows/tour.qsx' });
    }));
    (i === 0 ? cold : warm).push(result.sinceNavigation);
    if (i > 0) sinceCreate.push(result.sinceCreate);
    drawing.push(result.draw);
    await page.close();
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

  // A slide of text: its faces are fetched when the slide first asks for them.
  const nativeText = [];
  for (let i = 0; i < kRuns; ++i) {
    const t0 = process.hrtime.bigint();
    execFileSync(path.join(build, 'qsx'), ['render', show, '-p', String(kTextSlide), '-s',
      `${kSize.width}x${kSize.height}`, '-o', path.join(dir, 'native.png')]);
    nativeText.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  // A later slide: the viewer open at slide 1, then moved to slide 2 (painted
  // ahead while the first was looked at) and to the text slide (not next to
  // it: drawn when asked), against a native process for that one slide.
  const later = { next: [], far: [] };
  {
    const browser3 = await chromium.launch({ executablePath: process.env.QSX_CHROMIUM || '/usr/bin/chromium', args });
    const server3 = await listen({ '/': dist, '/shows': dir, '/pages': path.join(repo, 'web', 'tests', 'pages') }, 0);
    const base3 = 'http://127.0.0.1:' + server3.address().port;
    const context3 = await browser3.newContext({ viewport: { width: 1100, height: 900 } });
    for (let i = 0; i < kRuns + 1; ++i) {
      const page = await context3.newPage();
      await page.goto(base3 + '/pages/blank.html');
      const ms = await page.evaluate(async (slide) => {
        const host = document.getElementById('host');
        const viewer = Qsx.create(host, { url: '/shows/tour.qsx' });
        await viewer.ready;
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
      }, kTextSlide);
      if (i > 0) {
        later.next.push(ms.next);
        later.far.push(ms.far);
      }
      await page.close();
    }
    await browser3.close();
    server3.close();
  }
  const webText = [];
  {
    const browser2 = await chromium.launch({ executablePath: process.env.QSX_CHROMIUM || '/usr/bin/chromium', args });
    const server2 = await listen({ '/': dist, '/shows': dir, '/pages': path.join(repo, 'web', 'tests', 'pages') }, 0);
    const base2 = 'http://127.0.0.1:' + server2.address().port;
    const context2 = await browser2.newContext({ viewport: { width: 1100, height: 900 } });
    for (let i = 0; i < kRuns + 1; ++i) {
      const page = await context2.newPage();
      await page.goto(base2 + '/pages/blank.html');
      const ms = await page.evaluate((slide) => new Promise((resolve) => {
        const host = document.getElementById('host');
        const t0 = performance.now();
        host.addEventListener('qsx-paint', (e) => {
          if (e.detail.scrollTop === (slide - 1) * e.detail.height) resolve(performance.now() - t0);
        });
        const viewer = Qsx.create(host, { url: '/shows/tour.qsx' });
        host.addEventListener('qsx-load', () => viewer.scrollToSlide(slide), { once: true });
      }), kTextSlide);
      if (i > 0) webText.push(ms);
      await page.close();
    }
    await browser2.close();
    server2.close();
  }

  const n = median(native), w = median(warm), c = median(sinceCreate);
  console.log(`native qsx render, slide 1 at ${kSize.width}x${kSize.height}: ${n.toFixed(1)} ms (median of ${kRuns})`);
  console.log(`page, navigation to first painted slide: ${w.toFixed(1)} ms (median of ${kRuns}, cached); first run ${cold[0].toFixed(1)} ms`);
  console.log(`  from Qsx.create to the first painted slide: ${median(sinceCreate).toFixed(1)} ms`);
  console.log(`  of which drawing the slide in the worker: ${median(drawing).toFixed(1)} ms`);
  console.log(`ratio viewer (Qsx.create to first painted slide) / native: ${(c / n).toFixed(2)} (target: at most 1.5)`);
  console.log(`later slide, the next one (painted ahead): ${median(later.next).toFixed(1)} ms, ratio ` +
    `${(median(later.next) / median(nativeText)).toFixed(2)} against a native one-slide process (target: at most 1)`);
  console.log(`later slide, slide ${kTextSlide} (drawn when asked): ${median(later.far).toFixed(1)} ms, ratio ` +
    `${(median(later.far) / median(nativeText)).toFixed(2)} against native qsx render -p ${kTextSlide}`);
  console.log(`ratio with the test page's own load / native: ${(w / n).toFixed(2)}`);
  console.log(`slide ${kTextSlide} (text in three faces): native ${median(nativeText).toFixed(1)} ms, ` +
    `viewer from Qsx.create ${median(webText).toFixed(1)} ms (its first slide painted on the way), ` +
    `ratio ${(median(webText) / median(nativeText)).toFixed(2)}`);
  console.log(`gzipped script, worker, glue, wasm and compound-file reader: ${(gzipped / 1024).toFixed(1)} KiB (target: under 1 MB)`);
  for (const f of files) console.log(`  ${f}: ${(sizes[f] / 1024).toFixed(1)} KiB`);
  console.log(`fonts (not counted): ${(fontBytes / 1024 / 1024).toFixed(2)} MiB uncompressed`);
  fs.rmSync(dir, { recursive: true, force: true });
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
