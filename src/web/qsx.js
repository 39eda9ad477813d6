// qsx in the page: <script src="qsx.js"></script> turns every <embed> and
// <object> of a show (type application/x-QSX-viewer, or a source ending in
// .qsx) into a viewer that acts as the plug-in's view did: one slide per
// client height, a vertical scroll bar that moves one slide per line, the
// slides drawn by the viewer's own system code compiled to WebAssembly.
// Everything else it needs (the worker, the wasm, the fonts) is found next to
// this script.
(function () {
  'use strict';
  if (window.Qsx) return;

  // The folder of this script, where the worker, the wasm and the fonts are; a
  // page or an extension that injects the script without a src can name it
  // in window.qsxBase.
  const script = document.currentScript;
  const base = new URL(window.qsxBase || './', script && script.src ? script.src : location.href).href;
  const kMimeType = 'application/x-qsx-viewer';
  // A slide that takes longer than this is stopped and reported as failed.
  const kSlideBudgetMs = 5000;
  const kLoadBudgetMs = 60000;
  // What a print page is drawn at: a 4:3 slide, as large as a page of about
  // 10 by 7.5 inches at 160 pixels an inch.
  const kPrintSize = { width: 1600, height: 1200 };
  // The width of the view's scroll bar, as the native view's.
  const kScrollBarSize = 16;

  const style = document.createElement('style');
  style.textContent = `
.qsx-viewer { position: relative; overflow: hidden; display: inline-block; background: #fff;
  box-sizing: border-box; outline: none; vertical-align: bottom; contain: strict; }
.qsx-viewer:focus-visible { box-shadow: 0 0 0 2px #4a90d9; }
.qsx-viewer canvas.qsx-canvas { position: absolute; left: 0; top: 0; z-index: 0; }
.qsx-viewer .qsx-scroller { position: absolute; inset: 0; overflow-x: hidden; overflow-y: auto; z-index: 1; }
.qsx-viewer .qsx-scroller::-webkit-scrollbar { width: ${kScrollBarSize}px; }
.qsx-viewer .qsx-scroller::-webkit-scrollbar-track { background: #e6e6e6; }
.qsx-viewer .qsx-scroller::-webkit-scrollbar-thumb { background: #c8c8c8; border: 1px solid #a0a0a0; }
.qsx-viewer .qsx-pages { position: relative; width: 100%; }
.qsx-viewer .qsx-page { position: absolute; left: 0; width: 100%; overflow: hidden; }
.qsx-viewer .qsx-text { position: absolute; white-space: pre; color: transparent; line-height: 1;
  transform-origin: 0 0; cursor: text; font-family: sans-serif; }
.qsx-viewer .qsx-text::selection { background: rgba(0, 90, 255, 0.3); color: transparent; }
.qsx-viewer .qsx-failed { position: absolute; inset: 0; display: flex; align-items: center;
  justify-content: center; font: 13px sans-serif; color: #a00; background: #fff4f4; }
.qsx-viewer .qsx-counter { position: absolute; right: ${kScrollBarSize + 6}px; bottom: 6px;
  font: 11px sans-serif; color: #333; background: rgba(255,255,255,0.8); padding: 1px 5px;
  border-radius: 3px; pointer-events: none; z-index: 2; }
.qsx-viewer .qsx-print { display: none; }
@media print {
  .qsx-viewer { overflow: visible; height: auto !important; contain: none; display: block; }
  .qsx-viewer > :not(.qsx-print) { display: none !important; }
  .qsx-viewer .qsx-print { display: block; }
  .qsx-viewer .qsx-print img { display: block; width: 100%; break-after: page; break-inside: avoid; }
}`;
  (document.head || document.documentElement).appendChild(style);

  // The worker: ours when the page shares our origin (a policy of scripts
  // from 'self' only, as a browser extension's pages have, need not allow a
  // blob: worker); else a worker of the page's own origin that imports ours,
  // so that a viewer served from another host still gets one.
  function createWorker() {
    const script = base + 'qsx-worker.js';
    if (new URL(script).origin === location.origin) return new Worker(script);
    const source = 'importScripts(' + JSON.stringify(script) + ');';
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    try {
      return new Worker(url);
    } finally {
      URL.revokeObjectURL(url);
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
      this.textLayers = [];
      this.printPages = null;
      host.classList.add('qsx-viewer');
      host.tabIndex = host.tabIndex >= 0 ? host.tabIndex : 0;
      host.textContent = '';
      this.scroller = document.createElement('div');
      this.scroller.className = 'qsx-scroller';
      this.pages = document.createElement('div');
      this.pages.className = 'qsx-pages';
      this.scroller.appendChild(this.pages);
      this.counter = document.createElement('div');
      this.counter.className = 'qsx-counter';
      this.printBox = document.createElement('div');
      this.printBox.className = 'qsx-print';
      host.append(this.scroller, this.counter, this.printBox);
      this.startWorker();
      this.scroller.addEventListener('scroll', () => this.schedulePaint());
      this.scroller.addEventListener('wheel', (e) => this.onWheel(e), { passive: false });
      this.keyListener = (e) => this.onKey(e);
      host.addEventListener('keydown', this.keyListener);
      this.resizeObserver = new ResizeObserver(() => this.onResize());
      this.resizeObserver.observe(host);
      this.ready = this.options.data || this.options.url ? this.load(this.options) : Promise.resolve();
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
      this.worker = createWorker();
      this.worker.onmessage = (e) => this.onMessage(e.data);
      this.workerReady = new Promise((resolve, reject) => {
        this.requests.set(0, { resolve, reject, budget: kLoadBudgetMs, timer: null });
        this.arm(0);
      });
      this.worker.postMessage({ type: 'start', id: 0, base });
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
      if (!r) return;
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
      try {
        if (!data) {
          const response = await fetch(source.url, { credentials: source.credentials || 'same-origin' });
          if (!response.ok) throw new Error(source.url + ': ' + response.status);
          data = await response.arrayBuffer();
        }
        if (ArrayBuffer.isView(data)) data = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
        this.data = data;
        this.failed.clear();
        const answer = await this.call({ type: 'load', data: data.slice(0) }, kLoadBudgetMs);
        this.summary = answer.summary;
        this.status = answer.summary.status;
        this.slideCount = this.status === 0 ? answer.summary.slideCount : 0;
      } catch (e) {
        this.summary = { status: -1, error: String(e.message || e) };
        this.status = -1;
        this.slideCount = 0;
      }
      this.layout();
      this.emit('qsx-load', { status: this.status, slideCount: this.slideCount, summary: this.summary });
      this.emit('qsx-slidecount', { slideCount: this.slideCount });
      await this.paintNow();
      this.buildTextLayers().then(() => this.preparePrint()).catch(() => {});
      return this.summary;
    }

    // --- geometry -----------------------------------------------------------

    clientSize() {
      return { width: this.scroller.clientWidth, height: this.scroller.clientHeight };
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
        page.setAttribute('aria-label', 'slide ' + (k + 1));
        if (this.failed.has(k)) this.addFailedNote(page);
        this.pages.appendChild(page);
        this.pageBoxes.push(page);
      }
      this.updateCounter();
    }

    onResize() {
      const { width, height } = this.clientSize();
      if (this.lastSize && this.lastSize.width === width && this.lastSize.height === height) return;
      const slide = this.lastSize && this.lastSize.height > 0 ? this.scroller.scrollTop / this.lastSize.height : 0;
      this.lastSize = { width, height };
      this.layout();
      this.scroller.scrollTop = Math.round(slide * height);
      // Before the show is there, there is nothing to paint.
      if (this.status !== null) this.schedulePaint();
      if (this.status === 0) this.buildTextLayers().catch(() => {});
    }

    currentSlide() {
      const { height } = this.clientSize();
      if (this.slideCount === 0 || height <= 0) return 0;
      return Math.min(this.slideCount, Math.floor(this.scroller.scrollTop / height) + 1);
    }

    updateCounter() {
      this.counter.textContent = this.slideCount > 0 ? this.currentSlide() + ' / ' + this.slideCount : '';
    }

    // --- scrolling: one slide per line and per page ----------------------------

    scrollLines(lines) {
      const { height } = this.clientSize();
      const max = Math.max(0, this.scroller.scrollHeight - height);
      this.scroller.scrollTop = Math.max(0, Math.min(max, this.scroller.scrollTop + lines * height));
      this.schedulePaint();
    }

    scrollToSlide(slide) {
      const { height } = this.clientSize();
      this.scroller.scrollTop = Math.max(0, (slide - 1) * height);
      this.schedulePaint();
    }

    onWheel(e) {
      if (e.ctrlKey || e.deltaY === 0) return;
      e.preventDefault();
      this.scrollLines(e.deltaY > 0 ? 1 : -1);
    }

    onKey(e) {
      const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: 1, PageUp: -1 };
      if (e.key in steps) {
        this.scrollLines(steps[e.key]);
      } else if (e.key === 'Home') {
        this.scrollToSlide(1);
      } else if (e.key === 'End') {
        this.scrollToSlide(this.slideCount);
      } else {
        return;
      }
      e.preventDefault();
    }

    // --- painting -------------------------------------------------------------

    schedulePaint() {
      this.updateCounter();
      if (this.painting) {
        this.dirty = true;
        return;
      }
      this.paintNow();
    }

    async paintNow() {
      this.painting = true;
      this.dirty = false;
      const { width, height } = this.clientSize();
      const scrollTop = Math.round(this.scroller.scrollTop);
      try {
        const answer = await this.call({ type: 'paint', width, height, scrollTop, skip: [...this.failed] });
        // The picture replaces the canvas's contents at once: the page shows
        // it from the next frame on.
        this.canvas.width = width;
        this.canvas.height = height;
        this.canvas.style.width = width + 'px';
        this.canvas.style.height = height + 'px';
        this.picture.transferFromImageBitmap(answer.picture);
        this.lastPaint = { width, height, scrollTop, ms: answer.ms };
        this.emit('qsx-paint', this.lastPaint);
        // A slide that ran out of work was drawn up to where it stopped; it is
        // reported once and left out of later paints, as a slide that ran out
        // of time is.
        for (const slide of answer.overruns || []) this.slideFailed(slide);
      } catch (e) {
        // A stopped worker repaints once its successor has the show.
      } finally {
        this.painting = false;
      }
      if (this.dirty) this.paintNow();
    }

    // --- slides that failed -------------------------------------------------

    addFailedNote(page) {
      if (page.querySelector('.qsx-failed')) return;
      const note = document.createElement('div');
      note.className = 'qsx-failed';
      note.textContent = 'This slide took too long to draw and was stopped.';
      page.appendChild(note);
    }

    slideFailed(slide) {
      if (this.failed.has(slide)) return;
      this.failed.add(slide);
      this.markFailed(slide);
      this.emit('qsx-slidefailed', { slide: slide + 1 });
    }

    markFailed(slide) {
      if (this.pageBoxes && this.pageBoxes[slide]) this.addFailedNote(this.pageBoxes[slide]);
    }

    // --- text layer -------------------------------------------------------------

    async buildTextLayers() {
      const { width, height } = this.clientSize();
      const generation = (this.textGeneration = (this.textGeneration || 0) + 1);
      for (let k = 0; k < this.slideCount; ++k) {
        if (this.failed.has(k)) continue;
        let lines;
        try {
          lines = (await this.call({ type: 'text', index: k, width, height })).lines;
        } catch (e) {
          continue;
        }
        if (generation !== this.textGeneration) return;
        const page = this.pageBoxes[k];
        if (!page) return;
        for (const old of page.querySelectorAll('.qsx-text')) old.remove();
        for (const line of lines) {
          const span = document.createElement('span');
          span.className = 'qsx-text';
          span.textContent = line.text;
          span.style.left = line.x + 'px';
          span.style.top = line.y + 'px';
          span.style.fontSize = Math.max(1, line.height * 0.85) + 'px';
          span.style.height = line.height + 'px';
          page.appendChild(span);
          // Stretched to the line's width on the slide.
          const natural = span.getBoundingClientRect().width;
          if (natural > 0 && line.width > 0) span.style.transform = 'scaleX(' + line.width / natural + ')';
        }
      }
      this.emit('qsx-text', { slideCount: this.slideCount });
    }

    // The text of slide k (from 1) as the layer holds it, a line each.
    slideText(slide) {
      const page = this.pageBoxes && this.pageBoxes[slide - 1];
      if (!page) return [];
      return [...page.querySelectorAll('.qsx-text')].map((s) => s.textContent);
    }

    // --- printing -------------------------------------------------------------

    // Each slide drawn as a printed page, so that printing the page gives one
    // slide per sheet with the print look of the view.
    async preparePrint() {
      if (this.printPages) return this.printPages;
      let answer;
      // A slide stopped on the way is left out of a second run.
      for (let attempt = 0; !answer; ++attempt) {
        const failed = this.failed.size;
        try {
          answer = await this.call({ type: 'print', width: kPrintSize.width, height: kPrintSize.height, skip: [...this.failed] });
        } catch (e) {
          if (attempt >= 3 || this.failed.size === failed) throw e;
        }
      }
      this.printBox.textContent = '';
      for (const blob of answer.pages) {
        if (!blob) continue;
        const img = document.createElement('img');
        img.alt = '';
        img.src = URL.createObjectURL(blob);
        this.printBox.appendChild(img);
      }
      await Promise.all([...this.printBox.querySelectorAll('img')].map((img) => img.decode().catch(() => {})));
      this.printPages = answer.pages.length;
      this.emit('qsx-printready', { pages: this.printPages });
      return this.printPages;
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
      this.host.removeEventListener('keydown', this.keyListener);
      const index = viewers.indexOf(this);
      if (index >= 0) viewers.splice(index, 1);
      this.resizeObserver.disconnect();
      this.worker.terminate();
      for (const [, r] of this.requests) clearTimeout(r.timer);
      this.requests.clear();
    }
  }

  // --- embeds and objects of shows ---------------------------------------------

  function showSource(el) {
    const tag = el.tagName;
    if (tag !== 'EMBED' && tag !== 'OBJECT') return null;
    const src = tag === 'EMBED' ? el.getAttribute('src') : el.getAttribute('data');
    const type = (el.getAttribute('type') || '').trim().toLowerCase();
    const path = src ? src.split(/[?#]/)[0].toLowerCase() : '';
    if (type !== kMimeType && !path.endsWith('.qsx')) return null;
    return src ? new URL(src, document.baseURI).href : '';
  }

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
    const url = showSource(el);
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
    // {status, slideCount, summary}, qsx-slidecount, qsx-paint, qsx-text,
    // qsx-slidefailed {slide}, qsx-printready {pages}.
    create(element, options) {
      const viewer = new Viewer(element, options);
      element.qsxViewer = viewer;
      viewers.push(viewer);
      return viewer;
    },
    viewers,
    base,
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
