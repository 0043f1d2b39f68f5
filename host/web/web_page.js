// SPDX-License-Identifier: MIT
// web_page.js -- the page's side of the browser host, run before the program (--pre-js).
//
// It keeps what the page sees of the program: the event queue that web_host.cpp takes at its
// poll points, the canvas it paints at animation frames, the audio context, the player's
// files in IndexedDB, and the end. With ?script=NAME the page runs the headless host instead
// (a test's run, in virtual time) and leaves what it wrote in window.pendulixResult.
/* global Module, FS, IDBFS, ENV, HEAPU8, HEAPF32, addRunDependency, removeRunDependency,
   addOnPreMain, stringToUTF8, exitRuntime, _fd_sync */
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const script = params.get('script');
  const DATA = '/data';       // the game's files, preloaded with the program
  const SAVE = '/pendulix';   // the player's folder, kept in IndexedDB
  const RUN = '/run';         // a scripted run's folder (folder mode, as the tests run the
                              // native program), forgotten afterwards
  const SNAPS = '/snap';
  const SOUNDLOG = '/sound.log';
  const GAME_FILES = ['orva.lcr', 'pndxttl.crx', 'readme.pdx'];
  const PLAYER_FILES = ['pndxhis.dat', 'joystick.pdx', 'printer.out'];
  const RATE = 48000;

  const $ = (id) => document.getElementById(id);
  const P = {
    queue: [],
    exited: false,
    frames: 0,          // pictures painted
    firstFrameMs: -1,   // performance.now() of the first picture that is not all black
    firstGraphicsMs: -1,  // ... of the first picture in graphics mode (the logo, under its black palette)
    samplesPlayed: 0,   // speaker samples handed to Web Audio
    now: () => performance.now(),  // the PC's clock (web_ui.js stops it while the page pauses)
  };
  Module.pendulix = P;
  // A file's fsync would keep the whole folder in IndexedDB, every file as this tab has it
  // (another tab's newer one too), and cannot end in the program's exit routines: the page
  // keeps each of the player's files itself, after its save.
  if (!script && typeof _fd_sync === 'function') _fd_sync = function () { return 0; };  // eslint-disable-line no-global-assign

  // ---- Input: the page's handlers only queue; the host takes the queue at its poll points.
  P.nextEvent = function (ints, reals, code, codelen) {
    if (P.replaying) P.queue.length = 0;  // a replay's input is the recording's alone
    const e = P.queue.shift();
    if (!e) return 0;
    HEAP32[ints >> 2] = e.a | 0;
    HEAP32[(ints >> 2) + 1] = e.b | 0;
    HEAP32[(ints >> 2) + 2] = e.c | 0;
    HEAPF64[reals >> 3] = e.x || 0;
    HEAPF64[(reals >> 3) + 1] = e.y || 0;
    HEAP32[(ints >> 2) + 3] = e.kind;
    stringToUTF8(e.code || '', code, codelen);
    return 1;
  };

  // Keys by position (KeyboardEvent.code), with the letter a key types (KeyboardEvent.key): the
  // host sends that letter while the program reads characters, the position while it steers.
  const held = new Map();  // code on the page -> the code sent, let go when the page loses the keyboard
  P.key = function (code, down, ctrl, letter) {
    if (P.exited) return;
    P.queue.push({ kind: 1, code: code, a: down ? 1 : 0, b: ctrl ? 1 : 0, c: letter || 0 });
  };
  P.press = function (code) {
    P.key(code, true);
    P.key(code, false);
  };
  // A character from the system keyboard's text field.
  P.typeChar = function (ch) {
    let code = null, shift = false;
    if (/^[a-z]$/.test(ch)) code = 'Key' + ch.toUpperCase();
    else if (/^[A-Z]$/.test(ch)) { code = 'Key' + ch; shift = true; }
    else if (/^[0-9]$/.test(ch)) code = 'Digit' + ch;
    else code = { ' ': 'Space', '-': 'Minus', '.': 'Period', ',': 'Comma', '\n': 'Enter' }[ch] || null;
    if (!code) return;
    if (shift) P.key('ShiftLeft', true);
    P.press(code);
    if (shift) P.key('ShiftLeft', false);
  };
  // The browser's own keys that stay the browser's while the game has the keyboard.
  const BROWSER = new Set(['F11', 'F12']);
  const fromField = (t) => t && t.closest && t.closest('dialog, input, select, textarea') && t.id !== 'typing';
  function onKey(ev, down) {
    if (P.exited || fromField(ev.target) || (P.dialogOpen && P.dialogOpen())) return;
    if (P.replaying) {  // no key reaches a replay; some steer it
      if (P.replayKey && P.replayKey(ev.code, down, ev.repeat)) ev.preventDefault();
      return;
    }
    if (P.paused && P.paused()) {
      if (down) P.resume();
      ev.preventDefault();
      return;
    }
    startAudio();
    if (down && ev.altKey && ev.code === 'Enter') {
      ev.preventDefault();
      if (!ev.repeat && P.toggleFullscreen) P.toggleFullscreen();
      return;
    }
    if (!BROWSER.has(ev.code) && !(ev.ctrlKey && ev.shiftKey)) ev.preventDefault();
    if (ev.target && ev.target.id === 'typing' && ev.key.length === 1) return;  // its input event types it
    let code = ev.code || ({ Enter: 'Enter', Backspace: 'Backspace' })[ev.key] || '';
    if (!code) return;
    if (down) held.set(ev.code, code);
    else if (held.has(ev.code)) {
      code = held.get(ev.code);
      held.delete(ev.code);
    }
    P.key(code, down, ev.ctrlKey, !ev.ctrlKey && !ev.altKey && /^[a-zA-Z]$/.test(ev.key) && ev.key.charCodeAt(0));
  }
  // A key let go in another window never comes back here as a key up: let it go now, so the
  // craft does not fly on by itself.
  function onBlur() {
    for (const code of held.values()) P.key(code, false);
    held.clear();
  }
  P.releaseKeys = onBlur;

  function pointerAt(ev) {
    const r = $('screen').getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    P.queue.push({ kind: 2, x: (ev.clientX - r.left) / r.width, y: (ev.clientY - r.top) / r.height });
  }

  let buttons = 0;
  function onButtons(ev) {
    if (P.exited) return;
    const b = ev.buttons & 3;
    if (b === buttons) return;
    buttons = b;
    pointerAt(ev);
    P.queue.push({ kind: 3, a: b });
  }

  // The first gamepad the browser knows, as the game port: left stick (or the pad's arrows)
  // and the first two buttons.
  // The same pad is keys too (web_ui.js maps them).
  P.gamepad = function (axes) {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    let pad = null;
    for (const p of pads) if (p && p.connected) { pad = p; break; }
    if (P.padKeys) P.padKeys(pad);
    if (!pad || P.replaying) return 0;
    const pressed = (i) => pad.buttons[i] && pad.buttons[i].pressed;
    let x = pad.axes[0] || 0, y = pad.axes[1] || 0;
    if (pressed(14)) x = -1;
    if (pressed(15)) x = 1;
    if (pressed(12)) y = -1;
    if (pressed(13)) y = 1;
    HEAPF64[axes >> 3] = x;
    HEAPF64[(axes >> 3) + 1] = y;
    HEAPF64[(axes >> 3) + 2] = (pressed(0) ? 1 : 0) | (pressed(1) ? 2 : 0);
    return 1;
  };

  // ---- Picture: the host hands over a changed picture with the rectangle around what changed
  // (x0, y0 to x1, y1); the rectangles handed over since the last frame are painted at the
  // next one. The picture is kept in a canvas of its own, out of the page (P.source); the
  // page's side (web_ui.js) draws from it what changed, scaled, and the canvas on show is
  // drawn only there.
  let frame = null, image = null, rafPending = false;
  const source = P.source = document.createElement('canvas');
  source.width = 320;
  source.height = 200;
  P.show = function (ptr, w, h, gfx, x0, y0, x1, y1) {
    if (frame && frame.w === w && frame.h === h) {
      frame.x0 = Math.min(frame.x0, x0);
      frame.y0 = Math.min(frame.y0, y0);
      frame.x1 = Math.max(frame.x1, x1);
      frame.y1 = Math.max(frame.y1, y1);
    } else {
      frame = { ptr: ptr, w: w, h: h, x0: x0, y0: y0, x1: x1, y1: y1 };
    }
    // The program draws its own pointer in graphics mode.
    $('screen').style.cursor = gfx ? 'none' : 'default';
    if (!rafPending) {
      rafPending = true;
      requestAnimationFrame(P.paint);
    }
  };
  P.paint = function () {
    rafPending = false;
    if (!frame) return;
    const f = frame;
    frame = null;
    const c = $('screen');
    const resized = source.width !== f.w || source.height !== f.h || !image;
    if (resized) {
      source.width = c.width = f.w;
      source.height = c.height = f.h;
      image = source.getContext('2d').createImageData(f.w, f.h);
      f.x0 = f.y0 = 0;
      f.x1 = f.w;
      f.y1 = f.h;
      fitCanvas();
    }
    const row = f.w * 4;
    const px = HEAPU8.subarray(f.ptr + f.y0 * row, f.ptr + f.y1 * row);
    image.data.set(px, f.y0 * row);
    source.getContext('2d').putImageData(image, 0, 0, f.x0, f.y0, f.x1 - f.x0, f.y1 - f.y0);
    const rect = { x: f.x0, y: f.y0, w: f.x1 - f.x0, h: f.y1 - f.y0 };
    if (P.onPainted) P.onPainted(resized, rect);
    else c.getContext('2d').drawImage(source, rect.x, rect.y, rect.w, rect.h, rect.x, rect.y, rect.w, rect.h);
    P.frames++;
    if (P.firstGraphicsMs < 0 && f.w === 320) P.firstGraphicsMs = performance.now();
    if (P.firstFrameMs < 0) {
      for (let i = 0; i < px.length; i += 4) {
        if (px[i] | px[i + 1] | px[i + 2]) { P.firstFrameMs = performance.now(); break; }
      }
    }
  };

  // The canvas at 4:3, as large as the page allows beside the lines under it.
  function fitCanvas() {
    if (P.layout) { P.layout(); return; }
    const c = $('screen');
    if (!c) return;
    const room = $('below') ? $('below').offsetHeight + 24 : 64;
    const w = Math.max(320, Math.min(window.innerWidth - 16, (window.innerHeight - room) * 4 / 3));
    c.style.width = Math.floor(w) + 'px';
    c.style.height = Math.floor(w * 3 / 4) + 'px';
  }

  // ---- Sound: the host's samples, 48 kHz, queued back to back a little ahead of the clock.
  let actx = null, playAt = 0, gain = null, volume = 70;
  P.setVolume = function (v) {
    volume = v;
    if (gain) gain.gain.value = v / 100;
  };
  function startAudio() {
    if (P.keepAwake) P.keepAwake();
    if (actx) return;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    try {
      actx = new AC({ sampleRate: RATE });
    } catch (e) {
      actx = new AC();
    }
    P.audio = actx;
    gain = actx.createGain();
    gain.gain.value = volume / 100;
    gain.connect(actx.destination);
    if (!(P.paused && P.paused())) actx.resume();
    const hint = $('hint');
    if (hint) hint.style.visibility = 'hidden';  // its room stays: nothing under the pointer moves
  }
  P.startAudio = startAudio;
  P.play = function (ptr, n) {
    if (!actx || actx.state !== 'running' || n <= 0) return;
    const now = actx.currentTime;
    if (playAt < now + 0.01) playAt = now + 0.04;  // after a gap (or at start): a little lead
    if (playAt > now + 0.25) return;                // the page stalled; don't fall further behind
    const buf = actx.createBuffer(1, n, RATE);
    buf.copyToChannel(HEAPF32.subarray(ptr >> 2, (ptr >> 2) + n), 0);
    const src = actx.createBufferSource();
    src.buffer = buf;
    src.connect(gain);
    src.start(playAt);
    playAt += n / RATE;
    P.samplesPlayed += n;
  };

  // ---- The player's files, each kept in IndexedDB on its own after every save. A save takes
  // the origin's Web Lock, under which the stored file is read afresh (another tab may have
  // saved since), and keeps the file before it lets go; other tabs then read it again.
  const LOCK = 'pendulix-player-files';
  let storage = false;           // IndexedDB answers
  const release = new Map();     // path: lets go of the lock this tab holds on it
  let fetching = false;          // a stored file is being written into the page's files
  let chain = Promise.resolve(); // the storage's work, one step after the other
  const channel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel(LOCK) : null;
  const NO_STORAGE = 'this browser keeps no files for the page: scores are not kept';
  function absolute(path) { return path.startsWith('/') ? path : FS.cwd() + '/' + path; }
  function inSave(path) { return absolute(path).startsWith(SAVE + '/'); }
  function kept(path) { return inSave(path) && PLAYER_FILES.includes(absolute(path).slice(SAVE.length + 1)); }
  // One step on the file store; `step(store, done)` ends by calling done(result).
  function onStore(mode, step) {
    const run = () => new Promise((resolve) => {
      IDBFS.getDB(SAVE, (err, db) => {
        if (err) { resolve('the stored files cannot be reached: ' + err); return; }
        let result = '';
        try {
          const tx = db.transaction([IDBFS.DB_STORE_NAME], mode);
          tx.oncomplete = () => resolve(result);
          tx.onerror = tx.onabort = () => resolve('the stored files cannot be reached: ' + tx.error);
          step(tx.objectStore(IDBFS.DB_STORE_NAME), (r) => { result = r || ''; });
        } catch (e) {
          resolve('the stored files cannot be reached: ' + e);
        }
      });
    });
    const p = chain.then(run);
    chain = p.catch(() => '');
    return p;
  }
  // The page's copy of a file into the storage.
  function keep(path) {
    if (!storage) return Promise.resolve('');
    return onStore('readwrite', (store, done) => {
      IDBFS.loadLocalEntry(path, (err, entry) => {
        if (err) { done(''); return; }  // no such file here: nothing to keep
        IDBFS.storeRemoteEntry(store, path, entry, (e) => done(e ? 'cannot keep ' + path + ': ' + e : ''));
      });
    }).then((why) => { if (why) console.warn('pendulix: ' + why); return why; });
  }
  // The stored copy of a file, when there is one, into the page's files.
  function fetchStored(path) {
    return onStore('readonly', (store, done) => {
      IDBFS.loadRemoteEntry(store, path, (err, entry) => {
        if (err) { done('cannot read ' + path + ': ' + err); return; }
        if (!entry) { done(''); return; }
        fetching = true;  // the page's copy is the stored one: nothing to keep back
        IDBFS.storeLocalEntry(path, entry, (e) => done(e ? 'cannot read ' + path + ': ' + e : ''));
        fetching = false;
      });
    });
  }
  // Each file has a lock of its own, as each has a lock file beside it natively.
  function locked(path, fn) {
    return navigator.locks ? navigator.locks.request(LOCK + ':' + path, fn) : fn();
  }
  // pc_lock_file: '' once the lock is held and the file is as stored, else why not.
  P.storeLock = function (path) {
    if (!storage) return Promise.resolve(NO_STORAGE);
    path = absolute(path);
    return new Promise((resolve) => {
      locked(path, () => new Promise((letGo) => {
        fetchStored(path).then((why) => {
          if (why) letGo(); else release.set(path, letGo);
          resolve(why);
        });
      }));
    });
  };
  // pc_unlock_file: the file kept, the lock let go, the other tabs told.
  P.storeUnlock = function (path) {
    path = absolute(path);
    return keep(path).then(() => {
      const r = release.get(path);
      release.delete(path);
      if (r) r();
      if (channel) channel.postMessage(path);
    });
  };
  // The same while the program runs its exit routines, which cannot wait: no lock, and the
  // file is kept once the program has ended.
  P.storeLockNow = function () { return storage ? '' : NO_STORAGE; };
  P.storeUnlockNow = function (path) {
    path = absolute(path);
    locked(path, () => keep(path).then(() => { if (channel) channel.postMessage(path); }));
  };
  // At the end: the printout (every save has kept its own file already, and this tab's copy
  // of the others may be older than the stored one).
  function persist() {
    keep(SAVE + '/printer.out');
  }
  let soon = null;
  function persistSoon() {
    // Once the program gives the page its turn: a printout's many writes are kept in one go.
    if (!soon) soon = setTimeout(() => { soon = null; keep(SAVE + '/printer.out'); }, 0);
  }
  function watchSaves() {
    // A file closed after writing, renamed into place (the hall of fame and the joystick
    // settings are written to a new file and renamed over the old one), or written to while
    // it stays open (the printer's file is open until the program ends).
    const close = FS.close, rename = FS.rename, write = FS.write;
    FS.write = function (stream) {
      const r = write.apply(this, arguments);
      if (stream && stream.path && inSave(stream.path) && stream.path.endsWith('/printer.out')) {
        persistSoon();
        offerPrintout();
      }
      return r;
    };
    FS.close = function (stream) {
      const wrote = !fetching && stream && stream.path && (stream.flags & 3) !== 0 && kept(stream.path);
      const r = close.apply(this, arguments);
      if (wrote) {
        keep(absolute(stream.path));
        if (stream.path.endsWith('/printer.out')) offerPrintout();
      }
      return r;
    };
    FS.rename = function (from, to) {
      const r = rename.apply(this, arguments);
      if (kept(to)) keep(absolute(to));
      return r;
    };
    // Another tab kept a file: this tab's copy again from the storage, so that the next time
    // the program reads it (the hall of fame on the title), the other tab's game is there.
    if (channel) channel.onmessage = (ev) => {
      if (storage && typeof ev.data === 'string' && kept(ev.data)) locked(ev.data, () => fetchStored(ev.data));
    };
  }
  function offerPrintout() {
    const a = $('printout');
    if (!a) return;
    a.hidden = false;
    a.onclick = () => {
      let bytes;
      try { bytes = FS.readFile(SAVE + '/printer.out'); } catch (e) { return false; }
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      return true;
    };
  }
  function exists(path) {
    try { FS.stat(path); return true; } catch (e) { return false; }
  }
  function copyGameFiles(dir) {
    for (const f of GAME_FILES) FS.writeFile(dir + '/' + f, FS.readFile(DATA + '/' + f));
  }

  function interactive() {
    // Installed, as the file layer calls it: the game's files where they were preloaded, the
    // player's in the folder IndexedDB keeps, which is the current folder too.
    ENV.PENDULIX_DATA = DATA;
    ENV.PENDULIX_HOME = SAVE;
    FS.mkdir(SAVE);
    // Without IndexedDB (a private window, storage blocked) the folder is the page's alone:
    // the game plays, and says that its scores are not kept.
    let idb = null;
    try { idb = typeof indexedDB !== 'undefined' ? indexedDB : null; } catch (e) { idb = null; }
    if (idb) {
      FS.mount(IDBFS, {}, SAVE);
      addRunDependency('pendulix-save');
      FS.syncfs(true, (err) => {
        storage = !err;
        if (err) console.warn('pendulix: ' + NO_STORAGE + ' (' + err + ')');
        removeRunDependency('pendulix-save');
      });
    } else {
      console.warn('pendulix: ' + NO_STORAGE);
    }
    addOnPreMain(() => {
      FS.chdir(SAVE);
      watchSaves();
      // The program's exit routines run from here: from then on nothing can wait.
      const exitRuntimeFirst = exitRuntime;
      exitRuntime = function () {  // eslint-disable-line no-global-assign
        P.exiting = true;
        return exitRuntimeFirst.apply(this, arguments);
      };
      if (exists(SAVE + '/printer.out')) offerPrintout();
    });
    window.addEventListener('keydown', (e) => onKey(e, true));
    window.addEventListener('keyup', (e) => onKey(e, false));
    window.addEventListener('blur', onBlur);
    window.addEventListener('mousedown', startAudio);
    window.addEventListener('resize', fitCanvas);
    const c = $('screen');
    c.addEventListener('mousemove', pointerAt);
    c.addEventListener('mousedown', onButtons);
    window.addEventListener('mouseup', onButtons);
    c.addEventListener('contextmenu', (e) => e.preventDefault());
    fitCanvas();
  }

  // ---- Scripted mode: fetch the script (and a hall of fame), run headless, report.
  const out = [];
  function b64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function report(status, error) {
    const r = { status: status, snapshots: {}, soundlog: '', files: {}, output: out.join('\n') };
    if (error) r.error = error;
    try {
      for (const f of FS.readdir(SNAPS).sort()) if (f.endsWith('.bin')) r.snapshots[f] = b64(FS.readFile(SNAPS + '/' + f));
      if (exists(SOUNDLOG)) r.soundlog = FS.readFile(SOUNDLOG, { encoding: 'utf8' });
      for (const f of PLAYER_FILES) if (exists(RUN + '/' + f)) r.files[f] = b64(FS.readFile(RUN + '/' + f));
    } catch (e) {
      r.error = (r.error ? r.error + '; ' : '') + String(e);
    }
    window.pendulixResult = r;
    document.title = 'pendulix exited ' + status;
  }
  function fetchBytes(name) {
    return fetch(name).then((res) => {
      if (!res.ok) throw new Error('cannot fetch "' + name + '": ' + res.status);
      return res.arrayBuffer();
    }).then((b) => new Uint8Array(b));
  }
  function scripted() {
    FS.mkdir(RUN);
    FS.mkdir(SNAPS);
    ENV.PENDULIX_HOST = 'headless';
    ENV.PENDULIX_SCRIPT = '/script.txt';
    ENV.PENDULIX_SNAPDIR = SNAPS;
    ENV.PENDULIX_SOUNDLOG = SOUNDLOG;
    for (const kv of params.getAll('env')) {
      const i = kv.indexOf('=');
      if (i > 0) ENV[kv.slice(0, i)] = kv.slice(i + 1);
    }
    const hiscore = params.get('hiscore');
    addRunDependency('pendulix-script');
    Promise.all([fetchBytes(script), hiscore ? fetchBytes(hiscore) : null]).then(([s, h]) => {
      FS.writeFile('/script.txt', s);
      if (h) FS.writeFile(RUN + '/pndxhis.dat', h);
      removeRunDependency('pendulix-script');
    }).catch((e) => {
      report(2, String(e));
    });
    addOnPreMain(() => {
      copyGameFiles(RUN);
      FS.chdir(RUN);
    });
  }

  Module.print = (t) => { out.push(t); console.log(t); };
  Module.printErr = (t) => { out.push(t); console.warn(t); };
  // After the preloaded files' own set-up, which is on the list already.
  Module.preRun = (Module.preRun || []).concat([script ? scripted : interactive]);
  Module.onExit = function (status) {
    P.exited = true;
    if (script) { report(status); return; }
    if (P.replayEnded) P.replayEnded(status);
    persist();
    document.title = 'Pendulix';
    const b = $('again');
    if (b) {
      b.hidden = false;
      b.onclick = () => location.reload();
      b.focus();
    }
  };
  Module.onAbort = function (what) {
    P.exited = true;
    if (script) report('abort', String(what));
    const m = $('hint');
    if (m) { m.style.visibility = 'visible'; m.textContent = 'Pendulix stopped: ' + what; }
  };
})();
