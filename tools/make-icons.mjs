#!/usr/bin/env node
// Draws the application mark and writes every icon format the project ships.
//   node tools/make-icons.mjs [outDir]      (default: icons/ at the repository root)
// Only Node is needed: shapes are signed distance fields, anti-aliased by coverage,
// encoded as PNG with zlib; ICO and ICNS wrap those PNGs.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const TEAL = [20, 184, 166];
const BLUE = [37, 99, 235];

const clamp01 = (v) => Math.min(1, Math.max(0, v));
const mix = (a, b, t) => a + (b - a) * t;

// Signed distances in units of the icon's side (0..1); negative inside.
function roundedSquare(x, y, half, radius) {
  const qx = Math.abs(x - 0.5) - (half - radius);
  const qy = Math.abs(y - 0.5) - (half - radius);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - radius;
}

function ring(x, y, cx, cy, radius, width) {
  return Math.abs(Math.hypot(x - cx, y - cy) - radius) - width / 2;
}

function capsule(x, y, ax, ay, bx, by, width) {
  const px = x - ax;
  const py = y - ay;
  const dx = bx - ax;
  const dy = by - ay;
  const t = clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
  return Math.hypot(px - dx * t, py - dy * t) - width / 2;
}

// The mark: a rounded square with a diagonal teal-to-blue gradient, and a white ring
// with a short tail through its lower right, a "Q".
function renderRGBA(size) {
  const out = Buffer.alloc(size * size * 4);
  const px = 1 / size;
  const stroke = 0.1;
  const cx = 0.48;
  const cy = 0.48;
  const r = 0.235;
  const tail = [cx + 0.09, cy + 0.09, cx + 0.255, cy + 0.255];
  for (let j = 0; j < size; j++) {
    for (let i = 0; i < size; i++) {
      const x = (i + 0.5) * px;
      const y = (j + 0.5) * px;
      const bg = clamp01(0.5 - roundedSquare(x, y, 0.46, 0.2) / px);
      const q = clamp01(0.5 - Math.min(
        ring(x, y, cx, cy, r, stroke),
        capsule(x, y, ...tail, stroke),
      ) / px);
      // Light from the top left: the gradient runs along the diagonal, a touch
      // brighter at the top to give the flat square some depth.
      const t = clamp01((x + y - 0.1) / 1.8);
      const lift = 0.06 * (1 - y);
      const o = (j * size + i) * 4;
      for (let c = 0; c < 3; c++) {
        const base = Math.min(255, mix(TEAL[c], BLUE[c], t) + 255 * lift);
        out[o + c] = Math.round(mix(base, 255, q));
      }
      out[o + 3] = Math.round(255 * bg);
    }
  }
  return out;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function encodePNG(rgba, size) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const stride = size * 4;
  const raw = Buffer.alloc((stride + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (stride + 1)] = 0; // filter: none
    rgba.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ICO with PNG-compressed entries, in the given order (the first is what most loaders pick
// when they take "the" icon).
function encodeICO(entries) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(entries.length, 4);
  const dir = Buffer.alloc(16 * entries.length);
  let offset = header.length + dir.length;
  entries.forEach(({ size, png }, k) => {
    const e = k * 16;
    dir[e] = size >= 256 ? 0 : size;
    dir[e + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4); // planes
    dir.writeUInt16LE(32, e + 6); // bits per pixel
    dir.writeUInt32LE(png.length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([header, dir, ...entries.map((e) => e.png)]);
}

function encodeICNS(entries) {
  const parts = entries.map(({ type, png }) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

function main() {
  const outDir = process.argv[2] ?? fileURLToPath(new URL('../icons/', import.meta.url));
  mkdirSync(outDir, { recursive: true });

  const rgba32 = renderRGBA(32);
  const png = Object.fromEntries([32, 128, 256].map((s) => [s, encodePNG(s === 32 ? rgba32 : renderRGBA(s), s)]));

  const files = {
    '32x32.png': png[32],
    '128x128.png': png[128],
    '128x128@2x.png': png[256],
    'icon.ico': encodeICO([32, 128, 256].map((size) => ({ size, png: png[size] }))),
    'icon.icns': encodeICNS([{ type: 'ic07', png: png[128] }, { type: 'ic08', png: png[256] }]),
    // Straight (not premultiplied) RGBA, row-major from the top; compiled into the host.
    '32x32.rgba': rgba32,
  };
  for (const [name, data] of Object.entries(files)) {
    writeFileSync(join(outDir, name), data);
    console.log(`${join(outDir, name)}  ${data.length} bytes`);
  }
}

main();
