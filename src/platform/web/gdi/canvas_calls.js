// The canvas side of the wasm's canvas device (src/platform/web/canvas_device.cpp):
// Canvas 2D calls on the viewer's OffscreenCanvas (id 0) and on the canvases
// that stand for compatible bitmaps. Joined to the wasm glue (--pre-js), so it
// runs in the worker.
Module.qsxCanvas = (function () {
  const canvases = new Map();
  let nextId = 1;
  // Pixels are opaque, as the native device's RGB images are.
  function contextOf(canvas) {
    return canvas.getContext('2d', { alpha: false });
  }
  function css(color) {
    const r = color & 0xff, g = (color >> 8) & 0xff, b = (color >> 16) & 0xff;
    return 'rgb(' + r + ',' + g + ',' + b + ')';
  }
  function ctx(c) {
    const entry = canvases.get(c);
    return entry ? entry.ctx : null;
  }
  function f64(ptr, count) {
    return Module.HEAPF64.subarray(ptr >> 3, (ptr >> 3) + count);
  }
  return {
    // The viewer's canvas: drawn on by slide paints.
    setScreen(canvas) {
      canvases.set(0, { canvas, ctx: contextOf(canvas) });
    },
    screen() {
      const e = canvases.get(0);
      return e ? e.canvas : null;
    },
    // Drops every bitmap canvas (after a slide that was stopped half-way).
    reset() {
      for (const id of [...canvases.keys()]) if (id !== 0) canvases.delete(id);
      const c = ctx(0);
      if (c) {
        c.reset ? c.reset() : c.setTransform(1, 0, 0, 1, 0, 0);
      }
    },
    save(c) {
      const x = ctx(c);
      if (x) x.save();
    },
    restore(c) {
      const x = ctx(c);
      if (x) x.restore();
    },
    path(c, ptr, count) {
      const x = ctx(c);
      if (!x) return;
      const ops = f64(ptr, count);
      x.beginPath();
      for (let i = 0; i < count; ) {
        switch (ops[i]) {
          case 0: x.moveTo(ops[i + 1], ops[i + 2]); i += 3; break;
          case 1: x.lineTo(ops[i + 1], ops[i + 2]); i += 3; break;
          case 2:
            x.bezierCurveTo(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4], ops[i + 5], ops[i + 6]);
            i += 7;
            break;
          default: x.closePath(); i += 1; break;
        }
      }
    },
    fill(c, color, evenOdd) {
      const x = ctx(c);
      if (!x) return;
      x.fillStyle = css(color);
      x.fill(evenOdd ? 'evenodd' : 'nonzero');
    },
    stroke(c, color, width, round, dashPtr, dashCount, dashOffset) {
      const x = ctx(c);
      if (!x) return;
      x.lineWidth = width;
      x.lineJoin = round ? 'round' : 'miter';
      x.lineCap = round ? 'round' : 'butt';
      x.setLineDash(dashCount > 0 ? Array.from(f64(dashPtr, dashCount)) : []);
      x.lineDashOffset = dashOffset;
      x.strokeStyle = css(color);
      x.stroke();
    },
    clip(c, evenOdd) {
      const x = ctx(c);
      if (x) x.clip(evenOdd ? 'evenodd' : 'nonzero');
    },
    fillRect(c, left, top, w, h, color) {
      const x = ctx(c);
      if (!x) return;
      x.fillStyle = css(color);
      x.fillRect(left, top, w, h);
    },
    transform(c, mPtr) {
      const x = ctx(c);
      if (!x) return;
      const m = f64(mPtr, 6);
      x.transform(m[0], m[1], m[2], m[3], m[4], m[5]);
    },
    // Pixels (RGBA, w x h) drawn through matrix m, inside the destination box.
    image(c, rgbaPtr, w, h, mPtr, left, top, dw, dh, nearest) {
      const x = ctx(c);
      if (!x || w <= 0 || h <= 0) return;
      // (a view of the wasm memory, used at once: putImageData copies it)
      const pixels = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgbaPtr, w * h * 4), w, h);
      const tmp = new OffscreenCanvas(w, h);
      tmp.getContext('2d').putImageData(pixels, 0, 0);
      this.drawPicture(x, tmp, mPtr, left, top, dw, dh, nearest);
    },
    blit(c, source, mPtr, left, top, dw, dh, nearest) {
      const x = ctx(c);
      const src = canvases.get(source);
      if (!x || !src) return;
      let picture = src.canvas;
      if (source === c) {
        picture = new OffscreenCanvas(src.canvas.width, src.canvas.height);
        picture.getContext('2d').drawImage(src.canvas, 0, 0);
      }
      this.drawPicture(x, picture, mPtr, left, top, dw, dh, nearest);
    },
    drawPicture(x, picture, mPtr, left, top, dw, dh, nearest) {
      const m = f64(mPtr, 6);
      x.save();
      x.beginPath();
      x.rect(left, top, dw, dh);
      x.clip();
      x.transform(m[0], m[1], m[2], m[3], m[4], m[5]);
      x.imageSmoothingEnabled = !nearest;
      x.imageSmoothingQuality = 'high';
      x.drawImage(picture, 0, 0);
      x.restore();
    },
    // Glyphs of one run, each at its own pen position, so that the run has the
    // native build's whole-pixel advances.
    text(c, family, em, xScale, baseline, textPtr, posPtr, count, color) {
      const x = ctx(c);
      if (!x) return;
      const chars = Module.HEAPU16.subarray(textPtr >> 1, (textPtr >> 1) + count);
      const pos = f64(posPtr, count);
      x.save();
      x.font = em + 'px "' + family + '"';
      x.textBaseline = 'alphabetic';
      x.textAlign = 'left';
      x.fillStyle = css(color);
      if (xScale !== 1) x.scale(xScale, 1);
      for (let i = 0; i < count; ++i) {
        if (chars[i] === 0x20) continue;
        x.fillText(String.fromCharCode(chars[i]), pos[i] / xScale, baseline);
      }
      x.restore();
    },
    create(w, h) {
      try {
        const canvas = new OffscreenCanvas(w, h);
        const c = contextOf(canvas);
        if (!c) return -1;
        // A new compatible bitmap is black, as the native device's are.
        c.fillStyle = '#000';
        c.fillRect(0, 0, w, h);
        const id = nextId++;
        canvases.set(id, { canvas, ctx: c });
        return id;
      } catch (e) {
        return -1;
      }
    },
    free(c) {
      if (c !== 0) canvases.delete(c);
    },
  };
})();
