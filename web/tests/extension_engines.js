// The browser extension (web/dist-extension) in two engines, behind one
// small driver:
//   chromium  Debian's Chromium through playwright-core: the unpacked folder
//             loaded with --load-extension into a profile of its own
//   firefox   Debian's firefox-esr through puppeteer-core over WebDriver BiDi:
//             the folder installed with webExtension.install (a temporary
//             add-on, at a moz-extension UUID fixed by a preference), the
//             pages in a user context that saves downloads into a folder
// A browser answers origin, extensionEval(fn, arg) (in one of the
// extension's own pages), newPage(), addCookie({ name, value, url }),
// downloads() (how many so far), switchSite(page) (the popup's switch for the
// page's site: the state it showed, then switched, the page reloaded),
// restart() and close(). A page answers goto(url), location(), evaluate(fn,
// arg), click(selector), frames(), offset() and screenshot() (the viewport as
// PNG); a frame answers location(), evaluate(fn, arg), element() (its
// element's id and class) and offset() (its top left corner in the viewport).
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const fontsConf = path.join(__dirname, 'fonts.conf');
const env = () => Object.assign({}, process.env, { FONTCONFIG_FILE: fontsConf });
const kViewport = { width: 1600, height: 900 };

// Polls `fn` until it answers something other than undefined.
async function until(what, fn, timeoutMs = 10000) {
  const t0 = Date.now();
  for (;;) {
    const value = await fn();
    if (value !== undefined) return value;
    if (Date.now() - t0 > timeoutMs) throw new Error('waited in vain for ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// A frame of either driver: its own location (Firefox's driver keeps the
// first address of a frame whose page is the extension's) and its offset in
// the viewport through the frames above it (theirs have no border).
function wrapFrame(frame) {
  return {
    raw: frame,
    location: () => frame.evaluate(() => location.href).catch(() => ''),
    evaluate: (fn, arg) => frame.evaluate(fn, arg),
    element: async () => {
      const el = await frame.frameElement();
      return el.evaluate((e) => ({ id: e.id, className: e.className }));
    },
    offset: async () => {
      let x = 0, y = 0;
      for (let f = frame; f.parentFrame(); f = f.parentFrame()) {
        const el = await f.frameElement();
        const r = await el.evaluate((e) => { const b = e.getBoundingClientRect(); return [b.left, b.top]; });
        x += r[0];
        y += r[1];
      }
      return { x, y };
    },
  };
}

function wrapPage(page, screenshot) {
  return {
    raw: page,
    goto: (url) => page.goto(url),
    location: () => page.evaluate(() => location.href).catch(() => ''),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    click: (selector) => page.click(selector),
    frames: () => page.frames().map(wrapFrame),
    offset: async () => ({ x: 0, y: 0 }),
    screenshot,
    close: () => page.close(),
  };
}

class ChromiumExtension {
  constructor({ extension, profile }) {
    this.extension = extension;
    this.profile = profile;
    this.seen = 0;
  }

  // Chromium with the unpacked extension; its origin from its service
  // worker, ready once its navigation rules are in place (on a first start
  // it sets them up as it is installed).
  async launch() {
    const { chromium } = require('playwright-core');
    const args = ['--headless=new', `--disable-extensions-except=${this.extension}`, `--load-extension=${this.extension}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    this.context = await chromium.launchPersistentContext(this.profile, {
      executablePath: process.env.QSX_CHROMIUM || '/usr/bin/chromium', args, env: env(), viewport: kViewport,
      deviceScaleFactor: 1,
      // Playwright turns extensions off and hides scroll bars; the view has one.
      ignoreDefaultArgs: ['--disable-extensions', '--hide-scrollbars'],
    });
    this.context.on('page', (p) => p.on('download', () => ++this.seen));
    for (const p of this.context.pages()) p.on('download', () => ++this.seen);
    let [worker] = this.context.serviceWorkers();
    if (!worker) worker = await this.context.waitForEvent('serviceworker');
    this.worker = worker;
    // (node gives a URL of a scheme it does not know no origin)
    this.origin = 'chrome-extension://' + new URL(worker.url()).host;
    await worker.evaluate(async () => {
      while ((await chrome.declarativeNetRequest.getDynamicRules()).length === 0) await new Promise((r) => setTimeout(r, 20));
    });
  }

  extensionEval(fn, arg) {
    return this.worker.evaluate(fn, arg);
  }

  async newPage() {
    const page = await this.context.newPage();
    return wrapPage(page, () => page.screenshot());
  }

  addCookie(cookie) {
    return this.context.addCookies([cookie]);
  }

  downloads() {
    return this.seen;
  }

  // The toolbar popup over `page`: Playwright does not attach to a popup, so
  // it is reached through the browser's own protocol.
  async switchSite(page) {
    await page.raw.bringToFront();
    await this.worker.evaluate(() => chrome.action.openPopup());
    const cdp = await this.context.browser().newBrowserCDPSession();
    const target = await until('the popup', async () => (await cdp.send('Target.getTargets')).targetInfos
      .find((t) => t.url === this.origin + '/popup.html'));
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
    await until('the popup\'s switch', async () => (await evaluate('!document.getElementById("on").disabled')) || undefined);
    const state = await evaluate('({ site: document.getElementById("site").textContent, on: document.getElementById("on").checked })');
    // The popup reloads the page.
    const reloaded = page.raw.waitForEvent('load');
    await evaluate('document.getElementById("on").click()');
    await reloaded;
    await cdp.send('Target.closeTarget', { targetId: target.targetId }).catch(() => {});
    await cdp.detach();
    return state;
  }

  async restart() {
    await this.context.close();
    await this.launch();
  }

  close() {
    return this.context ? this.context.close() : undefined;
  }
}

// The extension's id in Firefox (its manifest's gecko id) and the UUID of its
// moz-extension origin.
const kGeckoId = 'viewer@qsx';
const kFirefoxUuid = '7f3c0a52-9d1e-4b6a-8c2f-5e4d3b2a1f09';

class FirefoxExtension {
  constructor({ extension, profile, downloads, site }) {
    this.extension = extension;
    this.profile = profile;
    this.downloadDir = downloads;
    // A page of the test server, from which the extension's viewer page is
    // reached (WebDriver does not open the extension's pages itself).
    this.site = site;
    this.origin = 'moz-extension://' + kFirefoxUuid;
  }

  async launch() {
    const puppeteer = require('puppeteer-core');
    this.browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
      executablePath: process.env.QSX_FIREFOX || '/usr/bin/firefox-esr', env: env(), userDataDir: this.profile,
      defaultViewport: kViewport,
      extraPrefsFirefox: {
        'extensions.webextensions.uuids': JSON.stringify({ [kGeckoId]: kFirefoxUuid }),
        // A temporary add-on is removed when the browser quits; its data is
        // kept, as an installed add-on's would be, for the restart below.
        'extensions.webextensions.keepStorageOnUninstall': true,
      } });
    await this.browser.installExtension(this.extension);
    fs.mkdirSync(this.downloadDir, { recursive: true });
    this.context = await this.browser.createBrowserContext({
      downloadBehavior: { policy: 'allow', downloadPath: this.downloadDir } });
    this.extensionPage = null;
    await this.extensionEval(async () => {
      while ((await chrome.declarativeNetRequest.getDynamicRules()).length === 0) await new Promise((r) => setTimeout(r, 20));
    });
  }

  // In the standalone viewer page, which pages may open.
  async extensionEval(fn, arg) {
    if (!this.extensionPage) {
      const page = await this.context.newPage();
      await page.goto(this.site + '/pages/extension-frame.html');
      await page.evaluate((url) => { location.href = url; }, this.origin + '/viewer.html');
      await until('the viewer page', () => page.evaluate(() => (window.chrome && chrome.runtime && chrome.runtime.id ? true
        : undefined)).catch(() => undefined));
      this.extensionPage = page;
    }
    return this.extensionPage.evaluate(fn, arg);
  }

  async newPage() {
    const page = await this.context.newPage();
    const wrapped = wrapPage(page, async () => Buffer.from(await page.screenshot()));
    // A navigation that ends in the extension's pages leaves the driver's
    // own wait without an answer: the page's location tells, once it is
    // another and its document is whole.
    wrapped.goto = async (url) => {
      const from = await wrapped.location();
      const going = page.goto(url).then(() => true, () => true);
      const arrived = until('a page at ' + url, async () => {
        const at = await wrapped.location();
        return at && at !== from && await page.evaluate(() => document.readyState === 'complete').catch(() => false)
          ? true : undefined;
      }, 30000);
      await Promise.race([going, arrived]);
    };
    return wrapped;
  }

  addCookie({ name, value, url }) {
    const u = new URL(url);
    return this.context.setCookie({ name, value, domain: u.hostname, path: '/' });
  }

  downloads() {
    return fs.readdirSync(this.downloadDir).length;
  }

  // WebDriver cannot reach a popup: the switch as the popup works it, by
  // the extension's message from one of its pages, and the page reloaded.
  async switchSite(page) {
    const site = new URL(await page.location()).hostname;
    const on = await this.extensionEval(async (s) => {
      const key = 'off:' + s;
      const wasOn = !(await chrome.storage.local.get(key))[key];
      await chrome.runtime.sendMessage({ type: 'qsx-set-site', site: s, on: !wasOn });
      return wasOn;
    }, site);
    await page.raw.reload();
    return { site, on };
  }

  async restart() {
    await this.browser.close();
    await this.launch();
  }

  close() {
    return this.browser ? this.browser.close() : undefined;
  }
}

const kinds = { chromium: ChromiumExtension, firefox: FirefoxExtension };

// The engines to test: QSX_ENGINES (a comma-separated list) without those
// that take no extension (WebKitGTK's MiniBrowser), or both.
function extensionEngineNames() {
  return (process.env.QSX_ENGINES || 'chromium,firefox').split(',').map((s) => s.trim()).filter((s) => s in kinds);
}

async function launchExtension(name, options) {
  const browser = new kinds[name](options);
  await browser.launch();
  return browser;
}

module.exports = { launchExtension, extensionEngineNames, until };
