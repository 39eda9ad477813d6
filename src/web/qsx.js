// qsx in the page: <script src="qsx.js"></script> turns every <embed> and
// <object> of a show (type application/x-QSX-viewer, or a source ending in
// .qsx) into a viewer that acts as the plug-in's view did: one slide per
// client height, a vertical scroll bar of 16 pixels that moves one slide per
// line, the slides drawn by the viewer's own system code compiled to
// WebAssembly, at the screen's density. Everything else it needs (the worker,
// the wasm, the fonts) is found next to this script.
(function () {
  'use strict';
  if (window.Qsx) return;

  // The folder of this script, where the worker, the wasm and the fonts are; a
  // page or an extension that injects the script without a src can name it
  // in window.qsxBase.
  const script = document.currentScript;
  const base = new URL(window.qsxBase || './', script && script.src ? script.src : location.href).href;
  // A slide that takes longer than this is stopped and reported as failed.
  const kSlideBudgetMs = 5000;
  const kLoadBudgetMs = 60000;
  // What a print page is drawn at: a 4:3 slide, as large as a page of about
  // 10 by 7.5 inches at 160 pixels an inch; its text is laid out as the view
  // of the same page at 96 pixels an inch is (the page is drawn at 300).
  const kPrintSize = { width: 1600, height: 1200 };
  const kPrintView = { width: Math.round((kPrintSize.width * 96) / 300), height: Math.round((kPrintSize.height * 96) / 300) };
  // The width of the view's scroll bar, as the native view's.
  const kScrollBarSize = 16;
  // Wheel movement that makes one slide: a notch of a mouse wheel (about 100
  // pixels, or 3 lines) moves one; the small steps of a touchpad add up first.
  const kWheelStepPx = 50;
  const kWheelLinePx = 40;
  const kWheelIdleMs = 300;
  // Painted pictures kept for slides not (yet) shown: the next and the one
  // before, so that paging shows a slide at once.
  const kPicturesKept = 2;

  // The embed detector, shared with the browser extension.
  /* show-source.js */

  const style = document.createElement('style');
  style.textContent = `
.qsx-viewer { position: relative; overflow: hidden; display: inline-block; background: #fff;
  box-sizing: border-box; outline: none; vertical-align: bottom; contain: strict; }
.qsx-viewer canvas.qsx-canvas { position: absolute; left: 0; top: 0; z-index: 0; }
.qsx-viewer .qsx-scroller { position: absolute; left: 0; top: 0; bottom: 0; right: ${kScrollBarSize}px;
  overflow-x: hidden; overflow-y: scroll; z-index: 1; scrollbar-width: none; }
.qsx-viewer .qsx-scroller::-webkit-scrollbar { display: none; width: 0; height: 0; }
.qsx-viewer .qsx-bar { position: absolute; right: 0; top: 0; bottom: 0; width: ${kScrollBarSize}px; z-index: 2;
  background: #e6e6e6; box-sizing: border-box; border-left: 1px solid #c8c8c8; user-select: none;
  -webkit-user-select: none; touch-action: none; }
.qsx-viewer .qsx-bar-up, .qsx-viewer .qsx-bar-down { position: absolute; left: 0; right: 0; height: ${kScrollBarSize}px;
  background: #dcdcdc; box-sizing: border-box; border: 1px solid #b4b4b4; }
.qsx-viewer .qsx-bar-up { top: 0; } .qsx-viewer .qsx-bar-down { bottom: 0; }
.qsx-viewer .qsx-bar-up::after, .qsx-viewer .qsx-bar-down::after { content: ''; position: absolute; left: 3px;
  border: 4px solid transparent; }
.qsx-viewer .qsx-bar-up::after { top: 2px; border-bottom: 5px solid #505050; }
.qsx-viewer .qsx-bar-down::after { top: 5px; border-top: 5px solid #505050; }
.qsx-viewer .qsx-bar-thumb { position: absolute; left: 1px; right: 1px; min-height: 8px; background: #c0c0c0;
  border: 1px solid #8c8c8c; box-sizing: border-box; }
.qsx-viewer .qsx-bar-thumb:hover, .qsx-viewer .qsx-bar-thumb.qsx-dragging { background: #a8a8a8; }
.qsx-viewer:focus-visible .qsx-bar { outline: 2px solid #1a73e8; outline-offset: -2px; }
.qsx-viewer .qsx-pages { position: relative; width: 100%; }
.qsx-viewer .qsx-page { position: absolute; left: 0; width: 100%; overflow: hidden; }
.qsx-viewer .qsx-text { position: absolute; white-space: pre; color: transparent; line-height: 1;
  transform-origin: 0 0; cursor: text; font-family: sans-serif; margin: 0; }
.qsx-viewer .qsx-text::selection { background: rgba(0, 90, 255, 0.3); color: transparent; }
.qsx-viewer .qsx-failed, .qsx-viewer .qsx-note { position: absolute; inset: 0; display: flex; align-items: center;
  justify-content: center; font: 13px sans-serif; text-align: center; padding: 12px; box-sizing: border-box; }
.qsx-viewer .qsx-failed { color: #a00; background: #fff4f4; }
.qsx-viewer .qsx-note { z-index: 3; color: #5a1a1a; pointer-events: none; }
.qsx-viewer .qsx-badge { position: absolute; top: 4px; right: 4px; z-index: 1; width: 18px; height: 18px; padding: 0;
  border-radius: 9px; border: 1px solid #b06000; background: #ffb84d; color: #402000; font: bold 12px/16px sans-serif;
  cursor: pointer; user-select: none; -webkit-user-select: none; }
.qsx-viewer .qsx-badge:focus-visible { outline: 2px solid #1a73e8; outline-offset: 1px; }
.qsx-viewer .qsx-panel { position: absolute; right: ${kScrollBarSize + 4}px; top: 4px; max-width: calc(100% - ${kScrollBarSize + 8}px);
  max-height: calc(100% - 8px); overflow: auto; z-index: 4; background: #fff; color: #222; border: 1px solid #999;
  box-shadow: 0 2px 8px rgba(0,0,0,0.25); font: 12px sans-serif; padding: 6px 10px; box-sizing: border-box; }
.qsx-viewer .qsx-panel[hidden] { display: none; }
.qsx-viewer .qsx-panel h2 { font-size: 13px; margin: 2px 0 6px; }
.qsx-viewer .qsx-panel ul { margin: 0 0 6px; padding-left: 18px; }
.qsx-viewer .qsx-panel button { float: right; }
.qsx-viewer .qsx-live { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.qsx-viewer:fullscreen { background: #000; }
.qsx-viewer:fullscreen .qsx-bar { display: none; }
.qsx-viewer:fullscreen .qsx-scroller { right: 0; margin: auto; width: min(100vw, calc(100vh * 4 / 3));
  height: min(100vh, calc(100vw * 3 / 4)); }
.qsx-viewer .qsx-print { display: none; }
@media print {
  @page { size: landscape; margin: 0; }
  .qsx-viewer { overflow: visible; width: auto !important; height: auto !important; contain: none; display: block;
    background: none; }
  .qsx-viewer > :not(.qsx-print) { display: none !important; }
  .qsx-viewer .qsx-print { display: block; }
  .qsx-print-page { width: 100vw; height: calc(100vh - 2px); break-after: page; break-inside: avoid; display: flex;
    align-items: center; justify-content: center; overflow: hidden; }
  .qsx-print-page:last-child { break-after: auto; }
  .qsx-print-sheet { position: relative; width: min(100vw, calc((100vh - 2px) * 4 / 3)); aspect-ratio: 4 / 3;
    container-type: inline-size; overflow: hidden; }
  .qsx-print-sheet img { position: absolute; inset: 0; width: 100%; height: 100%; z-index: 1; }
  .qsx-print-sheet .qsx-text { position: absolute; white-space: pre; color: #000; line-height: 1;
    transform-origin: 0 0; font-family: sans-serif; z-index: 0; }
  .qsx-print-note { font: 14pt sans-serif; padding: 1in; }
}`;
  (document.head || document.documentElement).appendChild(style);

  // Measures text as the text layer sets it, to stretch each line to its
  // width on the slide.
  let measure = null;
  function naturalWidth(text, size) {
    if (!measure) measure = document.createElement('canvas').getContext('2d');
    measure.font = size + 'px sans-serif';
    return measure.measureText(text).width;
  }

  // The wasm, compiled once for every viewer of the page while their workers
  // start (null where the page may not compile one: each worker then fetches
  // and compiles its own).
  let compiled = null;
  function compiledWasm() {
    if (!compiled) {
      const url = base + 'qsx-core.wasm';
      compiled = (async () => {
        try {
          if (WebAssembly.compileStreaming) return await WebAssembly.compileStreaming(fetch(url));
        } catch (e) {
          // (served with another type, or refused)
        }
        try {
          const response = await fetch(url);
          return await WebAssembly.compile(await response.arrayBuffer());
        } catch (e) {
          return null;
        }
      })();
    }
    return compiled;
  }

  // The worker: ours when the page shares our origin (a policy of scripts
  // from 'self' only, as a browser extension's pages have, need not allow a
  // blob: worker); else a worker of the page's own origin that imports ours,
  // so that a viewer served from another host still gets one.
  function createWorker() {
    const script = base + 'qsx-worker.js';
    if (new URL(script).origin === location.origin) return new Worker(script);
    const source = 'self.qsxBase = ' + JSON.stringify(base) + '; importScripts(' + JSON.stringify(script) + ');';
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    try {
      return new Worker(url);
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  // What a load that failed before the show reached the wasm says.
  function addressProblem(url) {
    try {
      const u = new URL(url, document.baseURI);
      return u.protocol === 'http:' || u.protocol === 'https:' || u.protocol === 'blob:' || u.protocol === 'data:'
        ? null : 'not an address the viewer can fetch: ' + url;
    } catch (e) {
      return 'not a valid address: ' + url;
    }
  }

  let viewerCount = 0;

  class Viewer {
    constructor(host, options) {
      this.host = host;
      this.options = Object.assign({ slideBudgetMs: kSlideBudgetMs }, options || {});
      this.id = ++viewerCount;
      this.status = null;
      this.summary = null;
      this.slideCount = 0;
      this.failed = new Set();
      this.requests = new Map();
      this.nextRequest = 1;
      this.data = null;
      this.painting = false;
      this.dirty = false;
      this.failedStarts = 0;
      this.textDone = new Set();
      this.pictures = new Map();
      this.printPages = null;
      this.printGeneration = 0;
      this.problems = { show: [], slides: [] };
      this.shownSlide = 0;
      this.wheel = { sum: 0, timer: null };
      host.classList.add('qsx-viewer');
      host.tabIndex = host.tabIndex >= 0 ? host.tabIndex : 0;
      host.setAttribute('role', 'group');
      host.setAttribute('aria-roledescription', 'slide show');
      if (!host.hasAttribute('aria-label')) host.setAttribute('aria-label', 'Slide show');
      host.textContent = '';
      this.scroller = document.createElement('div');
      this.scroller.className = 'qsx-scroller';
      this.pages = document.createElement('div');
      this.pages.className = 'qsx-pages';
      this.scroller.appendChild(this.pages);
      this.bar = this.makeScrollBar();
      this.live = document.createElement('div');
      this.live.className = 'qsx-live';
      this.live.setAttribute('aria-live', 'polite');
      this.note = document.createElement('div');
      this.note.className = 'qsx-note';
      this.note.hidden = true;
      this.panel = document.createElement('div');
      this.panel.className = 'qsx-panel';
      this.panel.hidden = true;
      this.panel.setAttribute('role', 'dialog');
      this.panel.setAttribute('aria-label', 'Problems of this show');
      this.printBox = document.createElement('div');
      this.printBox.className = 'qsx-print';
      host.append(this.scroller, this.bar.element, this.live, this.note, this.panel, this.printBox);
      this.startWorker();
      this.scroller.addEventListener('scroll', () => this.schedulePaint());
      this.scroller.addEventListener('wheel', (e) => this.onWheel(e), { passive: false });
      this.scroller.addEventListener('click', (e) => this.onClick(e));
      this.keyListener = (e) => this.onKey(e);
      host.addEventListener('keydown', this.keyListener);
      this.resizeObserver = new ResizeObserver(() => this.onResize());
      this.resizeObserver.observe(host);
      this.watchDensity();
      this.ready = this.options.data || this.options.url !== undefined ? this.load(this.options) : Promise.resolve();
    }

    // --- the worker ---------------------------------------------------------

    startWorker() {
      if (!this.canvas) {
        this.canvas = document.createElement('canvas');
        this.canvas.className = 'qsx-canvas';
        this.canvas.setAttribute('aria-hidden', 'true');
        this.host.insertBefore(this.canvas, this.scroller);
        this.picture = this.canvas.getContext('bitmaprenderer');
      }
      const worker = (this.worker = createWorker());
      worker.onmessage = (e) => this.onMessage(e.data);
      this.workerReady = new Promise((resolve, reject) => {
        this.requests.set(0, { resolve, reject, budget: kLoadBudgetMs, timer: null });
        this.arm(0);
      });
      compiledWasm().then((module) => {
        if (this.worker === worker) worker.postMessage({ type: 'start', id: 0, module });
      });
    }

    arm(id) {
      const r = this.requests.get(id);
      if (!r) return;
      clearTimeout(r.timer);
      r.timer = setTimeout(() => this.onTimeout(id), r.budget);
    }

    onMessage(m) {
      const id = m.type === 'ready' ? 0 : m.id;
      const r = this.requests.get(id);
      if (m.type === 'begin' || m.type === 'progress') {
        // Each slide gets the whole budget, from when the worker takes it up.
        if (r) {
          if (m.type === 'progress') r.slide = m.slide;
          this.arm(id);
        }
        return;
      }
      if (!r) {
        if (m.picture) m.picture.close();
        return;
      }
      clearTimeout(r.timer);
      this.requests.delete(id);
      if (m.type === 'error') r.reject(new Error(m.message));
      else r.resolve(m);
    }

    // A request that ran out of time: the slide it was drawing has failed; the
    // worker is stopped and a new one takes over the show.
    onTimeout(id) {
      const r = this.requests.get(id);
      if (!r) return;
      this.requests.delete(id);
      if (r.slide !== undefined) this.slideFailed(r.slide);
      this.worker.terminate();
      for (const [, pending] of this.requests) {
        clearTimeout(pending.timer);
        pending.reject(new Error('the worker was stopped'));
      }
      this.requests.clear();
      r.reject(new Error(r.slide !== undefined ? 'slide ' + (r.slide + 1) + ' took too long' : 'the worker took too long'));
      this.painting = false;
      this.dropPictures();
      // A worker that cannot even start is not started over and over.
      if (id === 0 && ++this.failedStarts >= 3) return;
      this.startWorker();
      if (this.data) {
        this.reloading = this.call({ type: 'load', data: this.data.slice(0) }, kLoadBudgetMs)
          .then(() => this.schedulePaint())
          .catch(() => {});
      }
    }

    async call(message, budget) {
      await this.workerReady;
      if (this.reloading && message.type !== 'load') await this.reloading;
      const id = this.nextRequest++;
      message.id = id;
      return new Promise((resolve, reject) => {
        this.requests.set(id, { resolve, reject, budget: budget || this.options.slideBudgetMs, timer: null });
        this.worker.postMessage(message);
      });
    }

    // --- loading ------------------------------------------------------------

    async load(source) {
      let data = source.data;
      this.dropPictures();
      this.dropPrint();
      try {
        if (!data) {
          const problem = addressProblem(source.url || '');
          if (problem) throw new Error(problem);
          let response;
          try {
            response = await fetch(new URL(source.url, document.baseURI).href,
              { credentials: source.credentials || 'same-origin' });
          } catch (e) {
            throw new Error('the file could not be fetched: ' + (e.message || e));
          }
          if (!response.ok) throw new Error('the file could not be fetched: ' + response.status);
          data = await response.arrayBuffer();
        }
        if (ArrayBuffer.isView(data)) data = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
        this.data = data;
        this.failed.clear();
        this.textDone.clear();
        const answer = await this.call({ type: 'load', data: data.slice(0) }, kLoadBudgetMs);
        this.summary = answer.summary;
        this.status = answer.summary.status;
        this.slideCount = this.status === 0 ? answer.summary.slideCount : 0;
      } catch (e) {
        this.summary = { status: -1, message: String(e.message || e) };
        this.status = -1;
        this.slideCount = 0;
      }
      this.message = this.status === 0 ? null : this.summary.message;
      this.note.textContent = this.message ? 'This show cannot be shown: ' + this.message + '.' : '';
      this.note.hidden = !this.message;
      this.problems = {
        show: (this.summary.problems || []).slice(),
        slides: Array.from({ length: this.slideCount }, (_, k) => ((this.summary.slides || [])[k] || []).slice()),
      };
      this.layout();
      this.emit('qsx-load', { status: this.status, slideCount: this.slideCount, summary: this.summary,
        message: this.message });
      this.emit('qsx-slidecount', { slideCount: this.slideCount });
      this.problemsChanged();
      await this.paintNow();
      this.buildTextLayers().catch(() => {});
      return this.summary;
    }

    // --- problems -------------------------------------------------------------

    // Problems of slide k (from 1) found while drawing it ({kind, message}
    // each), added to those of the load; marked on the slide and listed in
    // the panel.
    addSlideProblems(slide, list) {
      const mine = this.problems.slides[slide - 1];
      if (!mine || list.length === 0) return;
      for (const p of list) {
        if (!mine.some((q) => q.kind === p.kind && q.message === p.message)) mine.push(p);
      }
      this.problemsChanged();
    }

    problemsChanged() {
      for (let k = 0; k < this.slideCount; ++k) this.markProblems(k);
      if (!this.panel.hidden) this.fillPanel();
      this.emit('qsx-problems', { show: this.problems.show, slides: this.problems.slides,
        count: this.problems.show.length + (this.summary && this.summary.problemsNotListed || 0) });
    }

    markProblems(k) {
      const page = this.pageBoxes && this.pageBoxes[k];
      const list = this.problems.slides[k] || [];
      if (!page) return;
      let badge = page.querySelector('.qsx-badge');
      if (list.length === 0) {
        if (badge) badge.remove();
        return;
      }
      if (!badge) {
        badge = document.createElement('button');
        badge.type = 'button';
        badge.className = 'qsx-badge';
        badge.textContent = '!';
        badge.addEventListener('click', (e) => {
          e.stopPropagation();
          this.showProblems(k + 1);
        });
        page.appendChild(badge);
      }
      const words = list.length === 1 ? '1 problem' : list.length + ' problems';
      badge.title = 'Slide ' + (k + 1) + ' lost something: ' + words;
      badge.setAttribute('aria-label', badge.title);
    }

    // Opens the list of problems (scrolled to slide k's, when given).
    showProblems(slide) {
      this.fillPanel();
      this.panel.hidden = false;
      const at = slide && this.panel.querySelector('[data-slide="' + slide + '"]');
      if (at) at.scrollIntoView({ block: 'nearest' });
      this.panel.querySelector('button').focus();
    }

    fillPanel() {
      this.panel.textContent = '';
      const close = document.createElement('button');
      close.type = 'button';
      close.textContent = 'Close';
      close.addEventListener('click', () => {
        this.panel.hidden = true;
        this.host.focus();
      });
      const title = document.createElement('h2');
      const notListed = (this.summary && this.summary.problemsNotListed) || 0;
      const total = this.problems.show.length + notListed;
      title.textContent = total === 0 ? 'No problems found' : total === 1 ? '1 problem' : total + ' problems';
      this.panel.append(close, title);
      const list = (items, label, slide) => {
        if (items.length === 0) return;
        const heading = document.createElement('h2');
        heading.textContent = label;
        if (slide) heading.dataset.slide = slide;
        const ul = document.createElement('ul');
        for (const p of items) {
          const li = document.createElement('li');
          li.textContent = p.message;
          li.title = p.kind;
          ul.appendChild(li);
        }
        this.panel.append(heading, ul);
      };
      this.problems.slides.forEach((items, k) => list(items, 'Slide ' + (k + 1), k + 1));
      const ofSlides = new Set(this.problems.slides.flat().map((p) => p.message));
      list(this.problems.show.filter((p) => !ofSlides.has(p.message)), 'The show');
      if (notListed > 0) {
        const more = document.createElement('p');
        more.textContent = '… and ' + notListed + ' more';
        this.panel.appendChild(more);
      }
    }

    // --- geometry -----------------------------------------------------------

    clientSize() {
      return { width: this.scroller.clientWidth, height: this.scroller.clientHeight };
    }

    // The client area in device pixels, and the device pixels per CSS pixel.
    deviceSize() {
      const { width, height } = this.clientSize();
      const dpr = window.devicePixelRatio || 1;
      return { width: Math.max(0, Math.round(width * dpr)), height: Math.max(0, Math.round(height * dpr)), dpr };
    }

    // A change of the screen's density (a zoom, a move to another screen)
    // paints again at the new one.
    watchDensity() {
      if (!window.matchMedia) return;
      const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      const changed = () => {
        query.removeEventListener('change', changed);
        if (this.destroyed) return;
        this.watchDensity();
        this.onDensity();
      };
      query.addEventListener('change', changed);
    }

    onDensity() {
      this.dropPictures();
      this.textDone.clear();
      if (this.status !== null) this.schedulePaint();
      if (this.status === 0) this.buildTextLayers().catch(() => {});
    }

    layout() {
      const { height } = this.clientSize();
      this.pages.style.height = this.slideCount * height + 'px';
      this.pageBoxes = [];
      this.pages.textContent = '';
      for (let k = 0; k < this.slideCount; ++k) {
        const page = document.createElement('div');
        page.className = 'qsx-page';
        page.style.top = k * height + 'px';
        page.style.height = height + 'px';
        page.setAttribute('role', 'region');
        page.setAttribute('aria-roledescription', 'slide');
        page.setAttribute('aria-label', 'Slide ' + (k + 1) + ' of ' + this.slideCount);
        if (this.failed.has(k)) this.addFailedNote(page);
        this.pages.appendChild(page);
        this.pageBoxes.push(page);
      }
      for (let k = 0; k < this.slideCount; ++k) this.markProblems(k);
      this.updateBar();
    }

    onResize() {
      const { width, height } = this.clientSize();
      if (this.lastSize && this.lastSize.width === width && this.lastSize.height === height) return;
      const slide = this.lastSize && this.lastSize.height > 0 ? this.scroller.scrollTop / this.lastSize.height : 0;
      this.lastSize = { width, height };
      this.dropPictures();
      this.textDone.clear();
      this.layout();
      this.scroller.scrollTop = Math.round(slide * height);
      // Before the show is there, there is nothing to paint.
      if (this.status !== null) this.schedulePaint();
      if (this.status === 0) this.buildTextLayers().catch(() => {});
    }

    currentSlide() {
      const { height } = this.clientSize();
      if (this.slideCount === 0 || height <= 0) return 0;
      return Math.min(this.slideCount, Math.floor(this.scroller.scrollTop / height + 0.5) + 1);
    }

    // --- the scroll bar: the view's own, 16 pixels, in every engine -----------

    makeScrollBar() {
      const element = document.createElement('div');
      element.className = 'qsx-bar';
      element.setAttribute('aria-hidden', 'true');
      const up = document.createElement('div');
      up.className = 'qsx-bar-up';
      const down = document.createElement('div');
      down.className = 'qsx-bar-down';
      const thumb = document.createElement('div');
      thumb.className = 'qsx-bar-thumb';
      element.append(up, thumb, down);
      const bar = { element, up, down, thumb };
      const repeat = (step) => {
        step();
        let timer = setTimeout(function again() {
          step();
          timer = setTimeout(again, 80);
        }, 400);
        const stop = () => {
          clearTimeout(timer);
          window.removeEventListener('pointerup', stop);
        };
        window.addEventListener('pointerup', stop);
      };
      up.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        repeat(() => this.scrollLines(-1));
      });
      down.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        repeat(() => this.scrollLines(1));
      });
      element.addEventListener('pointerdown', (e) => {
        if (e.target !== element) return;
        e.preventDefault();
        const above = e.clientY < thumb.getBoundingClientRect().top;
        repeat(() => this.scrollLines(above ? -1 : 1));
      });
      thumb.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        thumb.setPointerCapture(e.pointerId);
        thumb.classList.add('qsx-dragging');
        const start = { y: e.clientY, slide: this.currentSlide() };
        const move = (ev) => {
          const track = element.clientHeight - 2 * kScrollBarSize - thumb.offsetHeight;
          if (track <= 0 || this.slideCount < 2) return;
          const slides = ((ev.clientY - start.y) / track) * (this.slideCount - 1);
          this.scrollToSlide(Math.max(1, Math.min(this.slideCount, start.slide + Math.round(slides))));
        };
        const end = () => {
          thumb.classList.remove('qsx-dragging');
          thumb.removeEventListener('pointermove', move);
          thumb.removeEventListener('pointerup', end);
          thumb.removeEventListener('pointercancel', end);
        };
        thumb.addEventListener('pointermove', move);
        thumb.addEventListener('pointerup', end);
        thumb.addEventListener('pointercancel', end);
      });
      return bar;
    }

    updateBar() {
      const { element, thumb } = this.bar;
      const track = element.clientHeight - 2 * kScrollBarSize;
      const { height } = this.clientSize();
      const range = Math.max(0, this.scroller.scrollHeight - height);
      if (this.slideCount < 2 || range <= 0 || track <= 0) {
        thumb.style.display = 'none';
      } else {
        const size = Math.max(8, Math.round(track / this.slideCount));
        thumb.style.display = '';
        thumb.style.height = size + 'px';
        thumb.style.top = kScrollBarSize + Math.round(((track - size) * this.scroller.scrollTop) / range) + 'px';
      }
      const slide = this.currentSlide();
      element.title = this.slideCount > 0 ? 'Slide ' + slide + ' of ' + this.slideCount : '';
      if (slide !== this.shownSlide) {
        this.shownSlide = slide;
        if (slide > 0) {
          this.live.textContent = 'Slide ' + slide + ' of ' + this.slideCount;
          this.emit('qsx-slidechange', { slide, slideCount: this.slideCount });
        }
      }
    }

    // --- scrolling: one slide per line and per page ----------------------------

    scrollLines(lines) {
      const { height } = this.clientSize();
      const max = Math.max(0, this.scroller.scrollHeight - height);
      const top = Math.round(this.scroller.scrollTop / Math.max(1, height)) * height;
      this.scroller.scrollTop = Math.max(0, Math.min(max, top + lines * height));
      this.schedulePaint();
    }

    scrollToSlide(slide) {
      const { height } = this.clientSize();
      this.scroller.scrollTop = Math.max(0, (slide - 1) * height);
      this.schedulePaint();
    }

    // Wheel movement adds up, in pixels, lines or pages, before a slide moves;
    // what is left of it is forgotten once the wheel rests.
    onWheel(e) {
      if (e.ctrlKey || e.deltaY === 0) return;
      e.preventDefault();
      const { height } = this.clientSize();
      const px = e.deltaMode === 1 ? e.deltaY * kWheelLinePx : e.deltaMode === 2 ? e.deltaY * height : e.deltaY;
      const w = this.wheel;
      if (Math.sign(px) !== Math.sign(w.sum)) w.sum = 0;
      w.sum += px;
      clearTimeout(w.timer);
      w.timer = setTimeout(() => (w.sum = 0), kWheelIdleMs);
      if (Math.abs(w.sum) >= kWheelStepPx || e.deltaMode === 2) {
        this.scrollLines(w.sum > 0 ? 1 : -1);
        w.sum = 0;
      }
    }

    onKey(e) {
      if (e.target !== this.host && !this.host.contains(e.target)) return;
      if (e.target.closest && e.target.closest('.qsx-panel')) {
        if (e.key === 'Escape') {
          this.panel.hidden = true;
          this.host.focus();
        }
        return;
      }
      const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: 1, PageUp: -1 };
      if (this.presenting()) Object.assign(steps, { ArrowRight: 1, ArrowLeft: -1 });
      if ((e.ctrlKey || e.metaKey) && (e.key === 'a' || e.key === 'A')) {
        this.selectAllText();
      } else if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      } else if (e.key in steps) {
        this.scrollLines(steps[e.key]);
      } else if (e.key === ' ') {
        this.scrollLines(e.shiftKey ? -1 : 1);
      } else if (e.key === 'Home') {
        this.scrollToSlide(1);
      } else if (e.key === 'End') {
        this.scrollToSlide(this.slideCount);
      } else {
        return;
      }
      e.preventDefault();
    }

    // A click on a slide in presentation moves to the next one (not a click
    // that ended a selection of text).
    onClick(e) {
      if (!this.presenting() || e.button !== 0) return;
      const selection = window.getSelection && window.getSelection();
      if (selection && !selection.isCollapsed) return;
      this.scrollLines(1);
    }

    selectAllText() {
      const selection = window.getSelection();
      const range = document.createRange();
      range.selectNodeContents(this.pages);
      selection.removeAllRanges();
      selection.addRange(range);
    }

    // --- presentation ---------------------------------------------------------

    presenting() {
      return document.fullscreenElement === this.host;
    }

    async present() {
      if (this.presenting()) return document.exitFullscreen();
      await this.host.requestFullscreen();
      this.host.focus();
    }

    // --- painting -------------------------------------------------------------

    schedulePaint() {
      this.updateBar();
      if (this.painting) {
        this.dirty = true;
        return;
      }
      this.paintNow();
    }

    pictureKey(width, height, scrollTop) {
      return width + 'x' + height + '@' + scrollTop;
    }

    dropPictures() {
      for (const picture of this.pictures.values()) picture.close();
      this.pictures.clear();
    }

    // The view at the scroller's position, in device pixels: a picture
    // painted ahead of time when there is one, else one the worker paints.
    async paintNow() {
      this.painting = true;
      this.dirty = false;
      const { width: cssWidth, height: cssHeight } = this.clientSize();
      const { width, height } = this.deviceSize();
      const scrollTop = cssHeight > 0 ? Math.round((this.scroller.scrollTop / cssHeight) * height) : 0;
      const key = this.pictureKey(width, height, scrollTop);
      try {
        let answer;
        const kept = this.pictures.get(key);
        if (kept) {
          this.pictures.delete(key);
          answer = { picture: kept, ms: 0, overruns: [], texts: {} };
        } else {
          answer = await this.call({ type: 'paint', width, height, scrollTop, skip: [...this.failed],
            withText: this.status === 0 });
        }
        this.show(answer.picture, { cssWidth, cssHeight, width, height, scrollTop, ms: answer.ms });
        this.takeTexts(answer.texts, width, height);
        this.takeOverruns(answer.overruns);
      } catch (e) {
        // A stopped worker repaints once its successor has the show.
      } finally {
        this.painting = false;
      }
      if (this.dirty) this.paintNow();
      else this.paintAhead(width, height, scrollTop);
    }

    show(picture, at) {
      // The picture replaces the canvas's contents at once: the page shows it
      // from the next frame on.
      this.canvas.width = at.width;
      this.canvas.height = at.height;
      this.canvas.style.width = at.cssWidth + 'px';
      this.canvas.style.height = at.cssHeight + 'px';
      this.canvas.style.left = this.scroller.offsetLeft + 'px';
      this.canvas.style.top = this.scroller.offsetTop + 'px';
      this.picture.transferFromImageBitmap(picture);
      // (the layout's own position, in CSS pixels, as the tests and tools
      // compare it with the scroller)
      const cssTop = at.height > 0 ? Math.round((at.scrollTop / at.height) * at.cssHeight) : 0;
      this.lastPaint = { width: at.cssWidth, height: at.cssHeight, scrollTop: cssTop, deviceWidth: at.width,
        deviceHeight: at.height, ms: at.ms };
      this.emit('qsx-paint', this.lastPaint);
    }

    // A slide that ran out of work was drawn up to where it stopped; it is
    // reported once and left out of later paints, as a slide that ran out of
    // time is.
    takeOverruns(overruns) {
      for (const o of overruns || []) {
        this.addSlideProblems(o.slide + 1, [{ kind: o.kind, message: o.message }]);
        this.slideFailed(o.slide, 'This slide asked for more work than a slide may take and was stopped.');
      }
    }

    // The slides next to the one shown, painted while the reader looks, so
    // that paging shows them at once; at most kPicturesKept are kept.
    async paintAhead(width, height, scrollTop) {
      if (this.options.paintAhead === false || height <= 0 || this.slideCount < 2 || scrollTop % height !== 0 ||
          this.status !== 0) return;
      const slide = scrollTop / height;
      const wanted = [slide + 1, slide - 1].filter((k) => k >= 0 && k < this.slideCount && !this.failed.has(k));
      const keys = new Set(wanted.map((k) => this.pictureKey(width, height, k * height)));
      for (const [key, picture] of this.pictures) {
        if (!keys.has(key)) {
          picture.close();
          this.pictures.delete(key);
        }
      }
      for (const k of wanted) {
        const key = this.pictureKey(width, height, k * height);
        if (this.pictures.has(key) || this.painting || this.dirty) continue;
        let answer;
        try {
          answer = await this.call({ type: 'paint', width, height, scrollTop: k * height, skip: [...this.failed],
            withText: !this.textDone.has(k) });
        } catch (e) {
          return;
        }
        this.takeTexts(answer.texts, width, height);
        this.takeOverruns(answer.overruns);
        const now = this.deviceSize();
        if (now.width !== width || now.height !== height || this.pictures.size >= kPicturesKept ||
            (answer.overruns || []).length > 0) {
          answer.picture.close();
          continue;
        }
        this.pictures.set(key, answer.picture);
      }
    }

    // --- slides that failed -------------------------------------------------

    addFailedNote(page, words) {
      if (page.querySelector('.qsx-failed')) return;
      const note = document.createElement('div');
      note.className = 'qsx-failed';
      note.textContent = words || 'This slide took too long to draw and was stopped.';
      page.appendChild(note);
    }

    slideFailed(slide, words) {
      if (this.failed.has(slide)) return;
      this.failed.add(slide);
      this.dropPictures();
      if (this.pageBoxes && this.pageBoxes[slide]) this.addFailedNote(this.pageBoxes[slide], words);
      this.emit('qsx-slidefailed', { slide: slide + 1 });
    }

    // --- text layer -------------------------------------------------------------

    // Lines of a slide (device pixels of a view `width` x `height`) as the
    // layer's spans: each line is a line of its own, with its line break,
    // so that copying several gives them line by line.
    static textSpans(lines, place) {
      return lines.map((line) => {
        const span = document.createElement('span');
        span.className = 'qsx-text';
        span.textContent = line.text + '\n';
        place(span, line);
        return span;
      });
    }

    takeTexts(texts, width, height) {
      if (!texts) return;
      const { width: cssWidth, height: cssHeight } = this.clientSize();
      const sx = cssWidth / Math.max(1, width), sy = cssHeight / Math.max(1, height);
      for (const [k, lines] of Object.entries(texts)) {
        const page = this.pageBoxes && this.pageBoxes[k];
        if (!page) continue;
        for (const old of page.querySelectorAll('.qsx-text')) old.remove();
        const spans = Viewer.textSpans(lines, (span, line) => {
          const size = Math.max(1, line.height * 0.85 * sy);
          span.style.left = line.x * sx + 'px';
          span.style.top = line.y * sy + 'px';
          span.style.fontSize = size + 'px';
          span.style.height = line.height * sy + 'px';
          const natural = naturalWidth(line.text, size);
          if (natural > 0 && line.width > 0) span.style.transform = 'scaleX(' + (line.width * sx) / natural + ')';
        });
        page.prepend(...spans);
        this.textDone.add(Number(k));
      }
    }

    async buildTextLayers() {
      const generation = (this.textGeneration = (this.textGeneration || 0) + 1);
      for (let k = 0; k < this.slideCount; ++k) {
        if (this.failed.has(k) || this.textDone.has(k)) continue;
        const { width, height } = this.deviceSize();
        let lines;
        try {
          lines = (await this.call({ type: 'text', index: k, width, height })).lines;
        } catch (e) {
          continue;
        }
        if (generation !== this.textGeneration) return;
        const now = this.deviceSize();
        if (now.width !== width || now.height !== height) return;
        this.takeTexts({ [k]: lines }, width, height);
      }
      this.emit('qsx-text', { slideCount: this.slideCount });
    }

    // The text of slide k (from 1) as the layer holds it, a line each.
    slideText(slide) {
      const page = this.pageBoxes && this.pageBoxes[slide - 1];
      if (!page) return [];
      return [...page.querySelectorAll('.qsx-text')].map((s) => s.textContent.replace(/\n$/, ''));
    }

    // --- printing -------------------------------------------------------------

    // Each slide drawn as a printed page, with its text under the picture, so
    // that printing gives one slide per sheet with the print look of the view
    // and text that can be found in what is printed. Made when a print is
    // asked for, and let go once it is done.
    preparePrint() {
      if (this.printPages) return this.printPages;
      const generation = (this.printGeneration = (this.printGeneration || 0) + 1);
      this.printPages = (async () => {
        // (a print asked for while the show still loads waits for it)
        await this.ready;
        const pages = [];
        for (let k = 0; k < this.slideCount; ++k) {
          if (this.failed.has(k)) continue;
          let answer;
          try {
            // One page a request: paints asked for meanwhile go between them.
            answer = await this.call({ type: 'printPage', index: k, width: kPrintSize.width,
              height: kPrintSize.height, viewWidth: kPrintView.width, viewHeight: kPrintView.height });
          } catch (e) {
            continue;
          }
          pages.push({ k, blob: answer.page, lines: answer.lines });
        }
        if (generation !== this.printGeneration) return 0;
        const box = document.createDocumentFragment();
        const images = [];
        for (const p of pages) {
          const page = document.createElement('div');
          page.className = 'qsx-print-page';
          const sheet = document.createElement('div');
          sheet.className = 'qsx-print-sheet';
          const img = document.createElement('img');
          img.alt = 'Slide ' + (p.k + 1);
          img.src = URL.createObjectURL(p.blob);
          images.push(img);
          const unit = 100 / kPrintView.width;
          sheet.append(...Viewer.textSpans(p.lines, (span, line) => {
            const size = Math.max(0.5, line.height * 0.85);
            span.style.left = line.x * unit + 'cqw';
            span.style.top = line.y * unit + 'cqw';
            span.style.fontSize = size * unit + 'cqw';
            const natural = naturalWidth(line.text, size);
            if (natural > 0 && line.width > 0) span.style.transform = 'scaleX(' + line.width / natural + ')';
          }), img);
          page.appendChild(sheet);
          box.appendChild(page);
        }
        this.printBox.textContent = '';
        this.printBox.appendChild(box);
        await Promise.all(images.map((img) => img.decode().catch(() => {})));
        this.emit('qsx-printready', { pages: pages.length });
        return pages.length;
      })();
      return this.printPages;
    }

    dropPrint() {
      ++this.printGeneration;
      for (const img of this.printBox.querySelectorAll('img')) URL.revokeObjectURL(img.src);
      this.printBox.textContent = '';
      this.printPages = null;
    }

    // Prints the page once every viewer's pages are ready.
    print() {
      return printWhenReady();
    }

    // The show as it was fetched or given, saved under `name`.
    download(name) {
      if (!this.data) return false;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([this.data], { type: 'application/x-QSX-viewer' }));
      a.download = name || 'show.qsx';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
      return true;
    }

    // --- for tools and tests ----------------------------------------------------

    // The device calls of every slide, as `qsx trace FILE -s WxH` prints them.
    trace(width, height) {
      return this.call({ type: 'trace', width, height }, kLoadBudgetMs).then((a) => a.trace);
    }

    text(slide, width, height) {
      return this.call({ type: 'text', index: slide - 1, width, height }).then((a) => a.lines);
    }

    emit(name, detail) {
      this.host.dispatchEvent(new CustomEvent(name, { detail, bubbles: true }));
    }

    // Stops the viewer; its element may get another one.
    destroy() {
      this.destroyed = true;
      this.host.removeEventListener('keydown', this.keyListener);
      const index = viewers.indexOf(this);
      if (index >= 0) viewers.splice(index, 1);
      this.resizeObserver.disconnect();
      this.worker.terminate();
      for (const [, r] of this.requests) clearTimeout(r.timer);
      this.requests.clear();
      this.dropPictures();
      this.dropPrint();
    }
  }

  // --- printing the page ---------------------------------------------------------

  let printing = null;
  function printWhenReady() {
    if (!printing) {
      printing = Promise.all(viewers.map((v) => v.preparePrint()))
        .then(() => window.print())
        .finally(() => (printing = null));
    }
    return printing;
  }

  // Ctrl+P (and Cmd+P) waits for the pages; a print from the browser's menu
  // that comes before them prints a note, and has them made for the next.
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'p' || e.key === 'P') && viewers.length > 0) {
      e.preventDefault();
      printWhenReady();
    }
  }, true);
  window.addEventListener('beforeprint', () => {
    for (const v of viewers) {
      if (v.printBox.querySelector('.qsx-print-page') || v.slideCount === 0) continue;
      v.preparePrint();
      const note = document.createElement('p');
      note.className = 'qsx-print-note';
      note.textContent = 'The slides were not ready to print yet: print again in a moment.';
      v.printBox.replaceChildren(note);
    }
  });
  window.addEventListener('afterprint', () => {
    for (const v of viewers) v.dropPrint();
  });

  // --- embeds and objects of shows ---------------------------------------------

  // The size a browser gives an <embed> or <object> that nothing sizes.
  const kUnsizedBox = { width: '300px', height: '150px' };

  // The element's width or height: its attribute, its style, else what the
  // page's style sheets make of it (a box of the browser's default size
  // counts as unsized and gets `fallback`).
  function sizeOf(el, attribute, fallback) {
    const value = el.getAttribute(attribute);
    if (value && /^\d+$/.test(value.trim())) return value.trim() + 'px';
    if (value && /^\d+(\.\d+)?(%|px|em|vh|vw)$/.test(value.trim())) return value.trim();
    if (el.style[attribute]) return el.style[attribute];
    const computed = getComputedStyle(el)[attribute];
    return /px$/.test(computed) && computed !== kUnsizedBox[attribute] ? computed : fallback;
  }

  const viewers = [];

  function replace(el) {
    // (an embed inside an object of a show went with the object)
    if (el.qsxViewer || !el.isConnected || el.closest('.qsx-viewer')) return;
    const url = qsxShowSource(el);
    if (url === null) return;
    const host = document.createElement('div');
    host.style.width = sizeOf(el, 'width', '500px');
    host.style.height = sizeOf(el, 'height', '300px');
    if (el.id) host.id = el.id;
    host.dataset.qsxSource = url;
    el.qsxViewer = true;
    el.replaceWith(host);
    const viewer = new Viewer(host, url ? { url } : {});
    host.qsxViewer = viewer;
    viewers.push(viewer);
  }

  function scan(root) {
    if (root.nodeType !== 1) return;
    if (root.matches('embed, object')) replace(root);
    for (const el of root.querySelectorAll('embed, object')) replace(el);
  }

  function start() {
    scan(document.documentElement);
    new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) scan(node);
    }).observe(document.documentElement, { childList: true, subtree: true });
  }

  window.Qsx = {
    // A viewer in `element` (its contents are replaced) for {url} or {data}
    // (an ArrayBuffer or typed array); {credentials} is that of the fetch of
    // the url ('same-origin' by default). Events on the element: qsx-load
    // {status, slideCount, summary, message}, qsx-slidecount, qsx-slidechange
    // {slide, slideCount}, qsx-paint, qsx-text, qsx-problems {show, slides,
    // count}, qsx-slidefailed {slide}, qsx-printready {pages}. {paintAhead:
    // false} paints only the slides shown.
    create(element, options) {
      const viewer = new Viewer(element, options);
      element.qsxViewer = viewer;
      viewers.push(viewer);
      return viewer;
    },
    // Prints the page once every viewer's pages are ready.
    print: printWhenReady,
    viewers,
    base,
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
