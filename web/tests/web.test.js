// The viewer in the browser, checked against the native build: web/dist served
// on a loopback port, Debian's Chromium driven headless.
//   QSX_BUILD=build node --test web/tests/
// QSX_BUILD is the native build folder (qsx, make_tour, make_web_shows).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { listen } = require('../tools/serve.js');
const { decodePng, compareImages } = require('./png.js');

const repo = path.resolve(__dirname, '..', '..');
const build = path.resolve(repo, process.env.QSX_BUILD || 'build');
const qsx = path.join(build, 'qsx');
const chromiumPath = process.env.QSX_CHROMIUM || '/usr/bin/chromium';

// The size the slides are compared at, and the view of `qsx show`.
const kSlide = { width: 1024, height: 768 };
const kShowWindow = { width: 500, height: 300 };
const kScrollBar = 16;
// What a slide may differ from the native image by.
const kMeanLimit = 1;
const kOffLimit = 0.005;

let shows, server, base, browser;

function run(args, options = {}) {
  return execFileSync(qsx, args, Object.assign({ encoding: 'utf8', maxBuffer: 1 << 28 }, options));
}

function nativeStatus(file) {
  // The status of a load as `qsx info` gives it: its problems, or the reason
  // it failed.
  try {
    return { loaded: true, info: JSON.parse(run(['info', file, '--json'])) };
  } catch (e) {
    return { loaded: false, message: String(e.stderr || '').trim() };
  }
}

before(async () => {
  shows = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-web-'));
  execFileSync(path.join(build, 'make_tour'), [path.join(shows, 'tour.qsx')]);
  execFileSync(path.join(build, 'make_web_shows'), [shows]);
  server = await listen({ '/': path.join(repo, 'web', 'dist'), '/shows': shows,
                          '/pages': path.join(__dirname, 'pages') }, 0);
  base = 'http://127.0.0.1:' + server.address().port;
  const args = ['--headless=new'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // The scroll bar is part of the view: keep it.
  // Glyph outlines unhinted and grey, as the native build draws them.
  const env = Object.assign({}, process.env, { FONTCONFIG_FILE: path.join(__dirname, 'fonts.conf') });
  browser = await chromium.launch({ executablePath: chromiumPath, args, env, ignoreDefaultArgs: ['--hide-scrollbars'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (shows) fs.rmSync(shows, { recursive: true, force: true });
});

async function newPage(url, viewport = { width: 1100, height: 900 }) {
  const page = await browser.newPage({ viewport, deviceScaleFactor: 1 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(base + url);
  return page;
}

// A viewer of `show` in the test page's host box (client area 1024 x 768).
async function openViewer(page, show, options = {}) {
  return page.evaluate(async ({ show, options }) => {
    const host = document.getElementById('host');
    const viewer = Qsx.create(host, Object.assign({ url: '/shows/' + show }, options));
    window.viewer = viewer;
    await viewer.ready;
    return { summary: viewer.summary, client: viewer.clientSize() };
  }, { show, options });
}

// Scrolls the viewer to slide k and waits until the canvas shows it.
async function showSlide(page, k, handle = 'window.viewer') {
  await page.evaluate(async ({ k, handle }) => {
    const viewer = eval(handle);
    viewer.scrollToSlide(k);
    const top = (k - 1) * viewer.clientSize().height;
    for (let i = 0; i < 600; ++i) {
      await new Promise((r) => requestAnimationFrame(r));
      if (!viewer.painting && !viewer.dirty && viewer.lastPaint && viewer.lastPaint.scrollTop === top) break;
    }
    // The worker's frame reaches the page on the frames that follow.
    for (let i = 0; i < 3; ++i) await new Promise((r) => requestAnimationFrame(r));
  }, { k, handle });
}

// The viewer's canvas as the page shows it, without the slide counter drawn
// over it.
async function canvasPng(page, selector = '#host') {
  const box = await page.evaluate((selector) => {
    const host = document.querySelector(selector);
    host.querySelector('.qsx-counter').style.visibility = 'hidden';
    const r = host.querySelector('canvas.qsx-canvas').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }, selector);
  return page.screenshot({ clip: box });
}

const traceShows = ['tour.qsx', 'faces.qsx', 'figures.qsx'];

test('the wasm makes the device calls of qsx trace, line for line, on every slide', async () => {
  const page = await newPage('/pages/blank.html');
  for (const show of traceShows) {
    const { summary } = await openViewer(page, show);
    assert.equal(summary.status, 0, show);
    const native = run(['trace', path.join(shows, show), '-s', kSlide.width + 'x' + kSlide.height]).split('\n');
    const web = (await page.evaluate(({ w, h }) => window.viewer.trace(w, h), { w: kSlide.width, h: kSlide.height })).split('\n');
    assert.equal(native.filter((l) => l.startsWith('# slide')).length, summary.slideCount, show);
    let slide = 0;
    for (let i = 0; i < Math.max(native.length, web.length); ++i) {
      if ((native[i] || '').startsWith('# slide')) slide = Number(native[i].slice(8));
      assert.equal(web[i], native[i], `${show} slide ${slide}, line ${i + 1}`);
    }
    await page.evaluate(() => window.viewer.destroy());
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('every slide on the canvas looks as qsx render draws it', async () => {
  const page = await newPage('/pages/blank.html');
  const results = [];
  for (const show of traceShows) {
    const dir = fs.mkdtempSync(path.join(shows, 'render-'));
    run(['render', path.join(shows, show), '-s', kSlide.width + 'x' + kSlide.height, '-o', path.join(dir, 's-%d.png')]);
    const { summary, client } = await openViewer(page, show);
    assert.deepEqual(client, kSlide);
    for (let k = 1; k <= summary.slideCount; ++k) {
      await showSlide(page, k);
      const png = await canvasPng(page);
      fs.mkdirSync(path.join(repo, 'web', 'build', 'shots'), { recursive: true });
      fs.writeFileSync(path.join(repo, 'web', 'build', 'shots', `${show}-${k}.png`), png);
      const shot = decodePng(png);
      const native = decodePng(fs.readFileSync(path.join(dir, `s-${k}.png`)));
      const d = compareImages(shot, native);
      results.push({ show, slide: k, mean: d.mean, off: d.offShare });
    }
    await page.evaluate(() => window.viewer.destroy());
  }
  fs.writeFileSync(path.join(repo, 'web', 'build', 'tolerance.json'), JSON.stringify(results, null, 1));
  for (const r of results) {
    assert.ok(r.mean <= kMeanLimit && r.off <= kOffLimit,
      `${r.show} slide ${r.slide}: mean ${r.mean.toFixed(3)}, ${(r.off * 100).toFixed(3)} % of pixels off`);
  }
  await page.close();
});
