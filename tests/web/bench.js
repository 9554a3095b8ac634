// Figures of the browser version (tools/bench-web.sh runs this): download size, page load to
// the opening screen, the cost of the two ways of yielding to the browser, and the browser's
// CPU share during play (all of headless chromium's processes, a wave falling, the player idle),
// by kind of process, and how often the program handed control back.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const {chromium} = require('playwright-core');

const webDir = process.env.KV_WEB_DIR;
const hz = 100;  // clock ticks of /proc/PID/stat (getconf CLK_TCK)

function cpuTicks(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch (e) {
    return 0;
  }
}

// The kind of a chromium process: renderer, gpu-process, utility, ... or browser.
function kindOf(pid) {
  try {
    const m = /--type=([^\s\0]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
    return m ? m[1] : 'browser';
  } catch (e) {
    return 'gone';
  }
}

// Every process below this one (the browser and all its helpers).
function descendants(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const ppid = Number(fs.readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch (e) { /* gone */ }
  }
  const out = [], todo = [root];
  while (todo.length) {
    for (const c of children.get(todo.pop()) || []) { out.push(c); todo.push(c); }
  }
  return out;
}

(async () => {
  let total = 0;
  for (const f of ['index.html', 'kestrovar.js', 'kestrovar.wasm', 'kestrovar.dat']) {
    const n = zlib.gzipSync(fs.readFileSync(path.join(webDir, f)), {level: 9}).length;
    total += n;
    console.log(`size: ${f} ${n} bytes gzip -9`);
  }
  console.log(`size: all ${total} bytes gzip -9 (${(total / 1024).toFixed(1)} KiB)`);

  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    const file = path.join(webDir, name === '/' ? 'index.html' : name);
    const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
    if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });

  const loads = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage({viewport: {width: 1400, height: 1100}});
    await page.goto(base + '?seed=7&start');
    await page.waitForFunction(() => Module.kv.firstFrameMs !== null, null, {timeout: 20000});
    loads.push(await page.evaluate(() => Module.kv.firstFrameMs));
    await page.close();
  }
  loads.sort((a, b) => a - b);
  console.log(`start: page load to the opening screen, median of 5: ${loads[2].toFixed(0)} ms ` +
              `(${loads.map((t) => t.toFixed(0)).join(', ')})`);

  const page = await browser.newPage({viewport: {width: 1400, height: 1100}});
  await page.goto(base);
  const yields = await page.evaluate(async () => {
    const n = 200;
    let t = performance.now();
    for (let i = 0; i < n; i++) await new Promise((r) => setTimeout(r, 0));
    const timer = (performance.now() - t) * 1000 / n;
    const ch = new MessageChannel();
    t = performance.now();
    for (let i = 0; i < n; i++) {
      await new Promise((r) => { ch.port1.onmessage = r; ch.port2.postMessage(0); });
    }
    return {timer, channel: (performance.now() - t) * 1000 / n};
  });
  console.log(`yield: a zero timer (emscripten_sleep(0)) ${yields.timer.toFixed(0)} us, ` +
              `a MessageChannel message ${yields.channel.toFixed(0)} us`);
  await page.close();

  const play = await browser.newPage({viewport: {width: 1400, height: 1100}});
  await play.goto(base + '?seed=7&start');
  await play.waitForFunction(() => {
    const d = Module.kv.context.getImageData(0, 0, 640, 16).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += d[i] < 100 && d[i + 1] > 150 && d[i + 2] > 150;
    return n > 100;
  }, null, {timeout: 20000, polling: 100});
  const box = await play.locator('#screen').boundingBox();
  await play.mouse.click(box.x + box.width / 2, box.y + box.height / 4, {delay: 60});
  await play.mouse.move(box.x + 5, box.y + box.height - 5);  // out of the way
  const seconds = Number(process.env.KV_BENCH_SECONDS || 10);
  await play.waitForTimeout(10000);
  const pids = descendants(process.pid);
  const ticks = () => pids.map(cpuTicks);
  const counters = () => play.evaluate(() => ({frames: Module.kv.frames, ...Module.kv.yields}));
  const a = ticks(), t0 = Date.now(), c0 = await counters();
  await play.waitForTimeout(seconds * 1000);
  const b = ticks(), t1 = Date.now(), c1 = await counters();
  const wall = (t1 - t0) / 1000;
  const percent = (n) => (n / hz / wall * 100).toFixed(2);
  const byKind = new Map();
  pids.forEach((p, i) => byKind.set(kindOf(p), (byKind.get(kindOf(p)) || 0) + b[i] - a[i]));
  const busy = [...byKind.values()].reduce((s, n) => s + n, 0);
  const rate = (k) => ((c1[k] - c0[k]) / wall).toFixed(1);
  console.log(`cpu: headless chromium during play ${percent(busy)} % of one core over ` +
              `${seconds} s (${pids.length} processes, ${rate('frames')} frames/s drawn)`);
  console.log(`cpu: by process: ${[...byKind].map(([k, n]) => `${k} ${percent(n)} %`).join(', ')}`);
  console.log(`cpu: the program handed control back ${rate('timers')} times/s by timer, ` +
              `${rate('messages')} times/s by message`);
  await browser.close();
  server.close();
})();
