// The browser extension (web/dist-extension, made by the web build) loaded
// unpacked into Debian's Chromium, headless, on pages served from loopback.
//   QSX_BUILD=build node --test web/tests/
// 127.0.0.1 and localhost are two sites of the same server: one is switched
// off in the popup while the other stays on.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');
const { listen } = require('../tools/serve.js');
const { decodePng, compareImages } = require('./png.js');

const repo = path.resolve(__dirname, '..', '..');
const build = path.resolve(repo, process.env.QSX_BUILD || 'build');
const qsx = path.join(build, 'qsx');
const chromiumPath = process.env.QSX_CHROMIUM || '/usr/bin/chromium';
const extension = path.join(repo, 'web', 'dist-extension');

// As in the viewer's own tests: the plug-in's window of `qsx show`, and what
// a viewer may differ from the native image by.
const kShowWindow = { width: 500, height: 300 };
const kScrollBar = 16;
const kShowClient = { width: kShowWindow.width - kScrollBar, height: kShowWindow.height };
const kMeanLimit = 1;
const kOffLimit = 0.005;
// The cookie without which the server refuses what is under /private.
const kCookie = 'qsx-reader';
// What the test page embeds, by the id of the element.
const kEmbedded = { first: 'tour.qsx', second: 'faces.qsx', third: 'figures.qsx' };
// The page's policy: no script at all, resources from itself only (frames
// also from the other site).
const kPagePolicy = "default-src 'self'; script-src 'none'; style-src 'self' 'unsafe-inline'; " +
  "frame-src 'self' http://127.0.0.1:* http://localhost:*";

let shows, server, port, profile, context, extensionOrigin;
const requests = [];

function run(args) {
  return execFileSync(qsx, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
}

function slideCount(show) {
  return run(['trace', path.join(shows, show), '-s', '8x6']).split('\n').filter((l) => l.startsWith('# slide')).length;
}

// Chromium with the unpacked extension in `profile`; its origin from its
// service worker.
async function launch() {
  const args = ['--headless=new', `--disable-extensions-except=${extension}`, `--load-extension=${extension}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const env = Object.assign({}, process.env, { FONTCONFIG_FILE: path.join(__dirname, 'fonts.conf') });
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, args, env, viewport: { width: 1600, height: 900 }, deviceScaleFactor: 1,
    // Playwright turns extensions off and hides scroll bars; the view has one.
    ignoreDefaultArgs: ['--disable-extensions', '--hide-scrollbars'],
  });
  let [worker] = context.serviceWorkers();
  if (!worker) worker = await context.waitForEvent('serviceworker');
  // (node gives a URL of a scheme it does not know no origin)
  extensionOrigin = 'chrome-extension://' + new URL(worker.url()).host;
  // Ready once its navigation rules are in place (on a first start it sets
  // them up as it is installed).
  await worker.evaluate(async () => {
    while ((await chrome.declarativeNetRequest.getDynamicRules()).length === 0) await new Promise((r) => setTimeout(r, 20));
  });
  return worker;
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
  server.on('request', (req) => requests.push({ url: req.url, dest: req.headers['sec-fetch-dest'] }));
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qsx-profile-'));
  await launch();
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  for (const dir of [shows, profile]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const site = (host) => `http://${host}:${port}`;

// The extension's viewer frames of `page` (nested ones too), by the id of the
// element each replaced, once every one has loaded and painted its show.
async function viewerFrames(page, count) {
  // (the frame's address is the extension's dynamic one, with its token)
  const isEmbed = (url) => /^chrome-extension:\/\/[^/]+\/embed\.html#[0-9a-f-]{36}$/.test(url);
  for (let attempt = 0; attempt < 300; ++attempt) {
    const frames = page.frames().filter((f) => isEmbed(f.url()));
    if (frames.length >= count) {
      const states = await Promise.all(frames.map((f) => f.evaluate(() => {
        const v = window.Qsx && Qsx.viewers[0];
        return v && v.status !== null && v.lastPaint && !v.painting && !v.dirty ? v.status : null;
      }).catch(() => null)));
      if (states.every((s) => s !== null)) {
        const byId = {};
        for (const f of frames) byId[await (await f.frameElement()).getAttribute('id')] = f;
        return byId;
      }
    }
    await page.waitForTimeout(50);
  }
  throw new Error('the viewers did not all paint');
}

// The viewer's canvas in `frame` as the page shows it, without its counter.
async function canvasShot(frame) {
  await frame.evaluate(async () => {
    for (let i = 0; i < 3; ++i) await new Promise((r) => requestAnimationFrame(r));
  });
  return decodePng(await frame.locator('canvas.qsx-canvas').screenshot());
}

function nativeShow(show) {
  const file = path.join(shows, `${show}-show.png`);
  if (!fs.existsSync(file)) run(['show', path.join(shows, show), '--scroll', '0', '-o', file]);
  return decodePng(fs.readFileSync(file));
}

async function assertDrawnAsNatively(frame, show, label) {
  const viewer = await frame.evaluate(() => ({ status: Qsx.viewers[0].status, slides: Qsx.viewers[0].slideCount,
    client: Qsx.viewers[0].clientSize() }));
  assert.equal(viewer.status, 0, label);
  assert.equal(viewer.slides, slideCount(show), label);
  assert.deepEqual(viewer.client, kShowClient, label);
  const d = compareImages(nativeShow(show), await canvasShot(frame), kShowClient);
  assert.ok(d.mean <= kMeanLimit && d.offShare <= kOffLimit,
    `${label}: mean ${d.mean.toFixed(3)}, ${(d.offShare * 100).toFixed(3)} % of pixels off`);
}

// What is left of the plug-in's elements in the page and its frame.
async function pluginElements(page) {
  const inner = page.frames().find((f) => f.url().endsWith('/pages/extension-frame.html'));
  const ids = (f) => f.evaluate(() => [...document.querySelectorAll('embed, object')]
    .map((e) => e.id + ' ' + e.getAttribute(e.tagName === 'EMBED' ? 'src' : 'data')));
  return { page: await ids(page.mainFrame()), frame: inner ? await ids(inner) : null };
}

test('every show on a page without a script becomes a viewer that draws as natively', async () => {
  const page = await context.newPage();
  // The browser does not get to load a show itself (it cannot display one,
  // and may start a download).
  const downloads = [];
  page.on('download', (d) => downloads.push(d.url()));
  // Nor does the extension fetch anything but the page and its shows.
  const fetched = [];
  page.on('request', (r) => fetched.push(r.url()));
  requests.length = 0;
  await page.goto(site('127.0.0.1') + '/pages/extension.html');
  const frames = await viewerFrames(page, 3);
  assert.deepEqual(Object.keys(frames).sort(), Object.keys(kEmbedded));
  assert.deepEqual(await pluginElements(page), { page: [], frame: [] });
  for (const [id, show] of Object.entries(kEmbedded)) await assertDrawnAsNatively(frames[id], show, id);

  // One added later, from another host that does not let the page read it:
  // the viewer frame fetches it with the extension's access.
  await page.evaluate((url) => {
    const e = document.createElement('embed');
    e.id = 'late';
    e.src = url;
    e.width = 500;
    e.height = 300;
    document.getElementById('row').append(e);
  }, site('localhost') + '/download/figures.qsx');
  const all = await viewerFrames(page, 4);
  await assertDrawnAsNatively(all.late, 'figures.qsx', 'late, from another host');
  assert.deepEqual(downloads, []);
  assert.deepEqual(requests.filter((r) => r.dest === 'embed' || r.dest === 'object'), []);
  const ours = new RegExp(`^((blob:)?chrome-extension://[^/]+/|http://(127\\.0\\.0\\.1|localhost):${port}/(pages|shows|download)/)`);
  assert.ok(fetched.some((u) => /^chrome-extension:\/\/[^/]+\/qsx-core\.wasm/.test(u)), 'requests of the frames are seen');
  assert.deepEqual(fetched.filter((u) => !ours.test(u)), []);

  // The page cannot make a viewer frame fetch an address it chose: not a
  // frame of its own with a made-up token, nor one with the token of a frame
  // the extension made (read from that frame's address), nor by posting an
  // address or bytes of its own; the static address of the frame's page is
  // not open to pages at all.
  requests.length = 0;
  const frameUrl = await page.evaluate(() => document.getElementById('first').src);
  await page.evaluate(({ frameUrl, secret, staticUrl }) => {
    for (const [id, src] of [['copy', frameUrl], ['madeup', frameUrl.replace(/#.*/, '#' + crypto.randomUUID())],
      ['static', staticUrl]]) {
      const f = document.createElement('iframe');
      f.id = id;
      f.src = src;
      f.addEventListener('load', () => {
        for (const key of ['', 'guess']) f.contentWindow.postMessage({ type: 'qsx-show', url: secret, key }, '*');
      });
      document.body.append(f);
    }
    document.getElementById('first').contentWindow.postMessage({ type: 'qsx-show', url: secret, key: 'x' }, '*');
  }, { frameUrl, secret: site('127.0.0.1') + '/shows/secret.qsx', staticUrl: extensionOrigin + '/embed.html#x' });
  await page.waitForTimeout(1500);
  assert.deepEqual(requests.filter((r) => r.url.includes('secret')), [], 'no request for the address the page chose');
  assert.equal(await page.evaluate(async (url) => fetch(url).then(() => 'read', () => 'refused'), extensionOrigin + '/embed.html'),
    'refused', 'the static address of the frame is not open to pages');
  await page.close();
});

// The standalone viewer in `frame`, once its show is painted.
async function standaloneViewer(frame) {
  await frame.waitForFunction(() => {
    const v = window.Qsx && Qsx.viewers[0];
    return v && v.status !== null && v.lastPaint && !v.painting && !v.dirty;
  });
  return frame.evaluate(() => ({ status: Qsx.viewers[0].status, slides: Qsx.viewers[0].slideCount,
    client: Qsx.viewers[0].clientSize() }));
}

test('a link to a show, its address or a frame of it opens the standalone viewer instead of a download', async () => {
  const on = site('127.0.0.1');
  await context.addCookies([{ name: kCookie, value: '1', url: on }]);
  const cases = [
    { how: 'address of a show served as its type', show: 'tour.qsx', url: on + '/shows/tour.qsx' },
    { how: 'link to a show served as bytes, with a query', show: 'figures.qsx', link: '#link',
      url: on + '/download/figures.qsx?from=page&name=a+b' },
    { how: 'address of a show only for the reader\'s cookie', show: 'faces.qsx', url: on + '/private/faces.qsx' },
    { how: 'frame whose address is a show', show: 'tour.qsx', frame: true, url: on + '/download/tour.qsx' },
  ];
  for (const c of cases) {
    const page = await context.newPage();
    const downloads = [];
    page.on('download', (d) => downloads.push(d.url()));
    let frame = page.mainFrame();
    if (c.link) {
      await page.goto(on + '/pages/extension.html');
      await Promise.all([page.waitForURL(extensionOrigin + '/**'), page.click(c.link)]);
    } else if (c.frame) {
      await page.goto(on + '/pages/extension.html');
      await page.evaluate((url) => {
        const f = document.createElement('iframe');
        f.id = 'show-frame';
        f.src = url;
        f.style.cssText = 'width: 700px; height: 500px; border: 0';
        document.body.append(f);
      }, c.url);
      frame = await (await page.waitForSelector('#show-frame')).contentFrame();
      await frame.waitForLoadState();
    } else {
      await page.goto(c.url);
    }
    // The show's address is handed over exactly as it was.
    assert.equal(frame.url(), extensionOrigin + '/viewer.html#file=' + c.url, c.how);
    const viewer = await standaloneViewer(frame);
    assert.equal(viewer.status, 0, c.how);
    assert.equal(viewer.slides, slideCount(c.show), c.how);
    const file = path.join(shows, `viewer-${c.show}.png`);
    run(['render', path.join(shows, c.show), '-p', '1', '-s', `${viewer.client.width}x${viewer.client.height}`, '-o', file]);
    const d = compareImages(await canvasShot(frame), decodePng(fs.readFileSync(file)));
    assert.ok(d.mean <= kMeanLimit && d.offShare <= kOffLimit, `${c.how}: mean ${d.mean.toFixed(3)}`);
    assert.deepEqual(downloads, [], c.how);
    await page.close();
  }
  // (The cookie is what lets the reader have that show.)
  assert.equal((await fetch(on + '/private/faces.qsx')).status, 403);
});

// The extension's toolbar popup over `page`. Playwright does not attach to a
// popup, so it is reached through the browser's own protocol.
async function openPopup(page, worker) {
  await page.bringToFront();
  await worker.evaluate(() => chrome.action.openPopup());
  const cdp = await context.browser().newBrowserCDPSession();
  let target;
  for (let i = 0; i < 100 && !target; ++i) {
    target = (await cdp.send('Target.getTargets')).targetInfos.find((t) => t.url === extensionOrigin + '/popup.html');
    if (!target) await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(target, 'the popup opened');
  const { sessionId } = await cdp.send('Target.attachToTarget', { targetId: target.targetId, flatten: false });
  const pending = new Map();
  let next = 1;
  cdp.on('Target.receivedMessageFromTarget', (e) => {
    const m = JSON.parse(e.message);
    if (pending.has(m.id)) pending.get(m.id)(m);
  });
  const evaluate = async (expression) => {
    const id = next++;
    const answer = new Promise((resolve) => pending.set(id, resolve));
    await cdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method: 'Runtime.evaluate',
      params: { expression, awaitPromise: true, returnByValue: true } }) });
    const m = await answer;
    if (m.error || m.result.exceptionDetails) throw new Error('popup: ' + JSON.stringify(m.error || m.result.exceptionDetails));
    return m.result.result.value;
  };
  // Ready once it knows the site and its switch.
  for (let i = 0; i < 100; ++i) {
    if (await evaluate('!document.getElementById("on").disabled')) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    state: () => evaluate('({ site: document.getElementById("site").textContent, on: document.getElementById("on").checked })'),
    // Clicks the switch; the popup reloads the page.
    toggle: async () => {
      const reloaded = page.waitForEvent('load');
      await evaluate('document.getElementById("on").click()');
      await reloaded;
    },
    close: async () => {
      await cdp.send('Target.closeTarget', { targetId: target.targetId }).catch(() => {});
      await cdp.detach();
    },
  };
}

async function assertNothingReplaced(page, label) {
  // Long enough for the extension to have acted had it been on.
  await page.waitForTimeout(500);
  // As the page has them, sources and all.
  assert.deepEqual(await pluginElements(page), {
    page: ['first /shows/tour.qsx', 'second /shows/faces.qsx'], frame: ['third /shows/figures.qsx'] }, label);
  assert.deepEqual(page.frames().filter((f) => f.url().startsWith('chrome-extension:')), [], label);
}

// Whether navigating to `url` downloads it (rather than opening the viewer).
async function downloads(url) {
  const page = await context.newPage();
  const download = page.waitForEvent('download', { timeout: 5000 }).then(() => true, () => false);
  await page.goto(url).catch(() => {});
  const result = await download;
  await page.close();
  return result;
}

test('a site switched off in the popup keeps its embeds and downloads its shows; the choice is kept', async () => {
  let worker = context.serviceWorkers()[0];
  const off = site('localhost');
  let page = await context.newPage();
  await page.goto(off + '/pages/extension.html');
  await viewerFrames(page, 3);
  let popup = await openPopup(page, worker);
  assert.deepEqual(await popup.state(), { site: 'localhost', on: true });
  await popup.toggle();
  await popup.close();
  await assertNothingReplaced(page, 'switched off');
  // A frame goes by the site of its tab, not its own.
  await page.evaluate((url) => {
    const frame = document.createElement('iframe');
    frame.id = 'other';
    frame.src = url;
    document.getElementById('row').append(frame);
  }, site('127.0.0.1') + '/pages/extension-frame.html');
  const otherFrame = await (await page.waitForSelector('#other')).contentFrame();
  await otherFrame.waitForLoadState();
  await page.waitForTimeout(500);
  assert.deepEqual(await otherFrame.evaluate(() => [...document.querySelectorAll('embed')].map((e) => e.src)),
    [site('127.0.0.1') + '/shows/figures.qsx'],
    'a frame of a site that is on, in a tab of one that is off');
  assert.equal(await downloads(off + '/download/tour.qsx'), true, 'a show of the site switched off downloads');

  // The other site is still on.
  const other = await context.newPage();
  await other.goto(site('127.0.0.1') + '/pages/extension.html');
  await viewerFrames(other, 3);
  await other.close();
  await page.close();

  // After a restart: still off, and navigations to shows elsewhere still
  // open the viewer.
  await context.close();
  worker = await launch();
  page = await context.newPage();
  await page.goto(off + '/pages/extension.html');
  await assertNothingReplaced(page, 'after a restart');
  const viewerPage = await context.newPage();
  await viewerPage.goto(site('127.0.0.1') + '/shows/faces.qsx');
  assert.equal((await standaloneViewer(viewerPage.mainFrame())).status, 0);
  await viewerPage.close();

  // And back on.
  popup = await openPopup(page, worker);
  assert.deepEqual(await popup.state(), { site: 'localhost', on: false });
  await popup.toggle();
  await popup.close();
  await viewerFrames(page, 3);
  assert.deepEqual(await pluginElements(page), { page: [], frame: [] });
  await page.close();
});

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
