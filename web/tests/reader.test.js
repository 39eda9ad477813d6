// The viewer as readers use it, in every engine (engines.js): sharp at the
// screen's density, text that copies as lines, printing that waits for its
// pages and gives one page with text per slide, scrolling that adds wheel
// steps up, a scroll bar every engine draws, errors in words, the show's
// problems on its slides, bounded memory, a print run that lets scrolls
// through. Each engine is started once at density 1 and once at 2.
//   QSX_BUILD=build node --test web/tests/reader.test.js   (QSX_ENGINES=webkit: one)
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { listen } = require('../tools/serve.js');
const { decodePng, encodePng, compareImages } = require('./png.js');
const { launch, engineNames } = require('./engines.js');

const repo = path.resolve(__dirname, '..', '..');
const build = path.resolve(repo, process.env.QSX_BUILD || 'build');
const qsx = path.join(build, 'qsx');
const shots = path.join(repo, 'web', 'build', 'shots');
const kViewport = { width: 1100, height: 900 };
const kClient = { width: 1024, height: 768 };
// How far a canvas may be from the native image: WebKit hints glyphs and
// cannot be told not to, so its slides with text are held to a looser limit
// (their calls are held to the trace by the Chromium tests).
const kLimits = { chromium: { mean: 1, off: 0.005 }, firefox: { mean: 1.5, off: 0.01 }, webkit: { mean: 4, off: 0.04 } };
// Growth of the page's processes allowed for the show of huge bitmaps.
const kOneShowMb = 600;
const kThreeShowsMb = 1024;

let shows, server, base;

function run(args) {
  return execFileSync(qsx, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
}

before(async () => {
  shows = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-reader-'));
  execFileSync(path.join(build, 'make_tour'), [path.join(shows, 'tour.qsx')]);
  execFileSync(path.join(build, 'make_web_shows'), [shows]);
  server = await listen({ '/': path.join(repo, 'web', 'dist'), '/shows': shows,
                          '/pages': path.join(__dirname, 'pages') }, 0);
  base = 'http://127.0.0.1:' + server.address().port;
  fs.mkdirSync(shots, { recursive: true });
});

after(() => {
  if (server) server.close();
  if (shows) fs.rmSync(shows, { recursive: true, force: true });
});

// Waits in the page until `window.viewer` (or the standalone viewer's) has
// painted its position and has nothing left to paint.
function settled() {
  return new Promise((resolve, reject) => {
    const t0 = Date.now();
    (function poll() {
      const v = window.viewer || (window.Qsx && Qsx.viewers[0]);
      if (v && v.status !== null && (v.status !== 0 || (v.lastPaint && !v.painting && !v.dirty &&
          Math.abs(v.lastPaint.scrollTop - v.scroller.scrollTop) < 1))) {
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
      } else if (Date.now() - t0 > 20000) {
        reject(new Error('the viewer did not settle'));
      } else {
        setTimeout(poll, 20);
      }
    })();
  });
}

function openViewer(show, options) {
  return new Promise((resolve) => {
    const host = document.getElementById('host');
    window.viewer = Qsx.create(host, Object.assign({ url: '/shows/' + show }, options || {}));
    viewer.ready.then(() => resolve({ status: viewer.status, slides: viewer.slideCount, client: viewer.clientSize() }));
  });
}

// The PNG's part under `box` (CSS pixels), at `dpr` device pixels each.
function crop(png, box, dpr) {
  const image = decodePng(png);
  const x0 = Math.round(box.x * dpr), y0 = Math.round(box.y * dpr);
  const width = Math.round(box.width * dpr), height = Math.round(box.height * dpr);
  const pixels = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    image.pixels.copy(pixels, y * width * 4, ((y + y0) * image.width + x0) * 4, ((y + y0) * image.width + x0 + width) * 4);
  }
  return { width, height, pixels };
}

function pdfPageTexts(pdf) {
  const file = path.join(shows, 'printed.pdf');
  fs.writeFileSync(file, pdf);
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).split('\f').slice(0, -1);
}

const nativeText = (show, k) => run(['text', path.join(shows, show), '-p', String(k)]).replace(/\n$/, '').split('\n')
  .filter((l) => l.trim() !== '');

for (const name of engineNames()) {
  test(`${name}: the viewer as readers use it`, async (t) => {
    const limits = kLimits[name];
    for (const dpr of [1, 2]) {
      const engine = await launch(name, dpr);
      try {
        await t.test(`${name} at density ${dpr}: the canvas is drawn in device pixels, as qsx render draws it`, async () => {
          const page = await engine.newPage(base + '/pages/blank.html', kViewport);
          const opened = await page.evaluate(openViewer, 'tour.qsx');
          assert.deepEqual(opened.client, kClient);
          await page.evaluate(settled);
          const backing = await page.evaluate(() => {
            const c = viewer.canvas;
            const r = c.getBoundingClientRect();
            return { width: c.width, height: c.height, dpr: devicePixelRatio, box: { x: r.left, y: r.top, width: r.width, height: r.height } };
          });
          assert.equal(backing.dpr, dpr);
          assert.deepEqual([backing.width, backing.height], [kClient.width * dpr, kClient.height * dpr]);
          const png = await page.screenshot();
          fs.writeFileSync(path.join(shots, `${name}-dpr${dpr}-slide1.png`), png);
          const shot = crop(png, backing.box, dpr);
          const file = path.join(shows, `native-${dpr}.png`);
          run(['render', path.join(shows, 'tour.qsx'), '-p', '1', '-r', String(96 * dpr), '-o', file]);
          const d = compareImages(shot, decodePng(fs.readFileSync(file)));
          fs.writeFileSync(path.join(shots, `${name}-dpr${dpr}-slide1-canvas.png`), encodePng(shot));
          assert.ok(d.mean <= limits.mean && d.offShare <= limits.off,
            `mean ${d.mean.toFixed(3)}, ${(d.offShare * 100).toFixed(3)} % of pixels off`);
          await page.close();
        });

        await t.test(`${name} at density ${dpr}: the viewer page, looked at`, async () => {
          const page = await engine.newPage(base + '/viewer.html?file=/shows/tour.qsx#slide=10', kViewport);
          await page.evaluate(settled);
          assert.equal(await page.evaluate(() => Qsx.viewers[0].currentSlide()), 10);
          fs.writeFileSync(path.join(shots, `${name}-dpr${dpr}-viewer.png`), await page.screenshot());
          await page.close();
        });
        if (dpr === 2) continue;

        await t.test(`${name}: copied text keeps its line breaks`, async () => {
          const page = await engine.newPage(base + '/pages/blank.html', kViewport);
          await page.evaluate(openViewer, 'tour.qsx');
          await page.evaluate(() => new Promise((resolve) => {
            if (viewer.textDone.size === viewer.slideCount) resolve();
            else viewer.host.addEventListener('qsx-text', resolve, { once: true });
          }));
          // The slide with the most lines.
          const counts = [];
          for (let k = 1; k <= 15; ++k) counts.push(nativeText('tour.qsx', k).length);
          const slide = counts.indexOf(Math.max(...counts)) + 1;
          const lines = await page.evaluate((k) => viewer.slideText(k), slide);
          assert.ok(lines.length >= 4, 'slide ' + slide + ' has four lines');
          const selected = await page.evaluate((k) => {
            const spans = viewer.pageBoxes[k - 1].querySelectorAll('.qsx-text');
            const range = document.createRange();
            range.setStart(spans[0].firstChild, 0);
            range.setEnd(spans[3].firstChild, spans[3].textContent.length - 1);
            const selection = getSelection();
            selection.removeAllRanges();
            selection.addRange(range);
            return selection.toString();
          }, slide);
          assert.equal(selected, lines.slice(0, 4).join('\n'));
          // Ctrl+A in the viewer: its text, every line on a line of its own.
          const all = await page.evaluate(() => {
            viewer.host.focus();
            viewer.host.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true }));
            return getSelection().toString();
          });
          assert.ok(all.includes(lines.join('\n')), 'Ctrl+A holds slide ' + slide + ' line by line');
          assert.doesNotMatch(all, /Courier NewSizes/);
          await page.close();
        });

        await t.test(`${name}: Ctrl+P before the pages are ready prints every slide, each with its text`, async () => {
          const page = await engine.newPage(base + '/viewer.html', kViewport);
          // Ctrl+P at once, while the show still loads.
          const pages = await page.evaluate(() => {
            window.printed = [];
            window.print = () => printed.push([...document.querySelectorAll('.qsx-print-page')].map((p) => ({
              image: !!p.querySelector('img') && p.querySelector('img').complete,
              text: [...p.querySelectorAll('.qsx-text')].map((s) => s.textContent).join('') })));
            show({ url: '/shows/tour.qsx' }, 'tour.qsx');
            document.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', ctrlKey: true, bubbles: true, cancelable: true }));
            return new Promise((resolve) => (function poll() {
              if (printed.length > 0) resolve(printed[0]);
              else setTimeout(poll, 20);
            })());
          });
          assert.equal(pages.length, 15);
          assert.ok(pages.every((p) => p.image), 'every page holds its picture');
          for (let k = 1; k <= 15; ++k) {
            for (const line of nativeText('tour.qsx', k)) assert.ok(pages[k - 1].text.includes(line), `page ${k}: ${line}`);
          }
          const sizes = [{ format: 'A4', landscape: true }, { format: 'A4', landscape: false },
            { format: 'Letter', landscape: true }, { format: 'Letter', landscape: false }];
          for (const size of sizes) {
            await page.evaluate(() => {
              printed.length = 0;
              document.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', ctrlKey: true, bubbles: true, cancelable: true }));
              return new Promise((resolve) => (function poll() {
                if (printed.length > 0) resolve();
                else setTimeout(poll, 20);
              })());
            });
            const pdf = await page.pdf(size);
            if (!pdf) continue;  // (WebKit's driver cannot print)
            const texts = pdfPageTexts(pdf);
            const label = `${size.format} ${size.landscape ? 'landscape' : 'portrait'}`;
            assert.equal(texts.length, 15, label + ': a page per slide');
            for (let k = 1; k <= 15; ++k) {
              const words = nativeText('tour.qsx', k).join(' ').split(/\s+/).filter((w) => /^[A-Za-z]{4,}$/.test(w));
              const found = texts[k - 1].split(/\s+/);
              for (const w of words.slice(0, 3)) assert.ok(found.includes(w), `${label}, page ${k}: "${w}"`);
            }
            if (size.format === 'A4' && size.landscape) {
              const file = path.join(shots, `${name}-print-a4-landscape.pdf`);
              fs.writeFileSync(file, pdf);
            }
          }
          await page.close();
        });

        await t.test(`${name}: wheel steps add up before a slide moves; Space pages; the scroll bar is drawn`, async () => {
          const page = await engine.newPage(base + '/pages/blank.html', kViewport);
          await page.evaluate(openViewer, 'tour.qsx');
          await page.evaluate(settled);
          const steps = await page.evaluate(() => {
            const wheel = (deltaY, deltaMode = 0) => viewer.scroller.dispatchEvent(new WheelEvent('wheel',
              { deltaY, deltaMode, bubbles: true, cancelable: true }));
            const key = (k, shiftKey = false) => viewer.host.dispatchEvent(new KeyboardEvent('keydown',
              { key: k, shiftKey, bubbles: true, cancelable: true }));
            const out = [];
            for (let i = 0; i < 3; ++i) wheel(4);
            out.push(viewer.currentSlide());
            wheel(100);
            out.push(viewer.currentSlide());
            wheel(-3, 1);
            out.push(viewer.currentSlide());
            key(' ');
            key(' ');
            out.push(viewer.currentSlide());
            key(' ', true);
            out.push(viewer.currentSlide());
            return out;
          });
          assert.deepEqual(steps, [1, 2, 1, 3, 2]);
          await page.evaluate(settled);
          const bar = await page.evaluate(() => {
            const r = viewer.bar.element.getBoundingClientRect();
            const host = viewer.host.getBoundingClientRect();
            return { x: r.left, y: r.top, width: r.width, height: r.height, right: host.right - r.right,
              client: viewer.clientSize() };
          });
          // (Firefox places the bar a fraction of a pixel off)
          assert.deepEqual([Math.round(bar.width), Math.round(bar.right) + 0, bar.client.width], [16, 0, kClient.width]);
          const image = decodePng(await page.screenshot());
          const px = (x, y) => image.pixels.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 3);
          const track = px(Math.round(bar.x + 8), Math.round(bar.y + bar.height / 2));
          assert.ok([...track].every((c) => c < 245), 'the bar is drawn: ' + [...track].join(','));
          await page.close();
        });

        await t.test(`${name}: errors are words, a malformed address included`, async () => {
          const cases = [
            { file: '/shows/paper.qsx', words: 'not a show file' },
            { file: '/shows/missing.qsx', words: 'the file could not be fetched: 404' },
            { file: '/shows/cut.qsx', words: 'the show data cannot be read whole (cut short or damaged)' },
            { query: 'http%3A%2F%2F%5B%3A%3A1', words: 'not a valid address: http://[::1' },
          ];
          for (const c of cases) {
            const page = await engine.newPage(base + '/viewer.html?file=' + (c.query || c.file), kViewport);
            const status = await page.evaluate(() => new Promise((resolve) => (function poll() {
              const v = Qsx.viewers[0];
              if (v && v.status !== null) resolve(document.getElementById('status').textContent);
              else setTimeout(poll, 20);
            })()));
            assert.equal(status, 'This file cannot be shown: ' + c.words, c.file || c.query);
            assert.deepEqual(page.errors, [], c.file || c.query);
            await page.close();
          }
        });

        await t.test(`${name}: a slide that lost something is marked, and the problems are listed`, async () => {
          const page = await engine.newPage(base + '/pages/blank.html', kViewport);
          const seen = await page.evaluate(() => new Promise((resolve) => {
            const host = document.getElementById('host');
            host.addEventListener('qsx-problems', (e) => resolve(e.detail), { once: true });
            window.viewer = Qsx.create(host, { url: '/shows/lost.qsx' });
          }));
          const native = JSON.parse(run(['info', path.join(shows, 'lost.qsx'), '--json'])).problems;
          assert.deepEqual(seen.slides.map((s) => s.map((p) => p.message)), [[], [native[0].message], []]);
          const marked = await page.evaluate(async () => {
            await viewer.ready;
            const badges = viewer.pageBoxes.map((p) => !!p.querySelector('.qsx-badge'));
            viewer.pageBoxes[1].querySelector('.qsx-badge').click();
            return { badges, panel: viewer.panel.hidden ? null : viewer.panel.textContent,
              problems: viewer.problems.slides[1].length };
          });
          assert.deepEqual(marked.badges, [false, true, false]);
          assert.equal(marked.problems, 1);
          assert.ok(marked.panel && marked.panel.includes(native[0].message), marked.panel);
          await page.close();
        });

        await t.test(`${name}: a print run lets a scroll through`, async () => {
          const page = await engine.newPage(base + '/pages/blank.html', kViewport);
          await page.evaluate(openViewer, 'tour.qsx');
          await page.evaluate(settled);
          const order = await page.evaluate(() => new Promise((resolve) => {
            const events = [];
            viewer.host.addEventListener('qsx-printready', () => {
              events.push('print');
              resolve(events);
            });
            viewer.host.addEventListener('qsx-paint', (e) => events.push('paint ' + (e.detail.scrollTop / e.detail.height + 1)));
            viewer.preparePrint();
            setTimeout(() => viewer.scrollToSlide(5), 0);
          }));
          assert.equal(order[0], 'paint 5', order.join(', '));
          await page.close();
        });

        await t.test(`${name}: shows of huge bitmaps keep the page's memory bounded`, async () => {
          for (const c of [{ viewers: 1, limitMb: kOneShowMb }, { viewers: 3, limitMb: kThreeShowsMb }]) {
            const page = await engine.newPage(base + '/pages/blank.html', kViewport);
            await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
            const before = engine.pageMemory({ resetPeaks: true });
            await page.evaluate((n) => new Promise((resolve) => {
              document.getElementById('host').remove();
              let painted = 0;
              for (let i = 0; i < n; ++i) {
                const host = document.createElement('div');
                host.style.cssText = 'width: 500px; height: 300px; display: inline-block';
                document.body.append(host);
                const v = Qsx.create(host, { url: '/shows/bitmaps.qsx' });
                host.addEventListener('qsx-paint', () => {
                  if (++painted === n) setTimeout(() => v.scrollToSlide(3), 0);
                  if (painted === n + 1) resolve();
                });
              }
            }), c.viewers);
            await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
            const afterwards = engine.pageMemory();
            let growth = 0;
            for (const [pid, m] of afterwards) growth += m.peak - (before.has(pid) ? before.get(pid).rss : 0);
            const mb = growth / 1024;
            console.log(`# ${name}: ${c.viewers} viewer(s) of huge bitmaps: the page's processes grew by ${mb.toFixed(0)} MB`);
            assert.ok(mb < c.limitMb, `${c.viewers} viewer(s): ${mb.toFixed(0)} MB, limit ${c.limitMb}`);
            await page.close();
          }
        });
      } finally {
        await engine.close();
      }
    }
  });
}
