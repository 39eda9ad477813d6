// The viewer's worker: loads the wasm and the fonts, holds one show, and draws
// its slides on OffscreenCanvases whose pictures go to the page as
// ImageBitmaps (transferred, not copied). Everything that reads the show or
// draws it runs here, so that a show that takes long cannot hold up the page;
// the page stops a worker that goes past its time budget.
//
// The worker starts on its own: the glue (qsx-core.js) is imported at once,
// while the page compiles the wasm and fetches the show; the page's 'start'
// message brings the compiled module (or, where the page may not compile
// one, the worker fetches it itself).
'use strict';

// The folder of the viewer's files: the worker's own, or the one a worker of
// the page's origin was given (see qsx.js).
const base = self.qsxBase || new URL('./', self.location.href).href;
let startMessage = null;
let gotStart = null;
const started = new Promise((resolve) => (gotStart = resolve));

function fail(id, error) {
  self.postMessage({ type: 'error', id, message: String(error && error.message ? error.message : error) });
}

// The fonts the native build resolves to, each registered under a family of
// its own so that the canvas draws with exactly that file. A file is fetched
// when the wasm first asks for its face (a synchronous request: the wasm
// measures text as it lays it out), so that a show pays only for its faces.
function fontsFor(manifest) {
  const byFace = new Map();
  for (const f of manifest) byFace.set(f.family + '|' + (f.bold ? 1 : 0) + '|' + (f.italic ? 1 : 0), f);
  return {
    // Faces added to the canvas since the list was last taken.
    added: [],
    fetch(family, bold, italic, bytesOut, cssOut, cssCapacity) {
      const f = byFace.get(family + '|' + bold + '|' + italic);
      if (!f) return 0;
      const request = new XMLHttpRequest();
      request.open('GET', base + 'fonts/' + f.file, false);
      request.responseType = 'arraybuffer';
      try {
        request.send();
      } catch (e) {
        return 0;
      }
      if (request.status !== 200 || !request.response) return 0;
      const bytes = new Uint8Array(request.response);
      // A face made from bytes is ready at once.
      const face = new FontFace(f.css, bytes);
      self.fonts.add(face);
      this.added.push(face);
      const ptr = Module._malloc(bytes.length);
      if (!ptr) return 0;
      Module.HEAPU8.set(bytes, ptr);
      Module.HEAPU32[bytesOut >> 2] = ptr;
      Module.stringToUTF8(f.css, cssOut, cssCapacity);
      return bytes.length;
    },
  };
}

// Waits until the faces `run` brought are usable: a canvas draws with a face
// added during a task only from a later task on.
async function settleFaces(run) {
  Module.qsxFonts.added = [];
  const result = run();
  const added = Module.qsxFonts.added;
  Module.qsxFonts.added = [];
  if (added.length > 0) {
    await Promise.all(added.map((face) => face.load().catch(() => {})));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return { result, added: added.length > 0 };
}

// Runs `draw`, and once more if it brought new faces.
async function withFaces(draw) {
  const first = await settleFaces(draw);
  return first.added ? draw() : first.result;
}

self.Module = {
  locateFile: (path) => base + path,
  print: () => {},
  printErr: () => {},
  // The module the page compiled while this worker started; else our own.
  instantiateWasm(imports, receive) {
    started.then(async (m) => {
      let instance, module;
      if (m.module instanceof WebAssembly.Module) {
        module = m.module;
        instance = await WebAssembly.instantiate(module, imports);
      } else {
        const made = await WebAssembly.instantiateStreaming(fetch(base + 'qsx-core.wasm'), imports);
        ({ instance, module } = made);
      }
      receive(instance, module);
    }).catch((e) => Module.onAbort && Module.onAbort(e));
    return {};
  },
};

// The list of fonts comes while the wasm compiles.
const manifest = fetch(base + 'fonts/fonts.json').then((r) => r.json());
const ready = new Promise((resolve, reject) => {
  Module.onRuntimeInitialized = () => {
    manifest.then((m) => {
      Module.qsxFonts = fontsFor(m);
    }).then(resolve, reject);
  };
  Module.onAbort = (what) => reject(new Error('wasm: ' + what));
});
importScripts(base + 'qsx-core.js');
// The compound-file reader comes when a compound file does.
Module.qsxCompound.loadReader = () => {
  if (!self.CFB) importScripts(base + 'cfb.min.js');
};

function textLines(index, width, height) {
  return JSON.parse(Module.ccall('qsx_text', 'string', ['number', 'number', 'number'], [index, width, height]));
}

// The canvas a paint draws on; its picture goes to the page as an ImageBitmap.
function sizeScreen(width, height) {
  const screen = Module.qsxCanvas.screen();
  if (!screen || screen.width !== width || screen.height !== height) {
    Module.qsxCanvas.setScreen(new OffscreenCanvas(Math.max(1, width), Math.max(1, height)));
  }
}

const handlers = {
  load(m) {
    FS.writeFile('/show', new Uint8Array(m.data));
    const status = Module.ccall('qsx_load', 'number', ['string'], ['/show']);
    const summary = JSON.parse(Module.ccall('qsx_summary', 'string', ['number'], [status]));
    return { summary };
  },
  // The view at a scroll position (in device pixels): each visible slide
  // announced before it is drawn, so that the page knows which one a stopped
  // worker was drawing. The text lines of the visible slides are measured
  // first (the text layer needs them anyway): that brings the slides' faces,
  // so the slides are drawn once rather than again with the faces in place.
  async paint(m) {
    sizeScreen(m.width, m.height);
    Module.onSlide = (slide) => self.postMessage({ type: 'progress', id: m.id, slide });
    const t0 = performance.now();
    const skip = m.skip || [];
    const texts = {};
    const count = Module.ccall('qsx_slide_count', 'number', [], []);
    const first = Math.floor(m.scrollTop / m.height);
    const last = Math.min(count - 1, Math.floor((m.scrollTop + m.height - 1) / m.height));
    if (m.withText) {
      await settleFaces(() => {
        for (let k = Math.max(0, first); k <= last; ++k) {
          if (skip.includes(k)) continue;
          Module.onSlide(k);
          texts[k] = textLines(k, m.width, m.height);
        }
      });
    }
    const paint = () => Module.ccall('qsx_paint', 'number', ['number', 'number', 'number', 'string'],
      [m.width, m.height, m.scrollTop, skip.join(',')]);
    const drawn = await withFaces(paint);
    const ms = performance.now() - t0;
    const overruns = JSON.parse(Module.ccall('qsx_paint_overruns', 'string', [], []));
    const picture = Module.qsxCanvas.screen().transferToImageBitmap();
    return { drawn, ms, overruns, texts, picture, transfer: [picture] };
  },
  trace(m) {
    return { trace: Module.ccall('qsx_trace', 'string', ['string', 'number', 'number'], ['/show', m.width, m.height]) };
  },
  text(m) {
    self.postMessage({ type: 'progress', id: m.id, slide: m.index });
    return { lines: textLines(m.index, m.width, m.height) };
  },
  // One slide drawn as a printed page (PNG), with the text lines of the view
  // of the page's size at 96 pixels an inch (`viewWidth` x `viewHeight`), as
  // the printed page lays its text out: the page's text layer.
  async printPage(m) {
    self.postMessage({ type: 'progress', id: m.id, slide: m.index });
    const screen = Module.qsxCanvas.screen();
    let blob;
    try {
      const canvas = new OffscreenCanvas(m.width, m.height);
      Module.qsxCanvas.setScreen(canvas);
      await withFaces(() => Module.ccall('qsx_draw_slide', 'number', ['number', 'number', 'number', 'number'],
        [m.index, m.width, m.height, 1]));
      blob = await canvas.convertToBlob({ type: 'image/png' });
    } finally {
      if (screen) Module.qsxCanvas.setScreen(screen);
    }
    return { page: blob, lines: textLines(m.index, m.viewWidth, m.viewHeight) };
  },
};

self.onmessage = async (event) => {
  const m = event.data;
  if (m.type === 'start') {
    startMessage = m;
    gotStart(m);
    try {
      await ready;
      self.postMessage({ type: 'ready' });
    } catch (e) {
      fail(m.id, e);
    }
    return;
  }
  try {
    await ready;
    // The page's clock for this request starts now, not while it waited.
    self.postMessage({ type: 'begin', id: m.id });
    const handler = handlers[m.type];
    if (!handler) throw new Error('unknown request ' + m.type);
    const answer = await handler(m);
    const transfer = answer.transfer || [];
    delete answer.transfer;
    self.postMessage(Object.assign({ type: 'done', id: m.id }, answer), transfer);
  } catch (e) {
    fail(m.id, e);
  }
};
