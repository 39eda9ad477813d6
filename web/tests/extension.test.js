// The browser extension (web/dist-extension, made by the web build) in
// Debian's Chromium and in firefox-esr (extension_engines.js), headless, on
// pages served from loopback.
//   QSX_BUILD=build node --test web/tests/extension.test.js   (QSX_ENGINES=firefox: one)
// 127.0.0.1 and localhost are two sites of the same server: one is switched
// off while the other stays on.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { listen } = require('../tools/serve.js');
const { decodePng, compareImages } = require('./png.js');
const { launchExtension, extensionEngineNames, until } = require('./extension_engines.js');

const repo = path.resolve(__dirname, '..', '..');
const build = path.resolve(repo, process.env.QSX_BUILD || 'build');
const qsx = path.join(build, 'qsx');
const extension = path.join(repo, 'web', 'dist-extension');

// As in the viewer's own tests: the plug-in's window of `qsx show`, and what
// a viewer may differ from the native image by (Firefox's canvas, as in the
// viewer's tests, a little more).
const kShowWindow = { width: 500, height: 300 };
const kScrollBar = 16;
const kShowClient = { width: kShowWindow.width - kScrollBar, height: kShowWindow.height };
const kLimits = { chromium: { mean: 1, off: 0.005 }, firefox: { mean: 1.5, off: 0.01 } };
// The cookie without which the server refuses what is under /private.
const kCookie = 'qsx-reader';
// What the test page embeds, by the id of the element.
const kEmbedded = { first: 'tour.qsx', second: 'faces.qsx', third: 'figures.qsx' };
// The page's policy: no script at all, resources from itself only (frames
// also from the other site).
const kPagePolicy = "default-src 'self'; script-src 'none'; style-src 'self' 'unsafe-inline'; " +
  "frame-src 'self' http://127.0.0.1:* http://localhost:*";
// What the browser may load itself of the test page's shows: none in
// Chromium; Firefox may send the request for an embed's or an object's
// source as the element is parsed, before any content script can take the
// source off (it then neither shows nor downloads it, and the viewer in its
// place takes the bytes the script fetched).
const kBrowserMayLoad = { chromium: [],
  firefox: ['/shows/tour.qsx', '/shows/faces.qsx', '/shows/figures.qsx', '/download/figures.qsx'] };
// Whether the driver reports the requests of the extension's frames in a
// page: Firefox's does not, so there only the page's own are checked.
const kSeesFrameRequests = { chromium: true, firefox: false };
const kEmbedPage = /^(chrome|moz)-extension:\/\/[^/]+\/embed\.html#[0-9a-f-]{36}$/;

let shows, server, port;
const requests = [];

function run(args) {
  return execFileSync(qsx, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
}

function slideCount(show) {
  return run(['trace', path.join(shows, show), '-s', '8x6']).split('\n').filter((l) => l.startsWith('# slide')).length;
}

before(async () => {
  shows = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-extension-'));
  execFileSync(path.join(build, 'make_tour'), [path.join(shows, 'tour.qsx')]);
  execFileSync(path.join(build, 'make_web_shows'), [shows]);
  // /download serves the shows as many servers send them; /private only to
  // a reader with the cookie.
  server = await listen({ '/shows': shows, '/download': shows, '/private': shows,
                          '/pages': path.join(__dirname, 'pages') }, 0,
    (pathname, req) => {
      if (pathname.startsWith('/download/')) return { 'Content-Type': 'application/octet-stream' };
      if (pathname.startsWith('/private/')) return (req.headers.cookie || '').includes(kCookie + '=1') ? {} : null;
      if (pathname.startsWith('/pages/extension')) return { 'Content-Security-Policy': kPagePolicy };
      return {};
    });
  port = server.address().port;
  server.on('request', (req) => requests.push({ url: req.url, dest: req.headers['sec-fetch-dest'],
    origin: req.headers.origin || null }));
});

after(() => {
  if (server) server.close();
  if (shows) fs.rmSync(shows, { recursive: true, force: true });
});

const site = (host) => `http://${host}:${port}`;

// The extension's viewer frames of `page` (nested ones too), by the id of the
// element each replaced, once every one has loaded and painted its show.
function viewerFrames(page, count) {
  return until(count + ' viewers to paint', async () => {
    const frames = [];
    // (the frame's address is the extension's dynamic one, with its token)
    for (const f of page.frames()) if (kEmbedPage.test(await f.location())) frames.push(f);
    if (frames.length < count) return undefined;
    const states = await Promise.all(frames.map((f) => f.evaluate(() => {
      const v = window.Qsx && Qsx.viewers[0];
      return v && v.status !== null && v.lastPaint && !v.painting && !v.dirty ? v.status : null;
    }).catch(() => null)));
    if (!states.every((st) => st !== null)) return undefined;
    const byId = {};
    for (const f of frames) byId[(await f.element()).id] = f;
    return byId;
  }, 20000);
}

// The viewer's canvas in `frame` against `native`, as the page shows it.
async function compareCanvas(page, frame, native, size) {
  await frame.evaluate(async () => {
    for (let i = 0; i < 3; ++i) await new Promise((r) => requestAnimationFrame(r));
  });
  const at = await frame.offset();
  const box = await frame.evaluate(() => {
    const r = document.querySelector('canvas.qsx-canvas').getBoundingClientRect();
    return [r.left, r.top];
  });
  const shot = decodePng(await page.screenshot());
  return compareImages(shot, native, { ax: Math.round(at.x + box[0]), ay: Math.round(at.y + box[1]),
    width: size.width, height: size.height });
}

function nativeShow(show) {
  const file = path.join(shows, `${show}-show.png`);
  if (!fs.existsSync(file)) run(['show', path.join(shows, show), '--scroll', '0', '-o', file]);
  return decodePng(fs.readFileSync(file));
}

async function assertDrawnAsNatively(name, page, frame, show, label) {
  const viewer = await frame.evaluate(() => ({ status: Qsx.viewers[0].status, slides: Qsx.viewers[0].slideCount,
    client: Qsx.viewers[0].clientSize() }));
  assert.equal(viewer.status, 0, label);
  assert.equal(viewer.slides, slideCount(show), label);
  assert.deepEqual(viewer.client, kShowClient, label);
  const d = await compareCanvas(page, frame, nativeShow(show), kShowClient);
  assert.ok(d.mean <= kLimits[name].mean && d.offShare <= kLimits[name].off,
    `${label}: mean ${d.mean.toFixed(3)}, ${(d.offShare * 100).toFixed(3)} % of pixels off`);
}

// What is left of the plug-in's elements in the page and its frame.
async function pluginElements(page) {
  let inner = null;
  for (const f of page.frames()) if ((await f.location()).endsWith('/pages/extension-frame.html')) inner = f;
  const ids = (f) => f.evaluate(() => [...document.querySelectorAll('embed, object')]
    .map((e) => e.id + ' ' + e.getAttribute(e.tagName === 'EMBED' ? 'src' : 'data')));
  return { page: await page.evaluate(() => [...document.querySelectorAll('embed, object')]
    .map((e) => e.id + ' ' + e.getAttribute(e.tagName === 'EMBED' ? 'src' : 'data'))), frame: inner ? await ids(inner) : null };
}

// The standalone viewer in `frame`, once its show is painted.
async function standaloneViewer(frame) {
  await until('the standalone viewer to paint', () => frame.evaluate(() => {
    const v = window.Qsx && Qsx.viewers[0];
    return v && v.status !== null && v.lastPaint && !v.painting && !v.dirty ? true : undefined;
  }).catch(() => undefined));
  return frame.evaluate(() => ({ status: Qsx.viewers[0].status, slides: Qsx.viewers[0].slideCount,
    client: Qsx.viewers[0].clientSize() }));
}

async function assertNothingReplaced(page, label) {
  // Long enough for the extension to have acted had it been on.
  await new Promise((r) => setTimeout(r, 500));
  // As the page has them, sources and all.
  assert.deepEqual(await pluginElements(page), {
    page: ['first /shows/tour.qsx', 'second /shows/faces.qsx'], frame: ['third /shows/figures.qsx'] }, label);
  for (const f of page.frames()) assert.doesNotMatch(await f.location(), /-extension:/, label);
}

// Whether navigating to `url` downloads it (rather than opening the viewer).
async function downloads(browser, url) {
  const before = browser.downloads();
  const page = await browser.newPage();
  // (a navigation that downloads may never end for the driver: its wait is
  // cut short, or its timer would hold the tests open)
  page.raw.goto(url, { timeout: 5000 }).catch(() => {});
  const result = await until('a download', () => (browser.downloads() > before ? true : undefined), 5000)
    .catch(() => false);
  await page.close();
  return result;
}

for (const name of extensionEngineNames()) {
  test(`${name}: the extension`, async (t) => {
    const dirs = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-profile-'));
    const browser = await launchExtension(name, { extension, profile: path.join(dirs, 'profile'),
      downloads: path.join(dirs, 'downloads'), site: site('127.0.0.1') });
    const origin = browser.origin;
    try {
      await t.test(`${name}: every show on a page without a script becomes a viewer that draws as natively`, async () => {
        const page = await browser.newPage();
        // The browser does not get to load a show itself (it cannot display
        // one, and may start a download).
        const downloadsBefore = browser.downloads();
        // Nor does the extension fetch anything but the page and its shows.
        const fetched = [];
        page.raw.on('request', (r) => fetched.push(r.url()));
        requests.length = 0;
        await page.goto(site('127.0.0.1') + '/pages/extension.html');
        const frames = await viewerFrames(page, 3);
        assert.deepEqual(Object.keys(frames).sort(), Object.keys(kEmbedded));
        assert.deepEqual(await pluginElements(page), { page: [], frame: [] });
        for (const [id, show] of Object.entries(kEmbedded)) await assertDrawnAsNatively(name, page, frames[id], show, id);
        // Each show was fetched once, as the page fetches (no origin of the
        // extension's), and handed to its frame; the browser itself loads
        // none of them (but for Firefox's early requests).
        const browserLoads = (r) => r.dest === 'embed' || r.dest === 'object';
        const assertNoBrowserLoads = () => {
          const loaded = requests.filter(browserLoads).map((r) => r.url);
          assert.ok(loaded.every((u) => kBrowserMayLoad[name].includes(u)), 'the browser loaded ' + loaded.join(', '));
        };
        assert.deepEqual(requests.filter((r) => r.url.startsWith('/shows/') && !browserLoads(r)).map((r) => [r.url, r.origin])
          .sort(), Object.values(kEmbedded).map((show) => ['/shows/' + show, null]).sort());
        assertNoBrowserLoads();

        // One added later, from another host that does not let the page read
        // it: the viewer frame fetches it with the extension's access.
        await page.evaluate((url) => {
          const e = document.createElement('embed');
          e.id = 'late';
          e.src = url;
          e.width = 500;
          e.height = 300;
          document.getElementById('row').append(e);
        }, site('localhost') + '/download/figures.qsx');
        const all = await viewerFrames(page, 4);
        await assertDrawnAsNatively(name, page, all.late, 'figures.qsx', 'late, from another host');
        assert.equal(browser.downloads(), downloadsBefore, 'no download');
        assertNoBrowserLoads();
        const ours = new RegExp(`^((blob:)?(chrome|moz)-extension://[^/]+/|http://(127\\.0\\.0\\.1|localhost):${port}` +
          '/((pages|shows|download)/|favicon\\.ico$))');
        assert.equal(fetched.some((u) => /-extension:\/\/[^/]+\/qsx-core\.wasm/.test(u)), kSeesFrameRequests[name],
          'requests of the frames are seen');
        assert.deepEqual(fetched.filter((u) => !ours.test(u)), []);

        // The page cannot make the extension fetch an address it chose: not
        // by a frame of its own with a made-up token, nor one with the token
        // of a frame the extension made (read from that frame's address), nor
        // by posting an address or bytes of its own; not by a frame or a tab
        // of the standalone viewer with an address (in its query, in its
        // hash, with a key it made up). Chromium's frames come at an address
        // of the extension's made for the session: its static one is not open
        // to pages at all. (Firefox's extension address is one of its own,
        // made for the profile, and is the only one.)
        requests.length = 0;
        const frameUrl = await page.evaluate(() => document.getElementById('first').src);
        const secret = site('127.0.0.1') + '/shows/secret.qsx';
        const viewerUrl = origin + '/viewer.html';
        const staticUrl = origin + '/embed.html#x';
        // (node gives a URL of a scheme it does not know no origin)
        const staticOpen = frameUrl.startsWith(origin + '/');
        await page.evaluate(({ frameUrl, secret, staticUrl, viewerUrl }) => {
          const made = [frameUrl, frameUrl.replace(/#.*/, '#' + crypto.randomUUID()), staticUrl,
            viewerUrl + '#file=' + secret, viewerUrl + '?file=' + encodeURIComponent(secret),
            viewerUrl + '#key=' + crypto.randomUUID() + '&file=' + secret];
          for (const src of made) {
            const f = document.createElement('iframe');
            f.className = 'made';
            f.src = src;
            f.addEventListener('load', () => {
              for (const key of ['', 'guess']) f.contentWindow.postMessage({ type: 'qsx-show', url: secret, key }, '*');
            });
            document.body.append(f);
          }
          document.getElementById('first').contentWindow.postMessage({ type: 'qsx-show', url: secret, key: 'x' }, '*');
        }, { frameUrl, secret, staticUrl, viewerUrl });
        // A page that sends its tab to the viewer with the address.
        const tab = await browser.newPage();
        await tab.goto(site('127.0.0.1') + '/pages/extension-frame.html');
        await tab.evaluate((url) => { location.href = url; }, viewerUrl + '#file=' + secret);
        // Each of the extension's pages the page made has decided: a frame of
        // the embed's page shows nothing, a viewer page says it was not handed
        // the address (or, with it in its query, waits for a show to be opened).
        const made = await until('the frames the page made', async () => {
          const out = [];
          for (const f of page.frames()) {
            if ((await f.location()).startsWith(origin) && (await f.element()).className === 'made') out.push(f);
          }
          return out.length === (staticOpen ? 6 : 5) && (await tab.location()).startsWith(origin) ? out.concat([tab]) : undefined;
        });
        const decided = await Promise.all(made.map(async (f) => {
          await until('the page to decide', () => f.evaluate(() => (document.readyState === 'complete' && window.Qsx &&
            (location.pathname === '/embed.html' ? Qsx.viewers.length > 0
              : location.search !== '' || document.getElementById('status').textContent !== '') ? true : undefined))
            .catch(() => undefined));
          return f.evaluate(() => ({ page: location.pathname, viewers: Qsx.viewers.map((v) => v.options.url || v.options.data || null),
            status: location.pathname === '/viewer.html' ? document.getElementById('status').textContent : undefined }));
        }));
        const notOpened = 'Not opened: the extension did not hand this address over';
        const expected = [['/viewer.html', [], ''], ['/viewer.html', [], notOpened], ['/viewer.html', [], notOpened],
          ['/viewer.html', [], notOpened]];
        for (let i = 0; i < (staticOpen ? 3 : 2); ++i) expected.push(['/embed.html', [null], undefined]);
        assert.deepEqual(decided.map((d) => [d.page, d.viewers, d.status]).sort(), expected.sort());
        await tab.close();
        assert.deepEqual(requests.filter((r) => r.url.includes('secret')), [], 'no request for the address the page chose');
        if (!staticOpen) {
          assert.equal(await page.evaluate(async (url) => fetch(url).then(() => 'read', () => 'refused'), origin + '/embed.html'),
            'refused', 'the static address of the frame is not open to pages');
        }
        await page.close();
      });

      await t.test(`${name}: a link to a show, its address or a frame of it opens the standalone viewer instead of a download`, async () => {
        const on = site('127.0.0.1');
        await browser.addCookie({ name: kCookie, value: '1', url: on });
        const cases = [
          { how: 'address of a show served as its type', show: 'tour.qsx', url: on + '/shows/tour.qsx' },
          { how: 'link to a show served as bytes, with a query', show: 'figures.qsx', link: '#link',
            url: on + '/download/figures.qsx?from=page&name=a+b' },
          { how: 'address of a show only for the reader\'s cookie', show: 'faces.qsx', url: on + '/private/faces.qsx' },
          { how: 'frame whose address is a show', show: 'tour.qsx', frame: true, url: on + '/download/tour.qsx' },
        ];
        for (const c of cases) {
          const page = await browser.newPage();
          const downloadsBefore = browser.downloads();
          let frame = page;
          if (c.link) {
            await page.goto(on + '/pages/extension.html');
            await page.click(c.link);
          } else if (c.frame) {
            await page.goto(on + '/pages/extension.html');
            await page.evaluate((url) => {
              const f = document.createElement('iframe');
              f.id = 'show-frame';
              f.src = url;
              f.style.cssText = 'width: 700px; height: 500px; border: 0';
              document.body.append(f);
            }, c.url);
            frame = await until('the frame of the show', async () => {
              for (const f of page.frames()) if ((await f.location()).startsWith(origin + '/viewer.html')) return f;
              return undefined;
            });
          } else {
            await page.goto(c.url);
          }
          // The show's address is handed over exactly as it was, behind the key.
          const at = await until('the viewer', async () => {
            const l = await frame.location();
            return l.startsWith(origin) ? l : undefined;
          });
          assert.equal(at.replace(/#key=[0-9a-f-]{36}&/, '#'), origin + '/viewer.html#file=' + c.url, c.how);
          const viewer = await standaloneViewer(frame);
          assert.equal(viewer.status, 0, c.how);
          assert.equal(viewer.slides, slideCount(c.show), c.how);
          const file = path.join(shows, `viewer-${c.show}.png`);
          run(['render', path.join(shows, c.show), '-p', '1', '-s', `${viewer.client.width}x${viewer.client.height}`, '-o', file]);
          const d = await compareCanvas(page, frame, decodePng(fs.readFileSync(file)), viewer.client);
          assert.ok(d.mean <= kLimits[name].mean && d.offShare <= kLimits[name].off, `${c.how}: mean ${d.mean.toFixed(3)}`);
          assert.equal(browser.downloads(), downloadsBefore, c.how);
          await page.close();
        }
        // (The cookie is what lets the reader have that show.)
        assert.equal((await fetch(on + '/private/faces.qsx')).status, 403);
      });

      await t.test(`${name}: a site switched off keeps its embeds and downloads its shows; the choice is kept`, async () => {
        const off = site('localhost');
        let page = await browser.newPage();
        await page.goto(off + '/pages/extension.html');
        await viewerFrames(page, 3);
        assert.deepEqual(await browser.switchSite(page), { site: 'localhost', on: true });
        await assertNothingReplaced(page, 'switched off');
        // A frame goes by the site of its tab, not its own.
        await page.evaluate((url) => {
          const frame = document.createElement('iframe');
          frame.id = 'other';
          frame.src = url;
          document.getElementById('row').append(frame);
        }, site('127.0.0.1') + '/pages/extension-frame.html');
        const otherFrame = await until('the other frame', async () => {
          for (const f of page.frames()) {
            if ((await f.location()).startsWith(site('127.0.0.1')) &&
                await f.evaluate(() => document.readyState === 'complete')) return f;
          }
          return undefined;
        });
        await new Promise((r) => setTimeout(r, 500));
        assert.deepEqual(await otherFrame.evaluate(() => [...document.querySelectorAll('embed')].map((e) => e.src)),
          [site('127.0.0.1') + '/shows/figures.qsx'],
          'a frame of a site that is on, in a tab of one that is off');
        assert.equal(await downloads(browser, off + '/download/tour.qsx'), true, 'a show of the site switched off downloads');

        // The other site is still on.
        const other = await browser.newPage();
        await other.goto(site('127.0.0.1') + '/pages/extension.html');
        await viewerFrames(other, 3);
        await other.close();
        await page.close();

        // After a restart: still off, and navigations to shows elsewhere still
        // open the viewer.
        await browser.restart();
        page = await browser.newPage();
        await page.goto(off + '/pages/extension.html');
        await assertNothingReplaced(page, 'after a restart');
        const viewerPage = await browser.newPage();
        await viewerPage.goto(site('127.0.0.1') + '/shows/faces.qsx');
        assert.equal((await standaloneViewer(viewerPage)).status, 0);
        await viewerPage.close();

        // And back on.
        assert.deepEqual(await browser.switchSite(page), { site: 'localhost', on: false });
        await viewerFrames(page, 3);
        assert.deepEqual(await pluginElements(page), { page: [], frame: [] });
        await page.close();
      });
    } finally {
      await browser.close();
      fs.rmSync(dirs, { recursive: true, force: true });
    }
  });
}

// The files of a zip archive: name -> bytes (stored or deflated entries).
function readZip(buffer) {
  const end = buffer.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, 'a zip archive');
  const count = buffer.readUInt16LE(end + 10);
  let at = buffer.readUInt32LE(end + 16);
  const files = new Map();
  for (let i = 0; i < count; ++i) {
    assert.equal(buffer.readUInt32LE(at), 0x02014b50, 'a central directory entry');
    const method = buffer.readUInt16LE(at + 10);
    const packed = buffer.readUInt32LE(at + 20);
    const size = buffer.readUInt32LE(at + 24);
    const nameLength = buffer.readUInt16LE(at + 28);
    const skip = nameLength + buffer.readUInt16LE(at + 30) + buffer.readUInt16LE(at + 32);
    const name = buffer.toString('utf8', at + 46, at + 46 + nameLength);
    const local = buffer.readUInt32LE(at + 42);
    const start = local + 30 + buffer.readUInt16LE(local + 26) + buffer.readUInt16LE(local + 28);
    const data = buffer.subarray(start, start + packed);
    files.set(name, method === 8 ? zlib.inflateRawSync(data) : Buffer.from(data));
    assert.equal(files.get(name).length, size, name);
    at += 46 + skip;
  }
  return files;
}

function filesOf(dir, prefix = '') {
  const out = new Map();
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) for (const [k, v] of filesOf(file, prefix + entry.name + '/')) out.set(k, v);
    else out.set(prefix + entry.name, fs.readFileSync(file));
  }
  return out;
}

test('the package for the stores holds the unpacked extension, its manifest at the top', () => {
  const zip = readZip(fs.readFileSync(path.join(repo, 'web', 'qsx-extension.zip')));
  const folder = filesOf(extension);
  assert.deepEqual([...zip.keys()].sort(), [...folder.keys()].sort());
  for (const [name, bytes] of folder) assert.ok(zip.get(name).equals(bytes), name + ' as in the folder');
  const manifest = JSON.parse(zip.get('manifest.json'));
  // Every file the manifest names is in the package.
  const named = [manifest.background.service_worker, ...manifest.background.scripts, manifest.action.default_popup,
    ...Object.values(manifest.icons), ...Object.values(manifest.action.default_icon),
    ...manifest.content_scripts.flatMap((c) => c.js), ...manifest.web_accessible_resources.flatMap((w) => w.resources)];
  for (const name of named) assert.ok(zip.has(name), name);
});
