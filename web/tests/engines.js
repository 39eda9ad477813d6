// The three browser engines the viewer is tested in, behind one small driver:
//   chromium  Debian's Chromium through playwright-core
//   firefox   Debian's firefox-esr through puppeteer-core over WebDriver BiDi
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver, under its own
//             Xvfb (xvfb-run -a), its density from GDK_SCALE
// newPage(url, viewport, { fresh }) opens a page: in Chromium in a context of
// its own (a renderer of its own), in WebKit in a browser of its own, in
// Firefox in the browser's own context or, with `fresh`, in a user context of
// its own (new processes). A page answers evaluate(fn, arg)
// (fn's source is sent, so it may use only its argument), screenshot() (the
// viewport, as PNG), pdf(options) (null in WebKit, whose driver cannot
// print), setDensity(dpr) (null in WebKit, whose density is the screen's)
// and close().
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

const fontsConf = path.join(__dirname, 'fonts.conf');
const env = () => Object.assign({}, process.env, { FONTCONFIG_FILE: fontsConf });

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The process and every process below it, with their command lines.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (pid) => {
    let cmdline = '';
    try {
      cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
    } catch (e) {
      return;
    }
    out.push({ pid, cmdline });
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return out;
}

function statusKb(pid, field) {
  try {
    const m = new RegExp('^' + field + ':\\s+(\\d+) kB', 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch (e) {
    return 0;
  }
}

// The processes that hold an engine's pages (and their workers).
const kPageProcess = {
  chromium: /--type=renderer/,
  firefox: /-isForBrowser|-contentproc.* tab\b/,
  webkit: /WebKitWebProcess/,
};

class Engine {
  constructor(name, dpr) {
    this.name = name;
    // The density of the pages opened next; where `densityPerPage`, it may
    // change between pages, else it is the browser's for good.
    this.dpr = dpr;
    this.densityPerPage = name !== 'webkit';
  }

  // Resident memory of the page processes now, and their peaks since they
  // started, by pid (kB).
  pageMemory() {
    const out = new Map();
    for (const p of processTree(this.rootPid)) {
      if (!kPageProcess[this.name].test(p.cmdline)) continue;
      out.set(p.pid, { rss: statusKb(p.pid, 'VmRSS'), peak: statusKb(p.pid, 'VmHWM') });
    }
    return out;
  }
}

// How far the page processes went above where they were (kB), from two
// pageMemory() readings: a process whose peak rose went from its memory then
// to that peak; one that started since, to its peak; one whose peak stayed (it
// was higher before, for an earlier page) counts what it holds more now.
// A page opened `fresh` has processes of its own in every engine, so its
// peak is that of processes that start with it, whoever runs the tests
// (resetting a peak through /proc/PID/clear_refs is for root only).
function memoryGrowth(before, after) {
  let growth = 0;
  for (const [pid, now] of after) {
    const then = before.get(pid);
    if (!then) growth += now.peak;
    else if (now.peak > then.peak) growth += now.peak - then.rss;
    else growth += Math.max(0, now.rss - then.rss);
  }
  return growth;
}

class ChromiumEngine extends Engine {
  async launch() {
    const { chromium } = require('playwright-core');
    const args = ['--headless=new'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    this.browser = await chromium.launch({ executablePath: process.env.QSX_CHROMIUM || '/usr/bin/chromium', args,
      env: env(), ignoreDefaultArgs: ['--hide-scrollbars'] });
    // (playwright does not name the browser's process: ours holds it)
    this.rootPid = process.pid;
  }

  // Each page in a context of its own (a renderer of its own).
  async newPage(url, viewport) {
    const context = await this.browser.newContext({ viewport, deviceScaleFactor: this.dpr });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    return {
      errors,
      evaluate: (fn, arg) => page.evaluate(fn, arg),
      screenshot: () => page.screenshot(),
      pdf: (o) => page.pdf(Object.assign({ margin: { top: 0, bottom: 0, left: 0, right: 0 } }, o)),
      // The page zoomed to another density: as many screen pixels, fewer or
      // more CSS pixels. (The override lasts as long as the session that
      // made it; Chromium tells the page by a resize alone.)
      setDensity: async (dpr) => {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Emulation.setDeviceMetricsOverride', { deviceScaleFactor: dpr, mobile: false,
          width: Math.round((viewport.width * this.dpr) / dpr), height: Math.round((viewport.height * this.dpr) / dpr) });
      },
      close: () => context.close(),
    };
  }

  close() {
    return this.browser.close();
  }
}

class FirefoxEngine extends Engine {
  async launch() {
    const puppeteer = require('puppeteer-core');
    this.browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
      executablePath: process.env.QSX_FIREFOX || '/usr/bin/firefox-esr', env: env() });
    this.rootPid = this.browser.process().pid;
  }

  // A page in the browser's own context, or with `fresh` in a user context
  // of its own (processes of its own).
  async newPage(url, viewport, { fresh = false } = {}) {
    const context = fresh ? await this.browser.createBrowserContext() : null;
    const page = await (context || this.browser).newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e.message || e)));
    await page.setViewport(Object.assign({ deviceScaleFactor: this.dpr }, viewport));
    await page.goto(url);
    return {
      errors,
      evaluate: (fn, arg) => page.evaluate(fn, arg),
      screenshot: async () => Buffer.from(await page.screenshot()),
      pdf: async (o) => Buffer.from(await page.pdf(Object.assign({ margin: { top: 0, bottom: 0, left: 0, right: 0 } }, o))),
      setDensity: (dpr) => page.setViewport(Object.assign({ deviceScaleFactor: dpr }, viewport)),
      close: () => (context || page).close(),
    };
  }

  close() {
    return this.browser.close();
  }
}

class WebKitEngine extends Engine {
  async launch() {
    const port = await freePort();
    this.driver = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1200x24', 'WebKitWebDriver', '--port=' + port,
      '--replace-on-new-session'], { detached: true, stdio: 'ignore',
      env: Object.assign(env(), { GDK_SCALE: String(this.dpr), GDK_DPI_SCALE: '1' }) });
    this.rootPid = this.driver.pid;
    this.url = 'http://127.0.0.1:' + port;
    for (let i = 0; ; ++i) {
      try {
        if ((await fetch(this.url + '/status')).ok) break;
      } catch (e) {
        if (i > 200) throw new Error('WebKitWebDriver did not start');
        await new Promise((r) => setTimeout(r, 50));
      }
    }
  }

  // A command that gets no answer within a minute (or `timeoutMs`) fails,
  // naming itself (rather than after the five minutes of node's own wait).
  async command(method, what, body, timeoutMs = 60000) {
    let r;
    try {
      r = await fetch(this.url + what, { method, headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(timeoutMs) });
    } catch (e) {
      throw new Error(`WebKit: ${method} ${what}: ${e.message}`);
    }
    const answer = await r.json();
    if (answer.value && answer.value.error) throw new Error(`WebKit: ${what}: ${answer.value.message}`);
    return answer.value;
  }

  // One session: a new page replaces the one before, in a browser of its
  // own (new processes). (Navigating one browser from page to page saved
  // time, but the new session that a fresh page then needed sometimes never
  // answered.)
  async newPage(url, viewport) {
    if (this.session) await this.command('DELETE', `/session/${this.session}`).catch(() => {});
    const capabilities = { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: process.env.QSX_MINIBROWSER ||
        '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', args: ['--automation'] } } } };
    let made;
    try {
      made = await this.command('POST', '/session', capabilities, 20000);
    } catch (e) {
      // The driver at times never answers for a new browser (seen on a busy
      // machine, its processes then as below): it is started again, once.
      const tree = processTree(this.rootPid).map((p) => p.pid + ' ' + p.cmdline.slice(0, 100)).join('; ');
      console.log(`# WebKit: ${e.message}; the driver's processes: ${tree}; starting it again`);
      this.session = null;
      await this.close();
      await this.launch();
      made = await this.command('POST', '/session', capabilities);
    }
    const s = (this.session = made.sessionId);
    const at = `/session/${s}`;
    await this.command('POST', at + '/url', { url: 'about:blank' });
    // The window's rect is its outer size: widen it until the viewport fits.
    let size = { width: viewport.width, height: viewport.height };
    for (let i = 0; i < 3; ++i) {
      await this.command('POST', at + '/window/rect', size);
      const inner = await this.command('POST', at + '/execute/sync', { script: 'return [innerWidth, innerHeight]', args: [] });
      if (inner[0] === viewport.width && inner[1] === viewport.height) break;
      size = { width: size.width + viewport.width - inner[0], height: size.height + viewport.height - inner[1] };
    }
    await this.command('POST', at + '/url', { url });
    const evaluate = async (fn, arg) => {
      const script = 'const [source, arg, done] = arguments;' +
        'Promise.resolve().then(() => (0, eval)("(" + source + ")")(arg))' +
        '.then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));';
      const answer = await this.command('POST', at + '/execute/async', { script, args: [fn.toString(), arg === undefined ? null : arg] });
      if (answer && answer.error) throw new Error(answer.error);
      return answer ? answer.value : undefined;
    };
    return {
      errors: [],
      evaluate,
      screenshot: async () => Buffer.from(await this.command('GET', at + '/screenshot'), 'base64'),
      pdf: async () => null,
      setDensity: null,
      close: async () => {},
    };
  }

  async close() {
    if (this.session) await this.command('DELETE', `/session/${this.session}`).catch(() => {});
    try {
      process.kill(-this.driver.pid, 'SIGTERM');
    } catch (e) {
      // already gone
    }
  }
}

const kinds = { chromium: ChromiumEngine, firefox: FirefoxEngine, webkit: WebKitEngine };

// The engines to test: QSX_ENGINES (a comma-separated list), or all three.
function engineNames() {
  return (process.env.QSX_ENGINES || 'chromium,firefox,webkit').split(',').map((s) => s.trim()).filter(Boolean);
}

async function launch(name, dpr = 1) {
  const engine = new kinds[name](name, dpr);
  await engine.launch();
  return engine;
}

module.exports = { launch, engineNames, memoryGrowth };
