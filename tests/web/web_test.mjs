// SPDX-License-Identifier: MIT
// web_test.mjs -- the browser edition against the native program, in Debian's chromium over
// the DevTools protocol (puppeteer-core).
//
//   node web_test.mjs --site build-web/site --native build/run/pendulix [--only exact|live|page|online]
//                     [--shots DIR] [--bench]
//
// exact: every script in scripts/ runs on the native headless host and in the page's scripted
//        mode (index.html?script=...); snapshots, speaker log, exit status and the player's
//        files must be the same bytes.
// live:  the page as a player gets it: logo, then title on the canvas; Enter starts a game
//        (the status row's "Score:" and "Wave:" as the native program draws them); Esc opens
//        the exit dialog and a click on No closes it; a crashed game's score entered in the
//        hall of fame is still in the page's files after a reload. --shots DIR keeps
//        screenshots of the page along the way. Two tabs that save at once keep both games,
//        and a page without IndexedDB plays and says its scores are not kept.
// page:  the page around the game: a phone's portrait and landscape (the picture's size, the
//        touch buttons start and steer a game), the first visit's key help, the loading bar
//        on a slow line and the message for a failed download, the pause while the tab is
//        hidden or the page blurred, the keys the browser would take, a synthetic gamepad, and
//        a second visit with no network.
// online: the page served by pendulix-server (beside the native program) sends a game to
//        the board and watches it from the board's link.
// bench: the first picture's time after navigation and the CPU the page uses on the title
//        (for bench/README.md; printed, never judged).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf('--' + name);
  return i >= 0 ? args[i + 1] : dflt;
};
const site = path.resolve(opt('site', path.join(here, '../../build-web/site')));
const native = path.resolve(opt('native', path.join(here, '../../build/run/pendulix')));
const only = opt('only', '');
const shots = opt('shots', '');
const bench = args.includes('--bench');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const GAME_FILES = ['orva.lcr', 'pndxttl.crx', 'readme.pdx'];
const PLAYER_FILES = ['pndxhis.dat', 'joystick.pdx', 'printer.out'];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pendulix-web-'));
const fixtures = path.join(work, 'fixtures');
fs.mkdirSync(fixtures);

// A hall of fame of scores from `top` down (the oldest format: 100 records of 92 bytes): low
// ones so that a short game gets in, high ones so that it does not.
function lowTable(top = 100) {
  const b = Buffer.alloc(100 * 92);
  for (let i = 0; i < 100; i++) {
    const r = i * 92;
    b.writeInt32LE(top - i, r);
    b.writeInt32LE(946684800, r + 4);
    b.writeUInt16LE(1, r + 8);
    b.write('Low', r + 10, 'latin1');
  }
  return b;
}
fs.writeFileSync(path.join(fixtures, 'low-hiscore.dat'), lowTable());

// What each script is run with, on both sides, beside the same login name (the hall of fame
// keeps it; the page's environment would otherwise say "web_user").
const COMMON_ENV = ['USER=tester'];
const RUNS = [
  { script: 'title.txt' },
  { script: 'title.txt', env: ['PENDULIX_EMS=off', 'PENDULIX_MOUSE=off'] },
  { script: 'help.txt' },
  { script: 'exit.txt' },
  { script: 'game-exit.txt' },
  { script: 'crash.txt', hiscore: 'low-hiscore.dat' },
  { script: 'session.txt' },
];

let failures = 0;
function fail(msg) {
  failures++;
  console.log('FAIL ' + msg);
}

// ---- The site, the scripts and the fixtures over HTTP.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.txt': 'text/plain', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json' };
// `net.offline` drops every connection, as a machine with no network; `net.version` renames the
// service worker's cache, as a new build of the site does.
const net = { offline: false, version: '' };
const server = http.createServer((req, res) => {
  if (net.offline) { req.socket.destroy(); return; }
  const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  let file;
  if (url.startsWith('/tests/')) file = path.join(here, 'scripts', path.basename(url));
  else if (url.startsWith('/fixtures/')) file = path.join(fixtures, path.basename(url));
  else file = path.join(site, path.normalize(url === '/' ? '/index.html' : url));
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(path.basename(file) === 'sw.js' ? data.toString().replace("'pendulix-", "'pendulix-" + net.version) : data);
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = 'http://127.0.0.1:' + server.address().port;

// The page and the native program keep time in UTC alike (the hall of fame shows dates).
const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  // Tabs in the background play on at full speed (two tabs play at once).
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
  env: { ...process.env, TZ: 'UTC' },
  protocolTimeout: 300000,
});

// ---- exact
function runNative(run, dir) {
  fs.mkdirSync(path.join(dir, 'snap'), { recursive: true });
  for (const f of GAME_FILES) fs.copyFileSync(path.join(path.dirname(native), f), path.join(dir, f));
  if (run.hiscore) fs.copyFileSync(path.join(fixtures, run.hiscore), path.join(dir, 'pndxhis.dat'));
  const env = { ...process.env, TZ: 'UTC', PENDULIX_HOST: 'headless',
    PENDULIX_SCRIPT: path.join(here, 'scripts', run.script),
    PENDULIX_SNAPDIR: path.join(dir, 'snap'), PENDULIX_SOUNDLOG: path.join(dir, 'sound.log') };
  for (const v of ['MAIL_NAME', 'USERID', 'UID', 'NETID']) delete env[v];
  for (const kv of [...COMMON_ENV, ...(run.env || [])]) env[kv.slice(0, kv.indexOf('='))] = kv.slice(kv.indexOf('=') + 1);
  const p = spawnSync(native, [], { cwd: dir, env, encoding: 'latin1' });
  const r = { status: p.status, snapshots: {}, soundlog: '', files: {} };
  for (const f of fs.readdirSync(path.join(dir, 'snap')).sort())
    if (f.endsWith('.bin')) r.snapshots[f] = fs.readFileSync(path.join(dir, 'snap', f));
  if (fs.existsSync(path.join(dir, 'sound.log'))) r.soundlog = fs.readFileSync(path.join(dir, 'sound.log'), 'latin1');
  for (const f of PLAYER_FILES) if (fs.existsSync(path.join(dir, f))) r.files[f] = fs.readFileSync(path.join(dir, f));
  return r;
}

function query(run) {
  const q = new URLSearchParams({ script: 'tests/' + run.script });
  if (run.hiscore) q.append('hiscore', 'fixtures/' + run.hiscore);
  for (const kv of [...COMMON_ENV, ...(run.env || [])]) q.append('env', kv);
  return base + '/index.html?' + q.toString();
}

async function runPage(run) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.goto(query(run));
  await page.waitForFunction('window.pendulixResult', { timeout: 240000, polling: 200 });
  const r = await page.evaluate(() => window.pendulixResult);
  await ctx.close();
  const dec = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
  return { ...r, snapshots: dec(r.snapshots), files: dec(r.files) };
}

function sameBytes(what, a, b, keep) {
  if (a === undefined || b === undefined) { fail(what + ': only on the ' + (a ? 'native' : 'page') + ' side'); return; }
  if (Buffer.compare(Buffer.from(a), Buffer.from(b)) !== 0) {
    fail(what + ': differs (the page\'s copy is ' + keep + ')');
    fs.writeFileSync(keep, b);
  }
}

async function exact() {
  for (const [i, run] of RUNS.entries()) {
    const label = run.script + (run.hiscore ? ' hiscore=' + run.hiscore : '') + (run.env ? ' env=' + run.env.join(',') : '');
    const dir = path.join(work, 'native-' + i);
    const n = runNative(run, dir);
    const p = await runPage(run);
    const before = failures;
    if (p.error) fail(label + ': the page says ' + p.error);
    if (String(p.status) !== String(n.status)) fail(label + ': exit status ' + p.status + ' in the page, ' + n.status + ' native');
    const names = new Set([...Object.keys(n.snapshots), ...Object.keys(p.snapshots)]);
    if (Object.keys(n.snapshots).length === 0) fail(label + ': the native run made no snapshots');
    for (const f of names) sameBytes(label + ': ' + f, n.snapshots[f], p.snapshots[f], path.join(dir, 'page-' + f));
    sameBytes(label + ': speaker log', n.soundlog, p.soundlog, path.join(dir, 'page-sound.log'));
    for (const f of new Set([...Object.keys(n.files), ...Object.keys(p.files)]))
      sameBytes(label + ': ' + f, n.files[f], p.files[f], path.join(dir, 'page-' + f));
    if (failures === before)
      console.log('ok   exact ' + label + ': status ' + n.status + ', ' + names.size + ' snapshots, ' +
                  (n.soundlog ? n.soundlog.trimEnd().split('\n').length : 0) + ' speaker log lines, files ' + Object.keys(n.files).join(' '));
  }
}

// ---- live
// A native snapshot of mode 13h as the canvas' RGBA.
function rgbaOf(bin) {
  const out = Buffer.alloc(320 * 200 * 4);
  const dac8 = (v) => (v << 2) | (v >> 4);
  for (let i = 0; i < 64000; i++) {
    const c = 64000 + bin[i] * 3;
    out[i * 4] = dac8(bin[c]);
    out[i * 4 + 1] = dac8(bin[c + 1]);
    out[i * 4 + 2] = dac8(bin[c + 2]);
    out[i * 4 + 3] = 255;
  }
  return out;
}
async function canvas(page) {
  const r = await page.evaluate(() => {
    // The picture as the page holds it (and shows scaled); before the program, the empty canvas.
    const c = (window.Module && Module.pendulix && Module.pendulix.source) || document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, b64: btoa(s) };
  });
  return { w: r.w, h: r.h, px: Buffer.from(r.b64, 'base64') };
}
// The share of the pixels in the rectangles (of 320x200 pictures) for which `same` holds.
function share(shot, rects, same) {
  if (shot.w !== 320 || shot.h !== 200) return 0;
  let hits = 0, all = 0;
  for (const [x0, y0, x1, y1] of rects)
    for (let y = y0; y < y1; y++)
      for (let x = x0; x < x1; x++, all++) if (same((y * 320 + x) * 4)) hits++;
  return hits / all;
}
const colourAt = (px, i) => px[i] << 16 | px[i + 1] << 8 | px[i + 2];
// Pixels of the same colour in both.
function likeness(shot, ref, rects = [[0, 0, 320, 200]]) {
  return share(shot, rects, (i) => colourAt(shot.px, i) === colourAt(ref, i));
}
// The same by shape: a pixel is drawn where it differs from the picture's colour at `bg`, so
// that a screen the game tints by wave still matches.
function shapeLikeness(shot, ref, rects, bg = [319, 199]) {
  const b = (bg[1] * 320 + bg[0]) * 4;
  const sb = colourAt(shot.px, b), rb = colourAt(ref, b);
  return share(shot, rects, (i) => (colourAt(shot.px, i) !== sb) === (colourAt(ref, i) !== rb));
}
async function waitFor(page, what, test, ms = 20000) {
  const end = Date.now() + ms;
  let best = 0;
  while (Date.now() < end) {
    const v = await test();
    if (v === true) { console.log('ok   live ' + what); return true; }
    if (typeof v === 'number') best = Math.max(best, v);
    await new Promise((r) => setTimeout(r, 100));
  }
  const picture = path.join(work, 'failed-' + failures + '.png');
  await page.screenshot({ path: picture });
  fail('live: ' + what + ' (not within ' + ms / 1000 + ' s' + (best ? '; best likeness ' + best.toFixed(3) : '') +
       '; the page then: ' + picture + ')');
  return false;
}
// A key of a French (AZERTY) keyboard: `code` where it is, `key` what it types; held `ms`.
async function azerty(page, code, key, ms) {
  const cdp = await page.createCDPSession();
  const e = { code, key, text: key, windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0) };
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...e });
  await new Promise((r) => setTimeout(r, ms));
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...e });
  await cdp.detach();
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name + '.png') });
}

const STATUS_LABELS = [[0, 190, 48, 200], [224, 190, 280, 200]];  // "Score:" and "Wave:"
const DIALOG = [[68, 68, 252, 132]];
const ASK_NAME = [[0, 0, 320, 24], [0, 86, 320, 97]];  // "Congratulations!!!", "Please enter your name:"


async function live() {
  if (shots) fs.mkdirSync(shots, { recursive: true });
  // The native pictures the page must show.
  const ref = (i, f) => rgbaOf(fs.readFileSync(path.join(work, 'native-' + i, 'snap', f)));
  if (!fs.existsSync(path.join(work, 'native-0'))) {
    runNative(RUNS[0], path.join(work, 'native-0'));
    runNative(RUNS[4], path.join(work, 'native-4'));
    runNative(RUNS[5], path.join(work, 'native-5'));
  }
  const logo = ref(0, 'snap-000020-logo.bin'), title = ref(0, 'snap-000150-title.bin');
  const playing = ref(4, 'snap-000200-playing.bin'), dialog = ref(4, 'snap-000240-dialog.bin');
  const askName = ref(5, 'snap-000950-name.bin');

  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 1000, height: 820 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + '/');
  await waitFor(page, 'the first visit shows the key help', () => page.evaluate(() => document.getElementById('help').open));
  await shot(page, 'web-key-help');
  await page.click('#help button');
  await waitFor(page, 'the logo is on the canvas', async () => { const l = likeness(await canvas(page), logo); return l > 0.99 || l; });
  await shot(page, 'web-logo');
  await waitFor(page, 'then the title', async () => { const l = likeness(await canvas(page), title); return l > 0.98 || l; });
  await shot(page, 'web-title');
  await page.keyboard.press('Enter');
  await waitFor(page, 'Enter starts a game: "Score:" and "Wave:" on the status row',
    async () => { const l = likeness(await canvas(page), playing, STATUS_LABELS); return l === 1 || l; });
  await new Promise((r) => setTimeout(r, 1500));
  await shot(page, 'web-game');
  await waitFor(page, 'the game\'s sound goes to Web Audio', () => page.evaluate(() => Module.pendulix.samplesPlayed > 0));
  await page.keyboard.press('Escape');
  await waitFor(page, 'Esc opens the exit dialog',
    async () => { const l = likeness(await canvas(page), dialog, DIALOG); return l === 1 || l; });
  await shot(page, 'web-exit-dialog');
  // No, where the program put the pointer: the middle of pixel (179, 111).
  const box = await page.evaluate(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  await page.mouse.click(box.x + (179.5 / 320) * box.w, box.y + (111.5 / 200) * box.h);
  await waitFor(page, 'a click on No closes it', async () => {
    const c = await canvas(page);
    return (likeness(c, dialog, DIALOG) < 0.5 && likeness(c, playing, STATUS_LABELS) === 1);
  });

  // A game to its end, its score entered, then a reload. The table is one of low scores, put
  // in the page's files first so that this short game gets in.
  const low = fs.readFileSync(path.join(fixtures, 'low-hiscore.dat')).toString('base64');
  // The login name kept with the score comes from the page's settings.
  await page.evaluate((b64) => new Promise((resolve) => {
    localStorage.setItem('pendulix.settings', JSON.stringify({ helpSeen: true, name: 'livelogin' }));
    FS.writeFile('/pendulix/pndxhis.dat', Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
    FS.syncfs(false, resolve);
  }), low);
  await page.reload();
  await waitFor(page, 'the title after a reload', async () => { const l = likeness(await canvas(page), title); return l > 0.98 || l; });
  await page.keyboard.press('Enter');
  await waitFor(page, 'a new game', async () => likeness(await canvas(page), playing, STATUS_LABELS) === 1);
  // The craft stays put until it is hit.
  await waitFor(page, 'the crash, and the hall of fame asks for a name',
    async () => { const l = shapeLikeness(await canvas(page), askName, ASK_NAME); return l === 1 || l; }, 120000);
  await shot(page, 'web-name');
  await page.keyboard.type('livetester');
  await azerty(page, 'KeyQ', 'a', 0);  // a French keyboard's A, where a US one has Q, types 'a'
  await page.keyboard.press('Enter');
  await new Promise((r) => setTimeout(r, 2000));
  await shot(page, 'web-hall-of-fame');
  await page.reload();
  await waitFor(page, 'the title after a reload', async () => { const l = likeness(await canvas(page), title); return l > 0.98 || l; });
  const table = await page.evaluate(() => {
    const d = FS.readFile('/pendulix/pndxhis.dat');
    let s = '';
    for (const b of d) s += String.fromCharCode(b);
    return btoa(s);
  });
  const file = path.join(work, 'live-pndxhis.dat');
  fs.writeFileSync(file, Buffer.from(table, 'base64'));
  const tool = spawnSync(path.join(path.dirname(native), '..', 'hiscore'), ['--json', file], { encoding: 'utf8' });
  const entries = tool.status === 0 ? JSON.parse(tool.stdout).entries : [];
  if (entries.some((e) => e.name === 'livetestera' && e.userid === 'livelogin'))
    console.log('ok   live the score is in the hall of fame after a reload, with the login name of the settings');
  else fail('live: after a reload the hall of fame has no "livetestera" of "livelogin": ' + (tool.stdout || tool.stderr).slice(0, 400));
  // A printout of the help text (F1, then P and Enter) goes into the page's files, and the
  // link to download it shows.
  await page.keyboard.press('F1');
  await new Promise((r) => setTimeout(r, 2000));
  await page.keyboard.press('KeyP');
  await new Promise((r) => setTimeout(r, 1000));
  await page.keyboard.press('Enter');
  await waitFor(page, 'P in the help viewer: a printout to download', () => page.evaluate(() => {
    try {
      const n = FS.readFile('/pendulix/printer.out').length;
      return !document.getElementById('printout').hidden && n > 1000;
    } catch (e) { return false; }
  }));
  await new Promise((r) => setTimeout(r, 1000));
  await page.keyboard.press('Escape');
  await waitFor(page, 'back on the title', async () => { const l = likeness(await canvas(page), title); return l > 0.98 || l; });

  // The end: Esc, Yes, the farewell screen stays, and a key ends the program under it.
  await page.keyboard.press('Escape');
  await waitFor(page, 'Esc on the title opens the exit dialog',
    async () => { const l = likeness(await canvas(page), dialog, DIALOG); return l > 0.99 || l; });
  await page.keyboard.press('KeyY');
  await waitFor(page, 'Yes: the farewell screen', async () => (await canvas(page)).w === 640);
  await new Promise((r) => setTimeout(r, 1000));  // its wait for a key begins after the drawing
  await page.keyboard.press('Space');
  await waitFor(page, 'a key ends the program; the farewell stays, with "Play again" under it', () =>
    page.evaluate(() => Module.pendulix.exited && !document.getElementById('again').hidden &&
                        document.getElementById('screen').width === 640));
  await shot(page, 'web-farewell');
  // The joystick settings, saved by the program's exit routines, are kept as well.
  await page.reload();
  await waitFor(page, 'the settings saved at the end are kept', () => page.evaluate(() => {
    try { return FS.readFile('/pendulix/joystick.pdx', { encoding: 'utf8' }).includes('joystick'); } catch (e) { return false; }
  }));
  if (errors.length) fail('live: errors on the page: ' + errors.join('; '));
  await ctx.close();
}

// ---- page
// The page's settings before it starts (a first visit shows the key help, which takes the keys
// until it is closed).
const settingsFirst = (page, settings = { helpSeen: true }) => page.evaluateOnNewDocument((json) => {
  try { if (!localStorage.getItem('pendulix.settings')) localStorage.setItem('pendulix.settings', json); } catch (e) { /* none */ }
}, JSON.stringify(settings));
async function pageOpen(viewport, before) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport(viewport);
  if (before) await before(page);
  await settingsFirst(page);  // unless `before` gave settings of its own
  return { ctx, page, errors, done: async () => {
    if (errors.length) fail('page: errors on the page: ' + errors.join('; '));
    await ctx.close();
  } };
}
const rectOf = (page, sel) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.left, y: r.top, w: r.width, h: r.height };
}, sel);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
function check(what, ok, detail) {
  if (ok) console.log('ok   page ' + what);
  else fail('page: ' + what + (detail ? ' (' + detail + ')' : ''));
}
// The craft's middle column (or row): the mean x (y) of the pixels of its colour in the field.
function craftX(shot, colour, row = false) {
  let sum = 0, n = 0;
  for (let y = 24; y < 188; y++)
    for (let x = 0; x < 320; x++) if (colourAt(shot.px, (y * 320 + x) * 4) === colour) { sum += row ? y : x; n++; }
  return n ? sum / n : NaN;
}
async function gameStarts(page, what, playing, start) {
  await start();
  return waitFor(page, what, async () => { const l = likeness(await canvas(page), playing, STATUS_LABELS); return l === 1 || l; });
}
// Held for `ms`, the steering moves the craft to the left.
async function steersLeft(page, what, colour, hold) {
  await pause(500);
  const x0 = craftX(await canvas(page), colour);
  await hold();
  const x1 = craftX(await canvas(page), colour);
  check(what, x1 < x0 - 4, 'the craft from x ' + x0.toFixed(1) + ' to ' + x1.toFixed(1));
}

async function pageChecks() {
  if (shots) fs.mkdirSync(shots, { recursive: true });
  const ref = (i, f) => rgbaOf(fs.readFileSync(path.join(work, 'native-' + i, 'snap', f)));
  if (!fs.existsSync(path.join(work, 'native-4'))) {
    runNative(RUNS[0], path.join(work, 'native-0'));
    runNative(RUNS[4], path.join(work, 'native-4'));
  }
  const title = ref(0, 'snap-000150-title.bin'), playing = ref(4, 'snap-000200-playing.bin');
  const craft = colourAt(playing, (153 * 320 + 170) * 4);
  const onTitle = (page) => waitFor(page, 'the title', async () => { const l = likeness(await canvas(page), title); return l > 0.98 || l; });

  // A phone, upright and on its side: the picture fills the width or the height at 4:3, the
  // touch buttons start a game and steer the craft (two fingers at once: steer and faster).
  for (const [label, vp, fills] of [
    ['portrait 390x844', { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, 'width'],
    ['landscape 844x390', { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, 'height'],
  ]) {
    const t = await pageOpen(vp);
    const page = t.page;
    await page.goto(base + '/');
    await onTitle(page);
    const r = await rectOf(page, '#screen');
    const side = fills === 'width' ? r.w - vp.width : r.h - vp.height;
    check(label + ': the picture fills the ' + fills + ' at 4:3', Math.abs(side) < 1 && Math.abs(r.w * 3 / 4 - r.h) < 1,
      JSON.stringify(r));
    const buttons = await page.$$eval('#pad button[data-key]', (bs) => bs.filter((b) => {
      const q = b.getBoundingClientRect();
      return q.width > 0 && q.right <= innerWidth && q.bottom <= innerHeight;
    }).map((b) => b.dataset.key));
    check(label + ': touch buttons on screen: ' + buttons.join(' '),
      ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Enter', 'Escape', 'F1', 'F10'].every((k) => buttons.includes(k)));
    await shot(page, 'web-phone-' + fills + '-title');
    await gameStarts(page, label + ': a tap on Enter starts a game', playing, () => page.tap('[data-key="Enter"]'));
    await shot(page, 'web-phone-' + fills + '-game');
    const left = await rectOf(page, '[data-key="ArrowLeft"]'), fast = await rectOf(page, '[data-key="Control"]');
    await steersLeft(page, label + ': a finger on the left arrow, another on FAST, steers the craft', craft, async () => {
      const cdp = await page.createCDPSession();
      const at = (q, id) => ({ x: q.x + q.w / 2, y: q.y + q.h / 2, id });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(left, 1)] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(left, 1), at(fast, 2)] });
      await pause(600);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    });
    await t.done();
  }

  const desk = { width: 1000, height: 820 };
  // The scalers, as in the window: sharp enlarges by a whole factor and smooths the rest,
  // nearest leaves it to the browser's pixelated scaling, integer keeps to whole multiples of
  // 320x240.
  for (const [scaler, ok] of [
    ['sharp', (v) => v.filtered && v.view[0] % 320 === 0 && v.view[0] / 320 === Math.floor(v.frame[0] / 320) && v.view[1] === v.view[0] * 200 / 320],
    ['nearest', (v) => !v.filtered && ['pixelated', 'crisp-edges'].includes(v.rendering)],
    ['integer', (v) => v.filtered && v.frame[0] % 320 === 0 && v.frame[1] === v.frame[0] * 3 / 4],
  ]) {
    const t = await pageOpen(desk, (page) => settingsFirst(page, { helpSeen: true, scaler }));
    await t.page.goto(base + '/');
    await onTitle(t.page);
    const v = await t.page.evaluate(() => {
      const f = document.getElementById('frame').getBoundingClientRect(), view = document.getElementById('view');
      return { frame: [f.width, f.height], view: [view.width, view.height],
        filtered: document.getElementById('frame').classList.contains('filtered'),
        rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
    });
    check('the ' + scaler + ' scaler: ' + JSON.stringify(v), ok(v));
    // What is on show is the picture: the middle of each of its pixels on the canvas shown
    // (enlarged for sharp and integer) has that pixel's colour, after a second of the title's
    // changes drawn rectangle by rectangle.
    await pause(1000);
    const wrong = await t.page.evaluate(() => {
      const src = Module.pendulix.source, view = document.getElementById('view');
      const shown = document.getElementById('frame').classList.contains('filtered') ? view : document.getElementById('screen');
      const a = src.getContext('2d').getImageData(0, 0, src.width, src.height).data;
      const b = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
      const kx = shown.width / src.width, ky = shown.height / src.height;
      let bad = 0;
      for (let y = 0; y < src.height; y++)
        for (let x = 0; x < src.width; x++) {
          const i = (y * src.width + x) * 4, j = ((Math.floor(y * ky + ky / 2) * shown.width) + Math.floor(x * kx + kx / 2)) * 4;
          if (a[i] !== b[j] || a[i + 1] !== b[j + 1] || a[i + 2] !== b[j + 2]) bad++;
        }
      return bad;
    });
    check('the ' + scaler + ' scaler shows the picture (' + wrong + ' pixels differ)', wrong === 0);
    await t.done();
  }
  // A line of 1.6 Mbit/s: the bar has the bytes within 200 ms of the first byte.
  {
    const t = await pageOpen(desk);
    const cdp = await t.page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 });
    await t.page.goto(base + '/');
    await waitFor(t.page, 'a slow line: the loading bar shows bytes', () => t.page.evaluate(() =>
      window.pendulixLoad.shownMs >= 0 && /\d+ KB/.test(document.getElementById('loadbytes').textContent)));
    const l = await t.page.evaluate(() => window.pendulixLoad);
    check('the bytes show ' + (l.shownMs - l.firstByteMs).toFixed(0) + ' ms after the first byte', l.shownMs - l.firstByteMs < 200);
    await shot(t.page, 'web-loading');
    await t.done();
  }
  // The program's download cut off: what failed, and Retry, which then starts the game.
  {
    const t = await pageOpen(desk);
    let cut = true;
    await t.page.setRequestInterception(true);
    t.page.on('request', (q) => { if (cut && q.url().endsWith('.wasm')) q.abort('failed'); else q.continue(); });
    await t.page.goto(base + '/');
    await waitFor(t.page, 'an aborted .wasm: a message naming it and Retry', () => t.page.evaluate(() =>
      /pendulix\.wasm/.test(document.getElementById('loadtext').textContent) && !document.getElementById('retry').hidden));
    await shot(t.page, 'web-load-failed');
    t.errors.length = 0;
    cut = false;
    await t.page.click('#retry');
    await onTitle(t.page);
    await t.done();
  }

  // Away and back: a hidden tab and a blurred page stop the game where it is and run nothing.
  {
    const t = await pageOpen(desk);
    const page = t.page;
    await page.goto(base + '/');
    await onTitle(page);
    await gameStarts(page, 'a game for the pause', playing, () => page.keyboard.press('Enter'));
    const other = await t.ctx.newPage();
    await other.bringToFront();
    await pause(300);
    const before = await canvas(page);
    const m0 = await page.metrics();
    await pause(5000);
    const m1 = await page.metrics();
    const after = await canvas(page);
    check('a hidden tab: the picture stays as it was for 5 s', Buffer.compare(before.px, after.px) === 0);
    check('a hidden tab runs no script for 5 s (' + (1000 * (m1.ScriptDuration - m0.ScriptDuration)).toFixed(1) + ' ms)',
      m1.ScriptDuration - m0.ScriptDuration < 0.005);
    await page.bringToFront();
    await waitFor(page, 'back on the tab the game goes on', async () =>
      Buffer.compare((await canvas(page)).px, after.px) !== 0);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await pause(200);
    const b0 = await canvas(page);
    await pause(2000);
    check('a blurred page: paused, with the overlay, the picture as it was', await page.evaluate(() =>
      !document.getElementById('overlay').hidden) && Buffer.compare(b0.px, (await canvas(page)).px) === 0);
    await shot(page, 'web-paused');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await waitFor(page, 'focus back: the game goes on', async () => Buffer.compare((await canvas(page)).px, b0.px) !== 0);
    // A French keyboard steers by the keys' places: its A (in the US Q place, scan 10h) is no
    // game key, its Q (in the US A place) steers up.
    const at = async () => { const c = await canvas(page); return [craftX(c, craft), craftX(c, craft, true)]; };
    const p0 = await at();
    await azerty(page, 'KeyQ', 'a', 600);
    const p1 = await at();
    check('AZERTY: the key that types "a" where a US keyboard has Q does not steer', p1.every((v, i) => Math.abs(v - p0[i]) < 1),
      p0 + ' to ' + p1);
    await azerty(page, 'KeyA', 'q', 600);
    const p2 = await at();
    check('AZERTY: the key that types "q" where a US keyboard has A steers up', p2[1] < p1[1] - 4, p1 + ' to ' + p2);
    // The keys the browser would take are the game's.
    const keys = [['Control', 'KeyK'], ['Control', 'KeyL'], ['Control', 'KeyF'], [null, 'F1'], [null, 'F10'], [null, 'Tab'],
      [null, 'Space'], [null, 'ArrowDown'], [null, 'Backspace']];
    await page.evaluate(() => {
      window.taken = [];
      window.addEventListener('keydown', (e) => window.taken.push(e.code + ':' + e.defaultPrevented));
    });
    for (const [mod, k] of keys) {
      if (mod) await page.keyboard.down(mod);
      await page.keyboard.press(k);
      if (mod) await page.keyboard.up(mod);
    }
    const taken = await page.evaluate(() => window.taken.filter((s) => !/^Control/.test(s)));
    check('Ctrl+K, Ctrl+L, Ctrl+F, F1, F10, Tab, Space, arrows, Backspace are the game\'s: ' + taken.join(' '),
      taken.length === keys.length && taken.every((s) => s.endsWith(':true')));
    await t.done();
  }

  // A gamepad (the standard mapping): A starts a game, the d-pad steers.
  {
    const t = await pageOpen(desk, (page) => page.evaluateOnNewDocument(() => {
      const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      window.testPad = pad;
      navigator.getGamepads = () => [pad, null, null, null];
    }));
    const page = t.page;
    const button = (i, down) => page.evaluate((n, d) => { window.testPad.buttons[n] = { pressed: d, value: d ? 1 : 0 }; }, i, down);
    await page.goto(base + '/');
    await onTitle(page);
    await gameStarts(page, 'the gamepad\'s A starts a game', playing, async () => {
      await button(0, true);
      await pause(200);
      await button(0, false);
    });
    await steersLeft(page, 'the gamepad\'s d-pad steers the craft', craft, async () => {
      await button(14, true);
      await pause(600);
      await button(14, false);
    });
    await t.done();
  }

  // Recordings. A game played in the page, saved by its button, replays natively with every
  // check holding; a native recording replays in the page (?replay= relative to the page), with
  // its pause and fast-forward, to the native program's last picture.
  {
    const t = await pageOpen(desk);
    const page = t.page;
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.goto(base + '/');
    await onTitle(page);
    await gameStarts(page, 'a game to record', playing, () => page.keyboard.press('Enter'));
    await page.keyboard.down('ArrowLeft');
    await pause(700);
    await page.keyboard.up('ArrowLeft');
    await page.keyboard.press('Escape');
    await pause(700);
    await page.keyboard.press('KeyY');
    await waitFor(page, 'the recorded session at its farewell', async () => (await canvas(page)).w === 640);
    await pause(1000);
    await page.keyboard.press('Space');
    await waitFor(page, 'the recorded program ended', () => page.evaluate(() => Module.pendulix.exited));
    await page.click('[data-action="save-recording"]');
    await waitFor(page, 'Save recording downloads a .pdr', async () =>
      fs.readdirSync(downloads).some((f) => f.endsWith('.pdr')));
    const saved = path.join(downloads, fs.readdirSync(downloads).find((f) => f.endsWith('.pdr')));
    const dir = path.join(work, 'replay-native');
    fs.mkdirSync(dir, { recursive: true });
    const text = fs.readFileSync(saved, 'latin1');
    const r = spawnSync(native, ['--replay', saved, '--headless'], { cwd: dir, env: { ...process.env, TZ: 'UTC' }, encoding: 'latin1' });
    const checks = (text.match(/^at \d+ expect /gm) || []).length;
    check('the page\'s recording replays natively: status ' + r.status + ', ' + checks + ' checks' +
      (r.stderr ? ', ' + r.stderr.trim().split('\n').pop() : ''), r.status === 0 && checks > 3 && /\bquit\b/.test(text));
    await t.done();
  }
  {
    const dir = path.join(work, 'record-native');
    fs.mkdirSync(path.join(dir, 'snap'), { recursive: true });
    for (const f of GAME_FILES) fs.copyFileSync(path.join(path.dirname(native), f), path.join(dir, f));
    // The native program's picture at the end, where the replay quits.
    fs.writeFileSync(path.join(dir, 'play.txt'), 'at 150 key down Enter\nat 151 key up Enter\nat 220 key down Left\n' +
      'at 232 key up Left\nat 300 snap final\nat 300 quit\n');
    const env = { ...process.env, TZ: 'UTC', PENDULIX_HOST: 'headless', PENDULIX_SCRIPT: path.join(dir, 'play.txt'),
      PENDULIX_SNAPDIR: path.join(dir, 'snap') };
    const rec = spawnSync(native, ['--record', path.join(fixtures, 'native.pdr')], { cwd: dir, env, encoding: 'latin1' });
    const quit = /^at 300 quit/m.test(fs.readFileSync(path.join(fixtures, 'native.pdr'), 'latin1'));
    const finalFile = path.join(dir, 'snap', 'snap-000300-final.bin');
    if (rec.status !== 0 || !quit || !fs.existsSync(finalFile)) {
      fail('page: a native recording to replay, quitting at 300: status ' + rec.status + ' ' + rec.stderr);
    } else {
      const last = rgbaOf(fs.readFileSync(finalFile));
      const t = await pageOpen(desk);
      const page = t.page;
      await page.goto(base + '/?replay=fixtures/native.pdr');
      await gameStarts(page, 'a native recording replays in the page, with no click', playing, async () => {});
      await page.click('[data-action="replay-pause"]');
      await pause(300);
      const p0 = await canvas(page);
      await pause(1500);
      check('the replay\'s Pause holds the picture', Buffer.compare(p0.px, (await canvas(page)).px) === 0);
      await page.click('[data-action="replay-pause"]');
      await page.click('[data-action="replay-fast"]');
      await waitFor(page, 'the replay ends, every check held', () => page.evaluate(() => Module.pendulix.replayStatus === 0));
      await shot(page, 'web-replay');
      check('the replay ends on the native program\'s last picture', likeness(await canvas(page), last) === 1);
      await t.done();
    }
  }

  // Offline: after one visit the site is in the service worker's copy; with no network at all
  // the game still starts; a new version of the site replaces the copy.
  {
    const t = await pageOpen(desk);
    const page = t.page;
    await page.goto(base + '/');
    await onTitle(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const caches0 = await page.evaluate(() => caches.keys());
    net.offline = true;
    try {
      await page.reload();
      await onTitle(page);
      check('the second visit works offline', true);
    } finally {
      net.offline = false;
    }
    net.version = 'new-';
    try {
      await page.reload();
      await waitFor(page, 'a new version replaces the offline copy (before: ' + caches0.join(' ') + ')', () => page.evaluate((old) =>
        caches.keys().then((k) => k.length === 1 && !old.includes(k[0])), caches0));
    } finally {
      net.version = '';
    }
    await t.done();
  }
}

// ---- two tabs
// The hall of fame (the page's file) through the hiscore tool: its JSON, or null.
async function tableIn(page) {
  const b64 = await page.evaluate(() => {
    try {
      const d = FS.readFile('/pendulix/pndxhis.dat');
      let s = '';
      for (const b of d) s += String.fromCharCode(b);
      return btoa(s);
    } catch (e) { return ''; }
  });
  const file = path.join(work, 'tabs-pndxhis.dat');
  fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  const tool = spawnSync(path.join(path.dirname(native), '..', 'hiscore'), ['--json', file], { encoding: 'utf8' });
  return tool.status === 0 ? tool.stdout : null;
}
const hasName = (json, name) => json !== null && new RegExp('"name": *"' + name + '"').test(json);

// Two tabs each play a game to the name prompt; the first enters its name while the second
// still waits at its prompt, then the second. The storage keeps both games, and the first
// tab, back on its title, has the second's game the next time it reads the table.
async function twoTabs() {
  const title = rgbaOf(fs.readFileSync(path.join(work, 'native-0', 'snap', 'snap-000150-title.bin')));
  const playing = rgbaOf(fs.readFileSync(path.join(work, 'native-4', 'snap', 'snap-000200-playing.bin')));
  const askName = rgbaOf(fs.readFileSync(path.join(work, 'native-5', 'snap', 'snap-000950-name.bin')));
  const ctx = await browser.createBrowserContext();
  const a = await ctx.newPage();
  const errors = [];
  a.on('pageerror', (e) => errors.push(e.message));
  // Both tabs play on while the other is in front.
  await settingsFirst(a, { helpSeen: true, pauseAway: false });
  await a.goto(base + '/');
  await waitFor(a, 'tab 1: the title', async () => { const l = likeness(await canvas(a), title); return l > 0.98 || l; });
  const low = fs.readFileSync(path.join(fixtures, 'low-hiscore.dat')).toString('base64');
  await a.evaluate((b64) => new Promise((resolve) => {
    FS.writeFile('/pendulix/pndxhis.dat', Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
    FS.syncfs(false, resolve);
  }), low);
  await a.reload();
  const b = await ctx.newPage();
  b.on('pageerror', (e) => errors.push(e.message));
  await settingsFirst(b, { helpSeen: true, pauseAway: false });
  await b.goto(base + '/');
  // A tab paints only in front; both play on all the time.
  for (const [n, t] of [[1, a], [2, b]]) {
    await t.bringToFront();
    await waitFor(t, 'tab ' + n + ': the title', async () => { const l = likeness(await canvas(t), title); return l > 0.98 || l; });
    await t.keyboard.press('Enter');
    await waitFor(t, 'tab ' + n + ': a game', async () => likeness(await canvas(t), playing, STATUS_LABELS) === 1);
  }
  for (const [n, t] of [[1, a], [2, b]]) {
    await t.bringToFront();
    await waitFor(t, 'tab ' + n + ': the crash, and the name prompt',
      async () => { const l = shapeLikeness(await canvas(t), askName, ASK_NAME); return l === 1 || l; }, 120000);
  }
  await a.bringToFront();
  await a.keyboard.type('tabone');
  await a.keyboard.press('Enter');
  await new Promise((r) => setTimeout(r, 2000));
  await a.keyboard.press('Space');  // the listing left: tab 1 is back on its title
  await b.bringToFront();
  await b.keyboard.type('tabtwo');
  await b.keyboard.press('Enter');
  await new Promise((r) => setTimeout(r, 2000));
  await shot(b, 'web-tab2-hall-of-fame');
  await a.bringToFront();
  await waitFor(a, 'tab 1 has tab 2\'s game in its table', async () => hasName(await tableIn(a), 'tabtwo'));
  const first = await tableIn(a);
  if (!hasName(first, 'tabone')) fail('two tabs: tab 1 lost its own game');
  await b.bringToFront();
  await b.reload();
  await waitFor(b, 'tab 2: the title after a reload', async () => { const l = likeness(await canvas(b), title); return l > 0.98 || l; });
  const stored = await tableIn(b);
  if (hasName(stored, 'tabone') && hasName(stored, 'tabtwo') && /"plays": *2\b/.test(stored)) console.log('ok   live two tabs keep both games');
  else fail('two tabs: the stored table lost a game: ' + String(stored).slice(0, 600));
  if (errors.length) fail('two tabs: errors on the page: ' + errors.join('; '));
  await ctx.close();
}

// A page without IndexedDB (a private window, storage blocked) plays, and its hall of fame
// says that scores are not kept: the notice in white on red over the listing's lower rule.
async function noStorage() {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  const errors = [], said = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => said.push(m.text()));
  await settingsFirst(page);
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'indexedDB', { get() { return undefined; } });
  });
  await page.goto(base + '/');
  const title = rgbaOf(fs.readFileSync(path.join(work, 'native-0', 'snap', 'snap-000150-title.bin')));
  await waitFor(page, 'no storage: the title all the same', async () => { const l = likeness(await canvas(page), title); return l > 0.98 || l; });
  await page.keyboard.press('F2');
  await waitFor(page, 'no storage: the hall of fame says scores are not kept', async () => {
    const c = await canvas(page);
    if (c.w !== 320) return false;
    let red = 0;
    for (let y = 184; y < 192; y++)
      for (let x = 0; x < 320; x++) {
        const i = (y * 320 + x) * 4;
        if (c.px[i] > 120 && c.px[i + 1] < 40 && c.px[i + 2] < 40) red++;
      }
    return red > 500;
  });
  await shot(page, 'web-no-storage');
  if (!said.some((t) => t.includes('scores are not kept'))) fail('no storage: the console does not say scores are not kept');
  if (errors.length) fail('no storage: errors on the page: ' + errors.join('; '));
  await ctx.close();
}

// ---- online
// The page under /play/ of a pendulix server: a game played to its entry in the hall of fame
// is sent by the page's own button, the server's verdict shows in the page and the board lists
// the game with the score the page's table holds; the board's "watch" link replays it in the
// page with every check holding. The page of the test's own server shows no such button.
async function online() {
  const bin = path.join(path.dirname(native), 'pendulix-server');
  if (!fs.existsSync(bin)) { fail('online: no ' + bin); return; }
  const data = path.join(work, 'board'), portFile = path.join(work, 'board-port');
  const srv = spawn(bin, ['--port', '0', '--port-file', portFile, '--data', data, '--site', site, '--rate', '0'],
    { stdio: ['ignore', 'ignore', fs.openSync(path.join(work, 'board.log'), 'w')] });
  try {
    for (let i = 0; i < 100 && !fs.existsSync(portFile); i++) await new Promise((r) => setTimeout(r, 100));
    const board = 'http://127.0.0.1:' + fs.readFileSync(portFile, 'utf8').trim();
    if (!fs.existsSync(path.join(work, 'native-5'))) {
      runNative(RUNS[0], path.join(work, 'native-0'));
      runNative(RUNS[4], path.join(work, 'native-4'));
      runNative(RUNS[5], path.join(work, 'native-5'));
    }
    const ref = (i, f) => rgbaOf(fs.readFileSync(path.join(work, 'native-' + i, 'snap', f)));
    const title = ref(0, 'snap-000150-title.bin'), playing = ref(4, 'snap-000200-playing.bin');
    const askName = ref(5, 'snap-000950-name.bin');
    const ctx = await browser.createBrowserContext();
    const page = await ctx.newPage();
    await page.setViewport({ width: 1000, height: 900 });
    await page.evaluateOnNewDocument(() => localStorage.setItem('pendulix.settings', '{"helpSeen":true}'));
    await page.goto(base + '/');
    await waitFor(page, 'served by a plain web server, the page has no online hall', async () =>
      likeness(await canvas(page), title) > 0.98 && await page.$eval('#online', (f) => f.hidden));
    await page.goto(board + '/play/');
    await waitFor(page, 'under /play/ of a pendulix server, the page offers the online hall', async () =>
      likeness(await canvas(page), title) > 0.98 && await page.$eval('#online', (f) => !f.hidden));
    const low = fs.readFileSync(path.join(fixtures, 'low-hiscore.dat')).toString('base64');
    await page.evaluate((b64) => new Promise((resolve) => {
      FS.writeFile('/pendulix/pndxhis.dat', Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
      FS.syncfs(false, resolve);
    }), low);
    await page.reload();
    await waitFor(page, 'the title', async () => likeness(await canvas(page), title) > 0.98);
    await page.keyboard.press('Enter');
    await waitFor(page, 'a game', async () => likeness(await canvas(page), playing, STATUS_LABELS) === 1);
    await waitFor(page, 'its end asks for a name',
      async () => shapeLikeness(await canvas(page), askName, ASK_NAME) === 1, 120000);
    await page.keyboard.type('netplayer');
    await page.keyboard.press('Enter');
    await new Promise((r) => setTimeout(r, 2000));
    const table = await tableIn(page);
    const mine = table && JSON.parse(table).entries.find((e) => e.name === 'netplayer');
    check('the page\'s hall of fame holds the game', mine, table && table.slice(0, 400));
    if (!mine) return;
    await page.click('#sendgame');
    await waitFor(page, 'the button sends the game; the page shows its rank and score', () =>
      page.$eval('#onlineverdict', (p, score) => p.textContent.startsWith('Listed: rank 1, score ' + score + ','), mine.score), 30000);
    await shot(page, 'web-online-listed');
    const list = await (await fetch(board + '/api/v1/games')).json();
    check('the board lists the game with the score the page showed',
      list.total === 1 && list.games[0].name === mine.name && list.games[0].score === mine.score, JSON.stringify(list));
    // The board page: back to play, and a watch link that replays the game in the page.
    await page.goto(board + '/');
    check('the board page links back to play', await page.$('a[href="/play/"]'));
    await shot(page, 'web-online-board');
    await Promise.all([page.waitForNavigation(), page.click('a[href^="/play/?replay="]')]);
    await (await page.waitForSelector('[data-action="replay-fast"]', { visible: true })).click();
    await waitFor(page, 'the board\'s watch link replays the game in the page, every check holding',
      () => page.evaluate(() => Module.pendulix.replayStatus === 0), 120000);
    await shot(page, 'web-online-watched');
    // A game ended at once makes no entry: the page asks for a name, then lists it under it.
    await page.goto(board + '/play/');
    await waitFor(page, 'the title again', async () => likeness(await canvas(page), title) > 0.98);
    await page.evaluate((b64) => new Promise((resolve) => {
      FS.writeFile('/pendulix/pndxhis.dat', Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
      FS.syncfs(false, resolve);
    }), lowTable(100000).toString('base64'));
    await page.reload();
    await waitFor(page, 'the title, with a table of high scores', async () => likeness(await canvas(page), title) > 0.98);
    for (const [key, ms] of [['Enter', 1500], ['F10', 3000], ['Space', 2000]]) {
      await page.keyboard.press(key);
      await new Promise((r) => setTimeout(r, ms));
    }
    await page.click('#sendgame');
    await waitFor(page, 'a game with no entry: the page asks for its name', () => page.evaluate(() =>
      document.getElementById('onlineverdict').textContent.startsWith('This game made no entry') &&
      document.activeElement.id === 'onlinename'), 30000);
    await page.type('#onlinename', 'Quick One');
    await page.click('#sendgame');
    await waitFor(page, 'then lists it under the name typed', () =>
      page.$eval('#onlineverdict', (p) => /^Listed: rank 2, score \d+, wave \d+, Quick One\./.test(p.textContent)), 30000);
    await shot(page, 'web-online-named');
    const named = await (await fetch(board + '/api/v1/games')).json();
    check('the board has it second', named.total === 2 && named.games[1].name === 'Quick One', JSON.stringify(named));
    await ctx.close();
  } finally {
    srv.kill('SIGTERM');
  }
}

// ---- bench
async function benchmark() {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.evaluateOnNewDocument(() => localStorage.setItem('pendulix.settings', '{"helpSeen":true}'));
  await page.goto(base + '/');
  await page.waitForFunction('window.Module && Module.pendulix && Module.pendulix.firstFrameMs >= 0', { timeout: 20000 });
  const [first, start, logo] = await page.evaluate(() => [Module.pendulix.firstFrameMs, Module.pendulix.startMs,
    Module.pendulix.firstGraphicsMs]);
  console.log('bench first picture ' + first.toFixed(0) + ' ms after navigation, ' + (first - start).toFixed(0) +
              ' ms after the program\'s start (the logo\'s first fade step; the logo itself, under its black ' +
              'palette, ' + (logo - start).toFixed(0) + ' ms)');
  const busy = async (what, seconds) => {
    const f0 = await page.evaluate(() => Module.pendulix.frames);
    const m0 = await page.metrics();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const m1 = await page.metrics();
    const f1 = await page.evaluate(() => Module.pendulix.frames);
    const wall = m1.Timestamp - m0.Timestamp;
    console.log('bench ' + what + ': ' + ((f1 - f0) / wall).toFixed(1) + ' pictures painted a second');
    console.log('bench ' + what + ': page main thread busy ' + (100 * (m1.TaskDuration - m0.TaskDuration) / wall).toFixed(1) +
                '% of ' + wall.toFixed(1) + ' s (of it script ' + (100 * (m1.ScriptDuration - m0.ScriptDuration) / wall).toFixed(1) + '%)');
  };
  await new Promise((r) => setTimeout(r, 8000));  // onto the title
  await busy('title screen', 15);
  await page.keyboard.press('Enter');
  await new Promise((r) => setTimeout(r, 1000));
  await busy('a game (craft at rest)', 10);
  await ctx.close();
}

try {
  if (bench) await benchmark();
  else {
    if (only === '' || only === 'exact') await exact();
    if (only === '' || only === 'live') {
      await live();
      await twoTabs();
      await noStorage();
    }
    if (only === '' || only === 'page') await pageChecks();
    if (only === '' || only === 'online') await online();
  }
} finally {
  await browser.close();
  server.close();
}
if (failures) {
  console.log(failures + ' failure(s); the runs are in ' + work);
  process.exit(1);
}
fs.rmSync(work, { recursive: true, force: true });
console.log('web test passed');
