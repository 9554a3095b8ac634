// The browser version in a real browser (Debian's chromium, headless, driven by playwright-core):
// the page's canvas against the native headless build's screen dumps for the same seed, the
// pointer and keys reaching the game, the console's final score, pictures handed to the page.
//
// Run by tools/test-web.sh, which builds both versions and sets
//   KV_WEB_DIR      the browser build (index.html, kestrovar.js, .wasm, .dat)
//   KV_NATIVE_DIR   the native build (kestrovar, pimtool)
'use strict';
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {chromium} = require('playwright-core');

const webDir = process.env.KV_WEB_DIR;
const nativeDir = process.env.KV_NATIVE_DIR;
const W = 640, H = 480;

let server, base, browser;

before(async () => {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(webDir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(webDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.KV_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// ---- Helpers --------------------------------------------------------------------------------

// A page of the game; `query` carries the switches. Page errors fail the test that opened it.
async function openPage(query) {
  const page = await browser.newPage({viewport: {width: 1400, height: 1100}});
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(base + '?' + query);
  return page;
}

async function startGame(query) {
  const page = await openPage(query + '&start');
  await page.waitForFunction(() => Module.kv.frames > 0, null, {timeout: 20000});
  return page;
}

// The canvas as RGBA bytes.
async function screen(page) {
  const b64 = await page.evaluate(() => {
    const d = Module.kv.context.getImageData(0, 0, 640, 480).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    }
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

function rgbAt(rgba, x, y) {
  const i = 4 * (y * W + x);
  return rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2];
}

// Pixels of the canvas whose colour in rows [y0, y1) is not what the dump's colour index says,
// the colours of the indices taken from the canvas itself: each index one colour, each colour
// one index. Pixels inside `skip` ({x, y, w, h}, the pointer's arrow) are left out.
function differences(rgba, dump, y0, y1, skip) {
  const colourOf = new Map(), indexOf = new Map();
  let count = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = 0; x < W; x++) {
      if (skip && x >= skip.x && x < skip.x + skip.w && y >= skip.y && y < skip.y + skip.h) {
        continue;
      }
      const index = dump[y * W + x], rgb = rgbAt(rgba, x, y);
      if (!colourOf.has(index)) colourOf.set(index, rgb);
      if (!indexOf.has(rgb)) indexOf.set(rgb, index);
      if (colourOf.get(index) !== rgb || indexOf.get(rgb) !== index) count++;
    }
  }
  return count;
}

// Runs the native build headless with `args` and `script` in a fresh folder (with `files`);
// returns the folder.
function runNative(args, script, files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-'));
  fs.writeFileSync(path.join(dir, 'run.kvs'), script);
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  childProcess.execFileSync(path.join(nativeDir, 'kestrovar'),
                            ['--headless', '--script', 'run.kvs', ...args],
                            {cwd: dir, stdio: ['ignore', 'ignore', 'inherit'], timeout: 60000});
  return dir;
}

// The native screen dump of the battlefield right after the opening screen's click.
function nativeBattlefield(args, files) {
  const dir = runNative(args, '@4 click left\n@5 dump bf.raw\n@6 key Q\n', files);
  return fs.readFileSync(path.join(dir, 'bf.raw'));
}

// Counts the canvas pixels in a box that pass `test` (r, g, b), in the page.
function countPixels(page, box, kind) {
  return page.evaluate(([b, k]) => {
    const d = Module.kv.context.getImageData(b.x, b.y, b.w, b.h).data;
    const tests = {
      red: (r, g, bl) => r > 200 && g < 60 && bl < 60,
      cyan: (r, g, bl) => r < 100 && g > 180 && bl > 180,
    };
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += tests[k](d[i], d[i + 1], d[i + 2]) ? 1 : 0;
    return n;
  }, [box, kind]);
}

// The opening screen has put up its line about the menu (the game takes clicks from then on).
async function waitForOpeningHint(page) {
  await page.waitForFunction(() => {
    const d = Module.kv.context.getImageData(0, 0, 640, 16).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += d[i] < 100 && d[i + 1] > 150 && d[i + 2] > 150;
    return n > 100;
  }, null, {timeout: 20000, polling: 100});
}

// The score box's top edge: the first 193 pixels of the top row in one light colour.
async function waitForScoreBox(page) {
  await page.waitForFunction(() => {
    const d = Module.kv.context.getImageData(0, 0, 193, 1).data;
    for (let i = 4; i < d.length; i += 4) {
      if (d[i] !== d[0] || d[i + 1] !== d[1] || d[i + 2] !== d[2]) return false;
    }
    return d[0] > 150;
  }, null, {timeout: 20000, polling: 50});
}

// Page coordinates of a frame pixel.
async function pagePoint(page, fx, fy) {
  const r = await page.locator('#screen').boundingBox();
  return {x: r.x + (fx + 0.5) * r.width / W, y: r.y + (fy + 0.5) * r.height / H};
}

async function clickAt(page, fx, fy, button = 'left') {
  const p = await pagePoint(page, fx, fy);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down({button});
  await page.waitForTimeout(60);
  await page.mouse.up({button});
}

async function quitAndReadConsole(page) {
  await page.keyboard.press('q');
  await page.waitForFunction(() => Module.kv.exitCode !== null, null, {timeout: 20000});
  return page.evaluate(() => Module.kv.consoleText());
}

// A 640 x 480 RGB PNG of vertical bands 40 pixels wide, black and white by turns.
function stripesPng() {
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xFFFFFFFF;
    for (const b of buf) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const raw = Buffer.alloc(H * (1 + 3 * W));
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      raw.fill(Math.floor(x / 40) % 2 ? 255 : 0, y * (1 + 3 * W) + 1 + 3 * x,
               y * (1 + 3 * W) + 4 + 3 * x);
    }
  }
  const ihdr = Buffer.from([0, 0, 2, 0x80, 0, 0, 1, 0xE0, 8, 2, 0, 0, 0]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                        chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)),
                        chunk('IEND', Buffer.alloc(0))]);
}

// Whether the sky shows the bands: rows 170 and 260 alike band by band, each band one colour
// across, neighbouring bands different. `at(x, y)` gives a pixel's colour or index.
function showsStripes(at) {
  for (let band = 0; band < 16; band++) {
    const x = band * 40;
    for (const y of [170, 260]) {
      if (at(x + 5, y) !== at(x + 34, y) || at(x + 20, y) !== at(x + 20, 170)) return false;
    }
    if (band > 0 && at(x + 20, 170) === at(x - 20, 170)) return false;
  }
  return true;
}

function pixelsOf(rgba) {
  return (x, y) => rgbAt(rgba, x, y);
}

// ---- Tests ----------------------------------------------------------------------------------

test('the opening screen is the native one, pixel for pixel, with the red title', async () => {
  const page = await startGame('seed=7');
  await waitForOpeningHint(page);
  const rgba = await screen(page);
  const dir = runNative(['--seed', '7'], '@4 dump open.raw\n@4.5 key Q\n');
  const dump = fs.readFileSync(path.join(dir, 'open.raw'));
  // The driver's arrow stands in the middle of the screen until the pointer moves.
  assert.equal(differences(rgba, dump, 0, H, {x: 320, y: 240, w: 11, h: 17}), 0);
  const titleRed = await countPixels(page, {x: 0, y: 0, w: W, h: 160}, 'red');
  const elsewhereRed = await countPixels(page, {x: 0, y: 160, w: W, h: H - 160}, 'red');
  assert.ok(titleRed > 2000, `${titleRed} red title pixels`);
  assert.equal(elsewhereRed, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a click starts the battle, clicks launch missiles, Q ends with the final score', async () => {
  const page = await startGame('seed=3');
  await waitForOpeningHint(page);
  await clickAt(page, 320, 300);
  await waitForScoreBox(page);
  const sky = {x: 0, y: 0, w: W, h: 400};  // above the bases
  assert.equal(await countPixels(page, sky, 'cyan'), 0);
  // The first wave's bombs are falling (the bases take no orders before).
  await page.waitForFunction(() => {
    const d = Module.kv.context.getImageData(0, 40, 640, 200).data;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] > 200 && d[i + 1] < 60 && d[i + 2] < 60) return true;
    }
    return false;
  }, null, {timeout: 15000, polling: 50});
  for (const button of ['left', 'middle', 'right']) {
    await clickAt(page, 330, 180, button);
  }
  await page.waitForFunction((b) => {
    const d = Module.kv.context.getImageData(b.x, b.y, b.w, b.h).data;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] < 100 && d[i + 1] > 180 && d[i + 2] > 180) return true;
    }
    return false;
  }, sky, {timeout: 10000, polling: 20});
  const text = await quitAndReadConsole(page);
  assert.match(text, /Your final Kestrovar score was \d+ points\./);
  assert.equal(await page.evaluate(() => Module.kv.exitCode), 0);
  assert.equal(await page.locator('body.graphics').count(), 0, 'the console shows at the end');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Like the window's audio device, the page's audio context runs only while the speaker sounds:
// a running context keeps the browser's audio threads at work even in silence.
test('the audio context runs while a tone sounds and is suspended in silence', async () => {
  const page = await startGame('seed=3');
  await waitForOpeningHint(page);
  const p = await pagePoint(page, 320, 300);
  await page.mouse.click(p.x, p.y);  // the first click lets the page make sound
  await waitForScoreBox(page);
  const state = (want) => page.waitForFunction((w) => Module.kv.audioState() === w, want,
                                               {timeout: 5000, polling: 20});
  await state('suspended');
  for (const [hz, want] of [[440, 'running'], [0, 'suspended'], [1000, 'running'],
                            [30000, 'suspended']]) {  // beyond hearing: silence
    await page.evaluate((h) => Module.kv.tone(h), hz);
    await state(want);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a quick click, pressed and released while the program waits, still counts', async () => {
  const page = await startGame('seed=3');
  await waitForOpeningHint(page);
  const p = await pagePoint(page, 320, 300);
  await page.mouse.click(p.x, p.y);  // no time between press and release
  await waitForScoreBox(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The bases stand along the bottom: the battlefield's last rows as the native build lays them
// out with the same switches, and not as with the other button count.
for (const {query, args, other} of [
  {query: 'buttons=2', args: ['/BUTTONS=2'], other: []},
  {query: 'buttons=3', args: [], other: ['/BUTTONS=2']},
  {query: 'buttons=2&noems', args: ['/BUTTONS=2', '/NOEMS'], other: ['/NOEMS']},
]) {
  test(`?${query} lays out the bases as the native build with ${args.join(' ') || 'defaults'}`,
       async () => {
         const page = await startGame('seed=5&' + query);
         await waitForOpeningHint(page);
         await clickAt(page, 320, 120);
         await waitForScoreBox(page);
         await page.waitForTimeout(300);
         const rgba = await screen(page);
         const same = nativeBattlefield(['--seed', '5', ...args]);
         const different = nativeBattlefield(['--seed', '5', ...other]);
         assert.equal(differences(rgba, same, 400, H), 0);
         assert.ok(differences(rgba, different, 400, H) > 1000);
         assert.deepEqual(page.errors, []);
         await page.close();
       });
}

test('a background picked on the page joins the data folder, is loaded and shown', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-bkg-'));
  fs.writeFileSync(path.join(dir, 'stripes.png'), stripesPng());
  const bkg = path.join(dir, 'STRIPES.BKG');
  childProcess.execFileSync(path.join(nativeDir, 'pimtool'),
                            ['pack', '--type', 'bkg', '--dither', 'none', bkg,
                             path.join(dir, 'stripes.png')]);
  const page = await openPage('seed=3&debug');
  await page.waitForFunction(() => Module.kv.ready, null, {timeout: 20000});
  await page.setInputFiles('#files', bkg);
  await page.waitForFunction(() => document.getElementById('pictures').textContent.includes(
      'STRIPES.BKG'));
  await page.click('#start');
  await waitForOpeningHint(page);
  await clickAt(page, 320, 120);
  await waitForScoreBox(page);
  // The battle opens on the built-in picture; the menu's Change Background brings the next.
  assert.equal(showsStripes(pixelsOf(await screen(page))), false);
  await page.keyboard.press('F1');
  // The drag below must start on the menu bar, not on the sky: wait for its cyan title.
  for (let i = 0; i < 100 && await countPixels(page, {x: 0, y: 0, w: 90, h: 14}, 'cyan') < 20;
       i++) {
    await page.waitForTimeout(50);
  }
  assert.ok(await countPixels(page, {x: 0, y: 0, w: 90, h: 14}, 'cyan') >= 20, 'the menu bar is up');
  const header = await pagePoint(page, 20, 5), option = await pagePoint(page, 30, 38);
  await page.mouse.move(header.x, header.y);
  // As a player does: hold the header until the menu drops down (moving on before the game
  // has seen the press there would press on the sky), go down to Change Background, and let go
  // once it is lit (a release seen earlier would choose another item).
  const waitFor = async (box, least, what) => {
    for (let i = 0; i < 100 && await countPixels(page, box, 'cyan') < least; i++) {
      await page.waitForTimeout(50);
    }
    assert.ok(await countPixels(page, box, 'cyan') >= least, what);
  };
  await page.mouse.down();
  await waitFor({x: 10, y: 18, w: 150, h: 180}, 300, 'the menu drops down');
  await page.mouse.move(option.x, option.y, {steps: 4});
  await waitFor({x: 10, y: 33, w: 150, h: 10}, 500, 'Change Background is lit');
  await page.mouse.up();
  let shown = false;
  for (let i = 0; i < 50 && !shown; i++) {
    await page.waitForTimeout(200);
    shown = showsStripes(pixelsOf(await screen(page)));
  }
  assert.ok(shown, 'the battlefield shows the stripes');
  assert.equal(await page.isVisible('#log'), true, 'the log can be downloaded');
  await quitAndReadConsole(page);
  const log = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/KESDEMO.BUG')));
  assert.match(log, /KV_OPEN\.ATTEMPT_LOAD: {2}Loaded \S*STRIPES\.BKG okay\./);
  assert.match(log, /KV_OPEN\.LOAD_BKGS: {2}Number of bkgs = 2/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A script on the page runs on the virtual clock as `--headless --script` does natively: the
// same seed and input give the same screen, byte for byte, after a while of play.
for (const {query, args, script} of [
  {query: 'seed=5', args: ['--seed', '5'],
   script: '@4 click left 320 300\n@8 click left 200 150\n+0.3 click middle 330 120\n' +
           '+0.4 click right 500 200\n@14 dump play.raw\n@14.5 key Q\n'},
  {query: 'seed=11&buttons=2&noems', args: ['--seed', '11', '/BUTTONS=2', '/NOEMS'],
   script: '@4 click left\n@7 move 100 100\n+0.5 click left\n+0.2 click right 400 90\n' +
           '@12 dump play.raw\n@12.5 key Q\n'},
]) {
  test(`a script on the page (?${query}) ends on the native headless screen`, async () => {
    const page = await openPage(`${query}&start&script=${encodeURIComponent(script)}`);
    await page.waitForFunction(() => Module.kv.exitCode !== null, null, {timeout: 60000});
    assert.equal(await page.evaluate(() => Module.kv.exitCode), 0);
    const b64 = await page.evaluate(() => {
      const d = FS.readFile('/play.raw');
      let s = '';
      for (let i = 0; i < d.length; i += 0x8000) {
        s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
      }
      return btoa(s);
    });
    const web = Buffer.from(b64, 'base64');
    const native = fs.readFileSync(path.join(runNative(args, script), 'play.raw'));
    assert.equal(web.length, W * H);
    // The play moved on: the sky holds more than the opening battlefield's colours.
    const opening = nativeBattlefield(args);
    let changed = 0;
    for (let i = 0; i < 400 * W; i++) changed += web[i] !== opening[i] ? 1 : 0;
    assert.ok(changed > 50, `${changed} sky pixels changed since the battle opened`);
    assert.ok(web.equals(native), 'the dump is the native one');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('a script the browser cannot run is refused with a message', async () => {
  for (const [query, message] of [
    ['script=' + encodeURIComponent('@1 bogus\n'), /SCRIPT\.KVS line 1: unknown command 'bogus'/],
    ['args=' + encodeURIComponent('--script /SCRIPT.KVS'), /a script runs on the virtual clock/],
  ]) {
    const page = await openPage(query + '&start');
    await page.waitForFunction(() => Module.kv.exitCode !== null, null, {timeout: 20000});
    assert.equal(await page.evaluate(() => Module.kv.exitCode), 2);
    assert.match(await page.evaluate(() => Module.kv.consoleText()), message);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('files that are not pictures are refused on the page', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-web-bad-'));
  const bad = path.join(dir, 'notes.txt');
  fs.writeFileSync(bad, 'hello');
  const page = await openPage('');
  await page.waitForFunction(() => Module.kv.ready, null, {timeout: 20000});
  await page.setInputFiles('#files', bad);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes(
      'notes.txt'));
  assert.match(await page.textContent('#status'), /Not a picture file .*notes\.txt/);
  assert.equal(await page.textContent('#pictures'), '');
  await page.close();
});

test('the help pages show on the console, one screen each, a key turning the page', async () => {
  const page = await openPage('args=%3F&start');  // the switch "?"
  await page.waitForFunction(() => Module.kv.consoleText().includes('Press any key'), null,
                             {timeout: 20000});
  const first = await page.evaluate(() => Module.kv.consoleText());
  assert.match(first, /hardware requirements/);
  for (let i = 0; i < 4 && await page.evaluate(() => Module.kv.exitCode === null); i++) {
    await page.keyboard.press('Enter');
    await page.waitForTimeout(400);
  }
  await page.waitForFunction(() => Module.kv.exitCode === 0, null, {timeout: 10000});
  const last = await page.evaluate(() => Module.kv.consoleText());
  // Each page clears the screen: the first page's text is gone from the last.
  assert.doesNotMatch(last, /hardware requirements/);
  assert.match(last, /Press the 'Q' key to QUIT the game\./);
  assert.deepEqual(page.errors, []);
  await page.close();
});
