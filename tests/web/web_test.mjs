// web_test.mjs -- the browser edition against the native program, in Debian's chromium over
// the DevTools protocol (puppeteer-core).
//
//   node web_test.mjs --site build-web/site --native build/run/pendulix [--only exact|live]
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
// bench: the first picture's time after navigation and the CPU the page uses on the title
//        (for bench/README.md; printed, never judged).
import { spawnSync } from 'node:child_process';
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

// A hall of fame of low scores (the oldest format: 100 records of 92 bytes), so that a short
// game gets in.
function lowTable() {
  const b = Buffer.alloc(100 * 92);
  for (let i = 0; i < 100; i++) {
    const r = i * 92;
    b.writeInt32LE(100 - i, r);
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
  '.data': 'application/octet-stream', '.txt': 'text/plain' };
const server = http.createServer((req, res) => {
  const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  let file;
  if (url.startsWith('/tests/')) file = path.join(here, 'scripts', path.basename(url));
  else if (url.startsWith('/fixtures/')) file = path.join(fixtures, path.basename(url));
  else file = path.join(site, path.normalize(url === '/' ? '/index.html' : url));
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(data);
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
    const c = document.getElementById('screen');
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
  await page.evaluate((b64) => new Promise((resolve) => {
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
  if (tool.status === 0 && /"name": *"livetester"/.test(tool.stdout)) console.log('ok   live the score is in the hall of fame after a reload');
  else fail('live: after a reload the hall of fame has no "livetester": ' + (tool.stdout || tool.stderr).slice(0, 400));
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

// ---- bench
async function benchmark() {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.goto(base + '/');
  await page.waitForFunction('window.Module && Module.pendulix && Module.pendulix.firstFrameMs >= 0', { timeout: 20000 });
  const first = await page.evaluate(() => Module.pendulix.firstFrameMs);
  console.log('bench first picture ' + first.toFixed(0) + ' ms after navigation');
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
    if (only !== 'live') await exact();
    if (only !== 'exact') {
      await live();
      await twoTabs();
      await noStorage();
    }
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
