// One run of WERBSHOW.COM in DOSBox-X (or plain DOSBox) compiled to
// WebAssembly, from the npm package `emulators`, under node:
//
//   node dosbox_x_run.js --drive DIR --expected DIR [--keys LIST] [--during N]
//     [--emulator x|plain] [--machine M] [--cycles C] [--core K]
//     [--colours exact|16bit] [--seconds S] [--modules DIR]
//
// DIR's files (WERBSHOW.COM, the pictures, RUN.BAT, which writes the exit
// code to EXIT.TXT) become drive C:, and RUN.BAT runs. The expected folder
// holds `werbpic play --shots` of the same show, NNN.png for picture NNN.
// For each picture in turn the emulator's 640 x 480 frames are compared
// with shot NNN until one equals it; then the key of that picture is typed:
// the Nth of the comma-separated LIST (esc, space, enter, tab, backspace,
// f1-f12, a letter or a digit), Space once LIST is used up, as werbpic play
// types them. --during N types Esc as soon as the screen has left picture N
// after its key, that is while picture N + 1 is drawn: the show must drop it.
// At the end EXIT.TXT is read back and printed as "exit code C".
//
// Prints "ok: ..." per picture and "FAIL: ..." per difference; exits 0 when
// every picture was equal and the exit code was read, 1 otherwise, 2 for bad
// arguments. The whole run is bounded by --seconds (default 120): past it the
// run fails and the process ends, emulator and all.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

function usage(message) {
  console.error(`dosbox_x_run: ${message}`);
  process.exit(2);
}

const options = {
  emulator: 'x', machine: 'svga_s3', cycles: 'max', core: 'normal', colours: 'exact',
  keys: '', during: '0', seconds: '120', settle: '',
  modules: path.join(__dirname, '..', '..', 'node_modules'),
};
{
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in options) && name !== 'drive' && name !== 'expected') usage(`unknown option ${args[i]}`);
    if (i + 1 >= args.length) usage(`${args[i]} needs a value`);
    options[name] = args[i + 1];
  }
  if (!options.drive || !options.expected) usage('--drive and --expected are needed');
  if (!['x', 'plain'].includes(options.emulator)) usage('--emulator is x or plain');
  if (!['exact', '16bit'].includes(options.colours)) usage('--colours is exact or 16bit');
}

// The hard limit: whatever the emulator does, the process ends.
const limitSeconds = Number(options.seconds);
setTimeout(() => {
  console.log(`FAIL: the run did not end within ${limitSeconds} s`);
  process.exit(1);
}, limitSeconds * 1000).unref();

// js-dos key codes of werbpic play's key names.
function keyCode(name) {
  const named = { esc: 256, space: 32, enter: 257, tab: 258, backspace: 259 };
  if (name in named) return named[name];
  const f = /^f([0-9]+)$/.exec(name);
  if (f && f[1] >= 1 && f[1] <= 12) return 289 + Number(f[1]);
  if (/^[a-z]$/.test(name)) return name.toUpperCase().charCodeAt(0);
  if (/^[0-9]$/.test(name)) return name.charCodeAt(0);
  usage(`no key code for "${name}"`);
}

// The PNGs that werbpic play writes: 8-bit channels or a palette of up to 8
// bits, not interlaced. Returns 640 x 480 RGB bytes.
function readPng(file) {
  const data = fs.readFileSync(file);
  if (data.readUInt32BE(0) !== 0x89504e47) throw new Error(`${file}: not a PNG`);
  let pos = 8, width = 0, height = 0, depth = 0, type = 0, palette = null;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const kind = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      if (body[12] !== 0) throw new Error(`${file}: interlaced`);
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[type];
  if (!channels || (type !== 3 && depth !== 8) || (type === 3 && !palette)) {
    throw new Error(`${file}: PNG colour type ${type}, depth ${depth} not read here`);
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bitsPerPixel = channels * depth;
  const stride = Math.ceil((width * bitsPerPixel) / 8);
  const bpp = Math.max(1, bitsPerPixel >> 3);
  const rows = Buffer.alloc(stride * height);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? line[x - bpp] : 0, b = previous[x], c = x >= bpp ? previous[x - bpp] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + add) & 0xff;
    }
    line.copy(rows, y * stride);
    previous = line;
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 3;
      if (type === 3) {
        const bit = x * depth;
        const index = (rows[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgb, o, index * 3, index * 3 + 3);
      } else if (type === 0) {
        rgb.fill(rows[y * stride + x], o, o + 3);
      } else {
        rows.copy(rgb, o, y * stride + x * channels, y * stride + x * channels + 3);
      }
    }
  }
  if (width !== 640 || height !== 480) throw new Error(`${file}: ${width} x ${height}, not 640 x 480`);
  return rgb;
}

// Pixels of FRAME (RGB or RGBA, 640 x 480) that differ from RGB, counted up
// to LIMIT. Through 16-bit colour (5 bits red, 6 green, 5 blue) where the
// emulator draws so: #AAAAAA arrives as #A8A8A8 there.
function differences(frame, rgb, limit = Infinity) {
  const step = frame.length === 640 * 480 * 4 ? 4 : 3;
  const masks = options.colours === '16bit' ? [0xf8, 0xfc, 0xf8] : [0xff, 0xff, 0xff];
  let count = 0;
  for (let p = 0, f = 0, e = 0; p < 640 * 480; p++, f += step, e += 3) {
    if ((frame[f] & masks[0]) !== (rgb[e] & masks[0]) ||
        (frame[f + 1] & masks[1]) !== (rgb[e + 1] & masks[1]) ||
        (frame[f + 2] & masks[2]) !== (rgb[e + 2] & masks[2])) {
      if (++count >= limit) break;
    }
  }
  return count;
}
const equal = (frame, rgb) => differences(frame, rgb, 1) === 0;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const dist = path.join(options.modules, 'emulators', 'dist') + path.sep;
  require(path.join(dist, 'emulators.js'));
  const emulators = globalThis.emulators;
  emulators.pathPrefix = dist;

  const shots = fs.readdirSync(options.expected).filter((f) => /^[0-9]{3}\.png$/.test(f)).sort();
  shots.forEach((f, i) => {
    if (f !== `${String(i + 1).padStart(3, '0')}.png`) usage(`${options.expected}: ${f} out of sequence`);
  });
  // The shots are read one at a time, as the show comes to them. A key is
  // typed once the frame has changed from the picture before, so two
  // pictures in a row must differ for the run to tell them apart.
  let previousShot = null;
  const shot = (n) => {
    const rgb = readPng(path.join(options.expected, shots[n - 1]));
    if (previousShot !== null && rgb.equals(previousShot)) usage(`shots ${n - 1} and ${n} are the same picture`);
    previousShot = rgb;
    return rgb;
  };
  const keys = options.keys.split(',').filter(Boolean).map((k) => ({ name: k, code: keyCode(k) }));
  const during = Number(options.during);
  // Plain DOSBox shows display memory while the show has the screen off, so a
  // complete picture may be on view while the show still reads and draws
  // (rows below the screen, the end of the file): let it settle before the
  // key. DOSBox-X shows a dark screen then, so a picture on view is a picture
  // the show has finished.
  const settle = options.settle !== '' ? Number(options.settle) : options.emulator === 'plain' ? 300 : 0;

  const conf = [
    '[sdl]', 'autolock=false',
    '[dosbox]', `machine=${options.machine}`,
    '[render]', 'aspect=false', 'scaler=none',
    '[cpu]', `core=${options.core}`, `cycles=${options.cycles}`,
    '[mixer]', 'nosound=true',
    '[speaker]', 'pcspeaker=false', 'tandy=off',
    '[midi]', 'mpu401=none',
    '[autoexec]', 'mount c .', 'c:', 'call RUN.BAT', '',
  ].join('\n');
  const init = [{ dosboxConf: conf, jsdosConf: { version: '8' } }];
  for (const f of fs.readdirSync(options.drive).sort()) {
    const file = path.join(options.drive, f);
    if (fs.statSync(file).isFile()) init.push({ path: f, contents: new Uint8Array(fs.readFileSync(file)) });
  }
  const start = options.emulator === 'x' ? emulators.dosboxXNode : emulators.dosboxNode;
  const startedAt = Date.now();
  const ci = await start.call(emulators, init);

  let frame = null, frameCount = 0, frameAt = Date.now();
  ci.events().onFrame((rgb, rgba) => {
    frame = rgb || rgba;
    frameCount++;
    frameAt = Date.now();
  });
  ci.events().onMessage(() => {});
  ci.events().onStdout(() => {});
  const onScreen = () => frame !== null && ci.width() === 640 && ci.height() === 480;
  let darkFrame = -1, darkScreen = false;
  const dark = () => {
    if (darkFrame !== frameCount) {
      darkFrame = frameCount;
      darkScreen = !frame.some((v) => v !== 0);
    }
    return darkScreen;
  };

  // The exit code that RUN.BAT wrote, or null while there is none. Looked
  // for in the listing first: reading a file that is not there yet leaves
  // the emulator's file layer unable to create it.
  const exitCode = async () => {
    const tree = await ci.fsTree();
    const node = (tree.nodes || []).find((n) => n.name === 'EXIT.TXT');
    if (!node || !(node.size > 0)) return null;
    const found = /([0-9]+)\s*$/.exec(Buffer.from(await ci.fsReadFile('EXIT.TXT')).toString('latin1'));
    return found ? Number(found[1]) : null;
  };

  let failures = 0;
  const label = `${options.emulator === 'x' ? 'DOSBox-X' : 'DOSBox'} ${options.machine} ${options.core} cycles ${options.cycles}`;
  const pictureSeconds = Number(process.env.WERB_PICTURE_SECONDS || 120);
  const settledSeconds = Number(process.env.WERB_SETTLED_SECONDS || 5);
  for (let n = 1; n <= shots.length; n++) {
    const want = shot(n);
    // The emulator sends a frame when the screen changes. A screen that
    // shows another picture and has not changed for settledSeconds is the
    // show waiting for a key on a picture that differs; a dark one may be a
    // long drawing (a megabyte of runs on a busy machine), given up on only
    // after pictureSeconds.
    let left = -1, seen = 0, why = '', checkedAt = 0;
    const until = Date.now() + pictureSeconds * 1000;
    for (;;) {
      if (onScreen() && frameCount !== seen) {
        seen = frameCount;
        if (equal(frame, want)) {
          left = 0;
          break;
        }
        left = differences(frame, want);
      }
      if (Date.now() > until) {
        why = `after ${pictureSeconds} s`;
        break;
      }
      if (onScreen() && Date.now() - frameAt > settledSeconds * 1000 && !dark()) {
        why = `on a screen unchanged for ${settledSeconds} s`;
        break;
      }
      if (!onScreen() && Date.now() - checkedAt > 500) {
        checkedAt = Date.now();
        const code = await exitCode();
        if (code !== null) {
          why = `: the show ended with exit code ${code} before it`;
          break;
        }
      }
      await sleep(5);
    }
    if (left !== 0) {
      console.log(`FAIL: ${label}: picture ${n}: the screen differs from werbpic play's shot ` +
        `(${left < 0 ? 'no 640 x 480 frame' : `${left} pixels`})${why.startsWith(':') ? '' : ' '}${why}`);
      failures++;
      break;
    }
    if (settle > 0) {
      await sleep(settle);
      const still = onScreen() ? differences(frame, want) : -1;
      if (still !== 0) {
        console.log(`FAIL: ${label}: picture ${n} changed by itself within ${settle} ms (${still} pixels)`);
        failures++;
        break;
      }
    }
    console.log(`ok: ${label}: picture ${n} equal`);
    const key = keys[n - 1] || { name: 'space', code: 32 };
    ci.simulateKeyPress(key.code);
    if (n === during || n < shots.length) {
      // The show takes the key: the screen leaves picture n (dark in DOSBox-X,
      // cleared in DOSBox) before the next one is drawn.
      const left_until = Date.now() + pictureSeconds * 1000;
      while (onScreen() && equal(frame, want) && Date.now() < left_until) await sleep(2);
      if (n === during) {
        ci.simulateKeyPress(256);
        console.log(`ok: ${label}: Esc typed while picture ${n + 1} is drawn`);
      }
    }
  }

  // After the last key the show must end. A new picture that settles on the
  // screen instead is one werbpic play did not show.
  let code = null;
  if (failures === 0) {
    const until = Date.now() + pictureSeconds * 1000;
    const framesAtKey = frameCount;
    while (code === null && Date.now() < until) {
      await sleep(100);
      code = await exitCode();
      if (code === null && onScreen() && frameCount !== framesAtKey &&
          Date.now() - frameAt > settledSeconds * 1000 && !dark() &&
          (previousShot === null || !equal(frame, previousShot))) {
        console.log(`FAIL: ${label}: after the last key a picture that werbpic play did not show ` +
          `stays on the screen for ${settledSeconds} s`);
        failures++;
        break;
      }
    }
    if (code === null && failures === 0) {
      console.log(`FAIL: ${label}: the show did not end within ${pictureSeconds} s of its last key`);
      failures++;
    } else if (code !== null) {
      console.log(`ok: ${label}: ended after ${((Date.now() - startedAt) / 1000).toFixed(1)} s`);
      console.log(`exit code ${code}`);
    }
  }
  await Promise.race([ci.exit(), sleep(2000)]);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(`FAIL: ${e && e.stack ? e.stack : e}`);
  process.exit(1);
});
