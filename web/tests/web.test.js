// The viewer in the browser, checked against the native build: web/dist served
// on a loopback port, Debian's Chromium driven headless.
//   QSX_BUILD=build node --test web/tests/
// QSX_BUILD is the native build folder (qsx, make_tour, make_web_shows), from
// the repository's root when relative.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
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
      // (qsx render pads the slide numbers of the names to the last one's width)
      const number = String(k).padStart(String(summary.slideCount).length, '0');
      const native = decodePng(fs.readFileSync(path.join(dir, `s-${number}.png`)));
      const d = compareImages(shot, native);
      results.push({ show, slide: k, mean: d.mean, off: d.offShare });
    }
    await page.evaluate(() => window.viewer.destroy());
  }
  // What each slide measured, for the record (web/build is not kept).
  fs.mkdirSync(path.join(repo, 'web', 'build'), { recursive: true });
  fs.writeFileSync(path.join(repo, 'web', 'build', 'tolerance.json'), JSON.stringify(results, null, 1));
  for (const r of results) {
    assert.ok(r.mean <= kMeanLimit && r.off <= kOffLimit,
      `${r.show} slide ${r.slide}: mean ${r.mean.toFixed(3)}, ${(r.off * 100).toFixed(3)} % of pixels off`);
  }
  await page.close();
});

// The client area of the plug-in's view in `qsx show`'s window.
const kShowClient = { width: kShowWindow.width - kScrollBar, height: kShowWindow.height };

test('a page with an embed, an object and a late embed gets three viewers that scroll as qsx show does', async () => {
  const page = await newPage('/pages/embeds.html', { width: 1700, height: 800 });
  await page.waitForFunction(() => Qsx.viewers.length === 3 && Qsx.viewers.every((v) => v.status !== null && v.lastPaint));
  const viewers = await page.evaluate(() => Qsx.viewers.map((v) => ({
    id: v.host.id, width: v.host.offsetWidth, height: v.host.offsetHeight, client: v.clientSize(),
    status: v.status, slides: v.slideCount })));
  assert.deepEqual(viewers.map((v) => v.id).sort(), ['first', 'second', 'third']);
  for (const v of viewers) {
    assert.equal(v.status, 0, v.id);
    assert.deepEqual([v.width, v.height], [kShowWindow.width, kShowWindow.height], v.id);
    assert.deepEqual(v.client, kShowClient, v.id);
  }
  assert.equal(await page.evaluate(() => document.querySelectorAll('embed, object').length), 0);

  const tour = path.join(shows, 'tour.qsx');
  const slideCount = viewers.find((v) => v.id === 'first').slides;
  const handle = 'Qsx.viewers.find((v) => v.host.id === "first")';
  for (const lines of [0, 1, 2, 5, slideCount + 3]) {
    // Lines by the keyboard, one by the wheel.
    await page.focus('#first');
    await page.keyboard.press('Home');
    if (lines === 1) {
      const box = await page.locator('#first').boundingBox();
      await page.mouse.move(box.x + 100, box.y + 100);
      await page.mouse.wheel(0, 100);
    } else {
      for (let i = 0; i < lines; ++i) await page.keyboard.press('ArrowDown');
    }
    const expectedTop = Math.min(lines, slideCount - 1) * kShowClient.height;
    await page.waitForFunction((h) => { const v = eval(h); return !v.painting && !v.dirty && v.lastPaint; }, handle);
    const top = await page.evaluate((h) => eval(h).scroller.scrollTop, handle);
    assert.equal(top, expectedTop, `${lines} lines down`);
    await showSlide(page, Math.min(lines, slideCount - 1) + 1, handle);
    const shot = decodePng(await canvasPng(page, '#first'));
    const file = path.join(shows, `show-${lines}.png`);
    run(['show', tour, '--scroll', String(lines), '-o', file]);
    const native = decodePng(fs.readFileSync(file));
    const d = compareImages(native, shot, { width: kShowClient.width, height: kShowClient.height });
    assert.ok(d.mean <= kMeanLimit && d.offShare <= kOffLimit,
      `${lines} lines: mean ${d.mean.toFixed(3)}, ${(d.offShare * 100).toFixed(3)} % off`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an object around an embed of its show is one viewer; a viewer takes the size the page gives', async () => {
  const page = await newPage('/pages/markup.html');
  await page.waitForFunction(() => Qsx.viewers.length >= 3 && Qsx.viewers.every((v) => v.status !== null));
  const viewers = await page.evaluate(() => Qsx.viewers.map((v) => ({
    id: v.host.id, shown: v.host.isConnected, size: [v.host.offsetWidth, v.host.offsetHeight], status: v.status })));
  // The object's own fallback, the embed, is not a second show.
  assert.deepEqual(viewers, [
    { id: 'outer', shown: true, size: [400, 250], status: 0 },
    { id: 'styled', shown: true, size: [600, 350], status: 0 },
    { id: 'unsized', shown: true, size: [kShowWindow.width, kShowWindow.height], status: 0 },
  ]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a slide asked for while the viewer has no size yet is the one shown once it has one', async () => {
  const page = await newPage('/pages/blank.html');
  const shown = await page.evaluate(async () => {
    const host = document.getElementById('host');
    host.style.display = 'none';
    const viewer = Qsx.create(host, { url: '/shows/tour.qsx' });
    await viewer.ready;
    viewer.scrollToSlide(5);
    host.style.display = '';
    await new Promise((resolve) => host.addEventListener('qsx-slidechange', resolve, { once: true }));
    return viewer.currentSlide();
  });
  assert.equal(shown, 5);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the text layer holds each slide\'s text as qsx text gives it, and the page finds it', async () => {
  const page = await newPage('/pages/blank.html');
  for (const show of ['tour.qsx', 'faces.qsx']) {
    await page.evaluate(async (show) => {
      const host = document.getElementById('host');
      const texts = new Promise((resolve) => host.addEventListener('qsx-text', resolve, { once: true }));
      window.viewer = Qsx.create(host, { url: '/shows/' + show });
      await viewer.ready;
      await texts;
    }, show);
    const count = await page.evaluate(() => viewer.slideCount);
    for (let k = 1; k <= count; ++k) {
      const native = run(['text', path.join(shows, show), '-p', String(k)]).replace(/\n$/, '');
      const expected = native === '' ? [] : native.split('\n');
      const layer = await page.evaluate((k) => viewer.slideText(k), k);
      assert.deepEqual(layer, expected, `${show} slide ${k}`);
    }
    await page.evaluate(() => viewer.destroy());
  }
  // The browser's own find reaches text that is only on a slide.
  await page.evaluate(async () => {
    const host = document.getElementById('host');
    const texts = new Promise((resolve) => host.addEventListener('qsx-text', resolve, { once: true }));
    window.viewer = Qsx.create(host, { url: '/shows/tour.qsx' });
    await texts;
  });
  assert.equal(await page.evaluate(() => window.find('Text in a show')), true);
  assert.equal(await page.evaluate(() => window.find('words on no slide')), false);
  await page.close();
});

// What a load found, natively: the status and failure `qsx info` reports
// (with the words of its message), the container, the slides and the
// problems (those found by drawing aside: the viewer finds them when it draws).
function nativeSummary(file) {
  const n = nativeStatus(file);
  if (n.loaded) {
    return { status: 0, container: n.info.container, slideCount: n.info.slideCount,
      problems: n.info.problems.filter((p) => p.kind !== 'slide-work-budget')
        .map((p) => ({ kind: p.kind, message: p.message })),
      problemsNotListed: n.info.problemsNotListed };
  }
  const message = n.message.replace(/^qsx: [^:]*: /, '');
  const reasons = [[/not a show file/, 1, 'none'], [/encrypted/, 4, 'none'], [/no show data/, 2, 'none'],
    [/limit of show data|memory for it ran out/, 5, 'none'], [/damaged compound file/, 3, 'damaged-container'],
    [/compound file without/, 3, 'no-stream'], [/cannot be read whole/, 3, 'cannot-read']];
  for (const [pattern, status, failure] of reasons) if (pattern.test(message)) return { status, failure, message };
  return { status: 3, failure: 'cannot-open', message };
}

test('compound-file and damaged shows load as natively: same status, same problems, the same words', async () => {
  const page = await newPage('/pages/blank.html');
  for (const show of ['compound.qsx', 'cut.qsx', 'sibling.qsx', 'damaged.qsx', 'paper.qsx', 'tour.qsx']) {
    const expected = nativeSummary(path.join(shows, show));
    const { summary } = await openViewer(page, show);
    assert.equal(summary.status, expected.status, show);
    if (expected.status === 0) {
      assert.equal(summary.container, expected.container, show);
      assert.equal(summary.slideCount, expected.slideCount, show);
      assert.deepEqual(summary.problems, expected.problems, show);
      assert.equal(summary.problemsNotListed, expected.problemsNotListed, show);
    } else {
      assert.equal(summary.failure, expected.failure, show);
      assert.equal(summary.message, expected.message, show);
    }
    await page.evaluate(() => window.viewer.destroy());
  }
  assert.ok(nativeSummary(path.join(shows, 'damaged.qsx')).problems.length > 0, 'the damaged show has problems');
  assert.equal(nativeSummary(path.join(shows, 'compound.qsx')).container, 'compound');
  assert.equal(nativeSummary(path.join(shows, 'sibling.qsx')).failure, 'damaged-container');
  assert.equal(nativeSummary(path.join(shows, 'cut.qsx')).failure, 'cannot-read');
  assert.equal(nativeSummary(path.join(shows, 'paper.qsx')).message, 'not a show file');
  await page.close();
});

// A slide is stopped in two ways: the worker drawing it goes past the page's
// time budget (slow.qsx's second slide is within its work budget but takes
// longer than the time the test gives it: its paint takes about 90 ms in the
// worker here, so half that), or the slide runs out of its work budget and is
// drawn only up to there (hostile.qsx's second slide).
const kStoppedSlides = [
  { how: 'that takes too long is stopped', show: 'slow.qsx', budgetMs: 50, withinWork: true },
  { how: 'that runs out of work is stopped', show: 'hostile.qsx' },
];

for (const c of kStoppedSlides) {
  test(`a slide ${c.how}: the page stays responsive and the slide is reported`, async () => {
    if (c.withinWork) {
      // Else the work budget, not the time, would stop it.
      const r = spawnSync(qsx, ['render', path.join(shows, c.show), '-p', '2', '-s', kSlide.width + 'x' + kSlide.height,
                                '-o', path.join(shows, c.show + '-2.png')], { encoding: 'utf8' });
      assert.equal(r.status, 0);
      assert.doesNotMatch(r.stderr, /work budget/, 'slide 2 of ' + c.show + ' stays within its work');
    }
    const page = await newPage('/pages/blank.html');
    await page.evaluate(async ({ show, budgetMs }) => {
      window.latencies = [];
      document.getElementById('ping').addEventListener('click', (e) => latencies.push(performance.now() - e.timeStamp));
      const host = document.getElementById('host');
      window.failedSlides = [];
      host.addEventListener('qsx-slidefailed', (e) => failedSlides.push(e.detail.slide));
      const texts = new Promise((resolve) => host.addEventListener('qsx-text', resolve, { once: true }));
      // (slide 2 painted ahead would be drawn with the viewer's own budget)
      window.viewer = Qsx.create(host, { url: '/shows/' + show, paintAhead: !budgetMs });
      await viewer.ready;
      if (budgetMs) {
        // The short budget holds only for slide 2's paint: a busy machine may
        // take longer than it for any slide, most of all for a new worker's
        // first text layers. So the viewer first makes those with its own
        // budget, and gets that back when slide 2 is stopped (the event comes
        // before the worker is started again).
        await texts;
        const own = viewer.options.slideBudgetMs;
        viewer.options.slideBudgetMs = budgetMs;
        host.addEventListener('qsx-slidefailed', () => (viewer.options.slideBudgetMs = own), { once: true });
      }
      viewer.scrollToSlide(2);
    }, c);
    const start = Date.now();
    while (Date.now() - start < 5000) {
      await page.click('#ping');
      await page.waitForTimeout(50);
      if ((await page.evaluate(() => failedSlides.length)) > 0) break;
    }
    const { latencies, failed } = await page.evaluate(() => ({ latencies, failed: failedSlides }));
    assert.deepEqual(failed, [2]);
    assert.ok(latencies.length >= 1, 'a click was handled while the slide was drawn');
    assert.ok(Math.max(...latencies) < 200, 'slowest click: ' + Math.max(...latencies).toFixed(1) + ' ms');
    // The rest of the show still draws, and the stopped slide is not tried again.
    await showSlide(page, 3);
    await showSlide(page, 2);
    await showSlide(page, 3);
    const shot = decodePng(await canvasPng(page));
    const file = path.join(shows, c.show + '-3.png');
    run(['render', path.join(shows, c.show), '-p', '3', '-s', kSlide.width + 'x' + kSlide.height, '-o', file]);
    const d = compareImages(shot, decodePng(fs.readFileSync(file)));
    assert.ok(d.mean <= kMeanLimit && d.offShare <= kOffLimit, `slide 3 after the stop: mean ${d.mean.toFixed(3)}`);
    assert.deepEqual(await page.evaluate(() => failedSlides), [2]);
    assert.equal(await page.evaluate(() => viewer.host.querySelectorAll('.qsx-failed').length), 1);
    await page.close();
  });
}

test('the standalone viewer opens a file the reader picks', async () => {
  const page = await newPage('/viewer.html');
  const loaded = page.evaluate(() => new Promise((resolve) => {
    document.getElementById('view').addEventListener('qsx-load', (e) => resolve(e.detail), { once: true });
  }));
  // The Open button asks for the file.
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#open')]);
  await chooser.setFiles(path.join(shows, 'faces.qsx'));
  const detail = await loaded;
  assert.equal(detail.status, 0);
  assert.equal(detail.slideCount, 3);
  assert.match(await page.textContent('#status'), /3 slides/);
  // The keys move the show at once, and a second file takes the first one's place.
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => document.getElementById('slide').value === '2' &&
    document.getElementById('count').textContent === 'of 3');
  const second = page.evaluate(() => new Promise((resolve) => {
    document.getElementById('view').addEventListener('qsx-load', (e) => resolve(e.detail), { once: true });
  }));
  await page.setInputFiles('#open-file', path.join(shows, 'figures.qsx'));
  assert.equal((await second).slideCount, 2);
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => document.getElementById('slide').value === '2' &&
    document.getElementById('count').textContent === 'of 2');
  assert.equal(await page.evaluate(() => Qsx.viewers.length), 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});
