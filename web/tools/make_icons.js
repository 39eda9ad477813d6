// Draws the extension's icons (a slide with a bar chart on a blue tile) as
// PNG files of the sizes the browsers ask for.
//   node make_icons.js OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const { encodePng } = require('../tests/png.js');

const kSizes = [16, 32, 48, 128];
const kSamples = 4;
const kTile = [45, 108, 223];
const kSlide = [255, 255, 255];
const kBars = [242, 155, 29];

// The colour at (x, y) of the unit square, or null outside the tile.
function colourAt(x, y) {
  const r = 0.2;
  const cx = Math.min(Math.max(x, r), 1 - r);
  const cy = Math.min(Math.max(y, r), 1 - r);
  if ((x - cx) ** 2 + (y - cy) ** 2 > r * r) return null;
  const inBox = (x0, y0, x1, y1) => x >= x0 && x < x1 && y >= y0 && y < y1;
  if (inBox(0.3, 0.46, 0.4, 0.66) || inBox(0.45, 0.38, 0.55, 0.66) || inBox(0.6, 0.3, 0.7, 0.66)) return kBars;
  if (inBox(0.16, 0.22, 0.84, 0.74)) return kSlide;
  if (inBox(0.47, 0.74, 0.53, 0.82) || inBox(0.34, 0.8, 0.66, 0.84)) return kSlide;
  return kTile;
}

function icon(size) {
  const pixels = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; ++py) {
    for (let px = 0; px < size; ++px) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < kSamples; ++sy) {
        for (let sx = 0; sx < kSamples; ++sx) {
          const c = colourAt((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
          if (!c) continue;
          for (let k = 0; k < 3; ++k) sum[k] += c[k];
          sum[3] += 1;
        }
      }
      const at = (py * size + px) * 4;
      for (let k = 0; k < 3; ++k) pixels[at + k] = sum[3] ? Math.round(sum[k] / sum[3]) : 0;
      pixels[at + 3] = Math.round((255 * sum[3]) / (kSamples * kSamples));
    }
  }
  return encodePng({ width: size, height: size, pixels });
}

const out = process.argv[2];
fs.mkdirSync(out, { recursive: true });
for (const size of kSizes) fs.writeFileSync(path.join(out, size + '.png'), icon(size));
