// SPDX-License-Identifier: MIT
// web_ui.js -- the page around the picture, run before the program after web_page.js
// (--pre-js): the layout for desktops and phones, the sharp scaler, the touch controls, the
// gamepad's keys, the pause while the player is away, fullscreen and the screen kept awake, the
// key help and the settings (kept in the page's localStorage).
/* global Module, Asyncify, ENV, FS, addOnPreMain, addRunDependency, removeRunDependency */
(function () {
  'use strict';
  if (new URLSearchParams(location.search).get('script')) {  // a test's scripted run
    Module.preRun = (Module.preRun || []).concat([() => { document.getElementById('loading').hidden = true; }]);
    return;
  }
  const P = Module.pendulix;
  const $ = (id) => document.getElementById(id);
  const STORE = 'pendulix.settings';

  // ---- Settings.
  const PAD_DEFAULT = { 0: 'Enter', 1: 'Escape', 2: 'ControlLeft', 8: 'F10', 9: 'KeyP' };
  const PAD_NAMES = ['A', 'B', 'X', 'Y', 'LB', 'RB', 'LT', 'RT', 'Back', 'Start'];
  const PAD_KEYS = ['', 'Enter', 'Escape', 'Space', 'ControlLeft', 'KeyP', 'F1', 'F2', 'F5', 'F10'];
  const DEFAULTS = { name: '', scaler: 'sharp', volume: 70, pauseAway: true, touch: 'auto',
    pad: PAD_DEFAULT, helpSeen: false };
  function loadSettings() {
    let s = {};
    try { s = JSON.parse(localStorage.getItem(STORE) || '{}') || {}; } catch (e) { s = {}; }
    const out = Object.assign({}, DEFAULTS, s);
    if (!['sharp', 'nearest', 'integer'].includes(out.scaler)) out.scaler = DEFAULTS.scaler;
    if (!['auto', 'on', 'off'].includes(out.touch)) out.touch = DEFAULTS.touch;
    out.volume = Math.max(0, Math.min(100, Math.round(Number(out.volume)))) || 0;
    if (typeof s.volume === 'undefined' || !Number.isFinite(Number(s.volume))) out.volume = DEFAULTS.volume;
    if (typeof out.pad !== 'object' || !out.pad) out.pad = PAD_DEFAULT;
    out.name = String(out.name || '').replace(/[^\x21-\x7e]/g, '').slice(0, 20);
    return out;
  }
  const S = P.settings = loadSettings();
  function saveSettings() {
    try { localStorage.setItem(STORE, JSON.stringify(S)); } catch (e) { /* private mode: for this visit only */ }
  }

  // ---- Layout: desktop as a page, a phone's portrait with the controls under the picture,
  // its landscape with them at the picture's sides.
  const coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : { matches: false };
  const params = new URLSearchParams(location.search);
  function touchShown() {
    if (params.get('touch') === '1') return true;
    return S.touch === 'on' || (S.touch === 'auto' && coarse.matches);
  }
  const dpr = () => window.devicePixelRatio || 1;
  const snap = (v) => Math.round(v * dpr()) / dpr();
  function place(el, x, y, w, h) {
    el.style.left = snap(x) + 'px';
    el.style.top = snap(y) + 'px';
    if (w !== undefined) el.style.width = snap(w) + 'px';
    if (h !== undefined) el.style.height = snap(h) + 'px';
  }
  function fitPicture(w, h) {
    // Integer: whole multiples of 320x240 device pixels where one fits.
    if (S.scaler !== 'integer') return [w, h];
    const k = Math.min(Math.floor(w * dpr() / 320), Math.floor(h * dpr() / 240));
    return k >= 1 ? [320 * k / dpr(), 240 * k / dpr()] : [w, h];
  }
  function layout() {
    const W = window.innerWidth, H = window.innerHeight;
    const frame = $('frame'), below = $('below'), pad = $('pad'), steer = $('steer'), keys = $('keys');
    const touch = touchShown();
    pad.hidden = !touch;
    document.body.classList.toggle('touch', touch);
    let x, y, w, h;
    if (touch && H >= W) {
      [w, h] = fitPicture(W, W * 3 / 4);
      x = (W - w) / 2;
      y = 0;
      below.style.width = '';
      place(below, 0, W * 3 / 4);
      const top = W * 3 / 4 + below.offsetHeight + 8;
      steer.style.gridTemplateColumns = steer.style.gridTemplateRows = 'repeat(3, 64px)';
      place(steer, 12, top + 8);
      place(keys, W - 12 - 152, top + 8);
    } else if (touch) {
      [w, h] = fitPicture(H * 4 / 3, H);
      if (w > W - 200) [w, h] = fitPicture(W - 200, (W - 200) * 3 / 4);
      x = (W - w) / 2;
      y = (H - h) / 2;
      const side = x;
      const cell = Math.max(36, Math.min(64, Math.floor((side - 24) / 3)));
      steer.style.gridTemplateColumns = steer.style.gridTemplateRows = 'repeat(3, ' + cell + 'px)';
      below.style.width = side + 'px';
      place(below, 0, 0);
      place(steer, Math.max(4, (side - 3 * cell - 16) / 2), H - 3 * cell - 16 - 8);
      const col = Math.max(48, Math.min(72, Math.floor((side - 20) / 2)));
      keys.style.gridTemplateColumns = 'repeat(2, ' + col + 'px)';
      place(keys, x + w + Math.max(4, (side - 2 * col - 8) / 2), (H - keys.offsetHeight) / 2);
    } else {
      below.style.width = '';
      const room = below.offsetHeight + 24;
      w = Math.max(320, Math.min(W - 16, (H - room) * 4 / 3));
      [w, h] = fitPicture(w, w * 3 / 4);
      x = (W - w) / 2;
      y = 8;
      place(below, 0, y + h + 4);
    }
    place(frame, x, y, w, h);
    setupView();
  }
  P.layout = layout;

  // ---- Sharp scaling: the picture enlarged by whole numbers (as large as fits, at least once),
  // then smoothed to the frame's size in device pixels, so that every row and column is as
  // tall and wide as the next and only their edges blend. Nearest leaves it to the browser's
  // pixelated scaling. Either way only what changed is drawn again (the picture itself is in
  // P.source).
  const view = $('view');
  // The canvases on show are opaque and drawn straight to the screen where the browser can
  // (no compositor commit for each picture: most of a picture's cost, the title's six a second).
  const shownContext = (c) => c.getContext('2d', { alpha: false, desynchronized: true });
  function setupView() {
    const frame = $('frame'), src = P.source;
    const filtered = S.scaler !== 'nearest';
    frame.classList.toggle('filtered', filtered);
    if (filtered) {
      const r = frame.getBoundingClientRect();
      const kx = Math.max(1, Math.floor(r.width * dpr() / src.width));
      const ky = Math.max(1, Math.floor(r.height * dpr() / src.height));
      if (view.width !== src.width * kx || view.height !== src.height * ky) {
        view.width = src.width * kx;
        view.height = src.height * ky;
      }
    }
    drawView({ x: 0, y: 0, w: src.width, h: src.height });
  }
  function drawView(r) {
    const src = P.source;
    if (r.w <= 0 || r.h <= 0) return;
    if (S.scaler === 'nearest') {
      shownContext($('screen')).drawImage(src, r.x, r.y, r.w, r.h, r.x, r.y, r.w, r.h);
      return;
    }
    const ctx = shownContext(view);
    const kx = view.width / src.width, ky = view.height / src.height;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(src, r.x, r.y, r.w, r.h, r.x * kx, r.y * ky, r.w * kx, r.h * ky);
  }
  P.onPainted = function (resized, rect) {
    if (resized) setupView();
    else drawView(rect);
  };

  // ---- The player away: the tab hidden or the page blurred stops the PC's clock, suspends
  // the sound and parks the program's every wait, so that nothing runs until the player is back.
  let pausedAt = -1, pausedFor = 0;
  const parked = [];
  P.now = () => performance.now() - pausedFor - (pausedAt >= 0 ? performance.now() - pausedAt : 0);
  P.paused = () => pausedAt >= 0;
  function pause() {
    if (pausedAt >= 0 || P.exited) return;
    pausedAt = performance.now();
    if (P.audio) P.audio.suspend();
    P.releaseKeys();
    $('overlay').hidden = false;
  }
  function resume() {
    if (pausedAt < 0) return;
    pausedFor += performance.now() - pausedAt;
    pausedAt = -1;
    $('overlay').hidden = true;
    if (P.audio) P.audio.resume();
    while (parked.length) parked.shift()();
  }
  P.pause = pause;
  P.resume = resume;
  function parkSleeps() {
    const handleSleep = Asyncify.handleSleep;
    Asyncify.handleSleep = function (startAsync) {
      return handleSleep.call(this, (wakeUp) => {
        if (pausedAt >= 0) parked.push(() => startAsync(wakeUp));
        else startAsync(wakeUp);
      });
    };
  }
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) { if (S.pauseAway) pause(); } else {
      if (document.hasFocus() || !S.pauseAway) resume();
      keepAwake();
    }
  });
  window.addEventListener('blur', () => { if (S.pauseAway) pause(); });
  window.addEventListener('focus', () => { if (!document.hidden) resume(); });
  $('overlay').addEventListener('pointerdown', (e) => { e.preventDefault(); resume(); });

  // ---- The screen kept awake while playing, where the browser offers it.
  let lock = null;
  function keepAwake() {
    if (lock || P.exited || document.hidden || !navigator.wakeLock) return;
    navigator.wakeLock.request('screen').then((l) => {
      lock = l;
      l.addEventListener('release', () => { lock = null; });
    }, () => {});
  }
  P.keepAwake = keepAwake;

  // ---- Fullscreen, by the button and by Alt+Enter.
  function toggleFullscreen() {
    const d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement) (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    else {
      const el = d.documentElement;
      const go = el.requestFullscreen || el.webkitRequestFullscreen;
      if (go) Promise.resolve(go.call(el, { navigationUI: 'hide' })).catch(() => {});
    }
  }
  P.toggleFullscreen = toggleFullscreen;

  // ---- Touch controls: each button holds its key while a finger is on it; several at once.
  const TOUCH_CODE = { Control: 'ControlLeft' };
  for (const b of document.querySelectorAll('#pad [data-key]')) {
    const code = TOUCH_CODE[b.dataset.key] || b.dataset.key;
    let pointers = 0;
    const down = (e) => {
      e.preventDefault();
      P.startAudio();
      if (b.setPointerCapture) try { b.setPointerCapture(e.pointerId); } catch (x) { /* gone */ }
      if (pointers++ === 0) { b.classList.add('down'); P.key(code, true); }
    };
    const up = (e) => {
      e.preventDefault();
      if (pointers === 0) return;
      if (--pointers === 0) { b.classList.remove('down'); P.key(code, false); }
    };
    b.addEventListener('pointerdown', down);
    b.addEventListener('pointerup', up);
    b.addEventListener('pointercancel', up);
    b.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  // A name typed with the system keyboard: the field takes the characters, the game gets them.
  const typing = $('typing');
  document.querySelector('[data-action="type"]').addEventListener('click', () => typing.focus());
  typing.addEventListener('input', (e) => {
    if (e.inputType === 'deleteContentBackward') P.press('Backspace');
    else for (const ch of e.data || typing.value) P.typeChar(ch);
    typing.value = '';
  });

  // ---- The gamepad as keys beside the game port: stick and d-pad the arrows, the buttons as
  // the settings map them.
  const padDown = new Map();
  P.padKeys = function (pad) {
    const want = new Set();
    if (pad) {
      const pressed = (i) => pad.buttons[i] && pad.buttons[i].pressed;
      const ax = pad.axes[0] || 0, ay = pad.axes[1] || 0;
      if (ax < -0.5 || pressed(14)) want.add('ArrowLeft');
      if (ax > 0.5 || pressed(15)) want.add('ArrowRight');
      if (ay < -0.5 || pressed(12)) want.add('ArrowUp');
      if (ay > 0.5 || pressed(13)) want.add('ArrowDown');
      for (const i of Object.keys(S.pad)) if (S.pad[i] && pressed(Number(i))) want.add(S.pad[i]);
    }
    for (const code of padDown.keys()) if (!want.has(code)) { padDown.delete(code); P.key(code, false); }
    for (const code of want) if (!padDown.has(code)) { padDown.set(code, true); P.key(code, true); }
  };

  // ---- Key help (on the first visit and behind "?") and the settings.
  const dialogOpen = () => !!document.querySelector('dialog[open]');
  P.dialogOpen = dialogOpen;
  function openDialog(d) {
    if (d.showModal) d.showModal(); else d.setAttribute('open', '');
  }
  const form = $('settingsform');
  function fillForm() {
    form.name.value = S.name;
    form.scaler.value = S.scaler;
    form.volume.value = S.volume;
    $('volumeout').textContent = S.volume;
    form.pauseAway.checked = S.pauseAway;
    form.touch.value = S.touch;
    const fs = $('padmap');
    fs.querySelectorAll('label').forEach((l) => l.remove());
    PAD_NAMES.forEach((n, i) => {
      const l = document.createElement('label');
      l.textContent = n + ' ';
      const sel = document.createElement('select');
      sel.name = 'pad' + i;
      for (const k of PAD_KEYS) sel.add(new Option(k || '(none)', k));
      sel.value = S.pad[i] || '';
      l.appendChild(sel);
      fs.appendChild(l);
    });
  }
  function applySettings() {
    if (P.setVolume) P.setVolume(S.volume);
    layout();
  }
  form.addEventListener('input', () => {
    S.name = form.name.value.replace(/[^\x21-\x7e]/g, '').slice(0, 20);
    S.scaler = form.scaler.value;
    S.volume = Number(form.volume.value);
    $('volumeout').textContent = S.volume;
    S.pauseAway = form.pauseAway.checked;
    S.touch = form.touch.value;
    const pad = {};
    PAD_NAMES.forEach((n, i) => { if (form['pad' + i].value) pad[i] = form['pad' + i].value; });
    S.pad = pad;
    saveSettings();
    applySettings();
  });
  $('resetsettings').addEventListener('click', (e) => {
    e.preventDefault();
    Object.assign(S, DEFAULTS, { helpSeen: true });
    saveSettings();
    fillForm();
    applySettings();
  });
  for (const d of document.querySelectorAll('dialog'))
    d.addEventListener('close', () => { $('screen').focus(); });
  const actions = {
    help: () => openDialog($('help')),
    settings: () => { fillForm(); openDialog($('settings')); },
    fullscreen: toggleFullscreen,
  };
  P.actions = actions;
  document.addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('[data-action]');
    if (b && actions[b.dataset.action]) actions[b.dataset.action](e);
  });

  // ---- Recordings. Every session is recorded as it goes (the program's --record); "Save
  // recording" downloads it so far. A recording opened (the file picker, a drop on the page, or
  // ?replay=URL) is replayed, checked as it plays, with pause and fast-forward beside the picture;
  // one from a file starts the page again with it kept for the session.
  const RECORDING = '/recording/session.pdr', REPLAY = '/replay.pdr', KEPT = 'pendulix.replay';
  const MAX_KEPT = 4 << 20;  // what a session's storage takes at least
  const replayUrl = params.get('replay');
  const replaying = replayUrl !== null;
  let replayPaused = false, replayFast = false, lastError = '';
  P.replaying = replaying;
  // What the host reads at each step of a replay: 0 stands still, 1 is real time.
  P.replaySpeed = () => (replayPaused ? 0 : replayFast ? 4 : 1);
  Module.arguments = replaying ? ['--replay', REPLAY] : ['--record', RECORDING];
  const printErr = Module.printErr;
  Module.printErr = (t) => { lastError = t; printErr(t); };
  function recordingNow() {
    let text;
    try { text = FS.readFile(RECORDING, { encoding: 'utf8' }); } catch (e) { return null; }
    // Written up to its last check; a session still going gets a quit after it, so that the
    // saved copy replays to its end.
    text = text.slice(0, text.lastIndexOf('\n') + 1);
    if (!/\bquit\b[^\n]*\n$/.test(text)) {
      const ticks = text.match(/^at (\d+) /gm);
      const last = ticks ? Number(ticks[ticks.length - 1].slice(3)) : 0;
      text += 'at ' + (last + 1) + ' quit  # saved from the page while playing\n';
    }
    return text;
  }
  P.recordingNow = recordingNow;
  actions['save-recording'] = () => {
    const text = recordingNow();
    if (!text) return;
    const a = document.createElement('a');
    const d = new Date(), two = (n) => String(n).padStart(2, '0');
    a.download = 'pendulix-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
      two(d.getMinutes()) + two(d.getSeconds()) + '.pdr';
    a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  };
  function say(text) {
    $('hint').style.visibility = 'visible';
    $('hint').textContent = text;
  }
  function openRecording(file) {
    if (!file) return;
    if (file.size > MAX_KEPT) {
      say('That recording is too large to open from a file here; put it on the site and open ?replay=ITS-NAME.');
      return;
    }
    file.text().then((text) => {
      try { sessionStorage.setItem(KEPT, text); } catch (e) {
        say('The browser would not keep the recording for the replay (' + e.message + ').');
        return;
      }
      location.href = location.pathname + '?replay=' + encodeURIComponent('session:');
    });
  }
  actions['open-recording'] = () => $('recordingfile').click();
  $('recordingfile').addEventListener('change', (e) => openRecording(e.target.files[0]));
  window.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
  window.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if (e.dataTransfer && e.dataTransfer.files.length) openRecording(e.dataTransfer.files[0]);
  });
  function replayState(text) { $('replaystate').textContent = text; }
  function setReplay(paused, fast) {
    if (P.replayStatus !== undefined) return;
    replayPaused = paused;
    replayFast = fast;
    document.querySelector('[data-action="replay-pause"]').textContent = paused ? 'Go on' : 'Pause';
    document.querySelector('[data-action="replay-fast"]').classList.toggle('down', fast);
    replayState(paused ? 'paused' : fast ? 'four times as fast' : 'replaying');
  }
  actions['replay-pause'] = () => setReplay(!replayPaused, replayFast);
  actions['replay-fast'] = () => setReplay(replayPaused, !replayFast);
  // As in the window: Space pauses, the right arrow runs it faster while held.
  P.replayKey = function (code, down, repeat) {
    if (code === 'Space') { if (down && !repeat) setReplay(!replayPaused, replayFast); return true; }
    if (code === 'ArrowRight') { if (!repeat) setReplay(replayPaused, down); return true; }
    return false;
  };
  if (replaying) {
    $('replaybar').hidden = false;
    document.querySelector('[data-action="save-recording"]').hidden = true;
    replayState('replaying');
    Module.preRun = (Module.preRun || []).concat([() => {
      addRunDependency('pendulix-replay');
      const got = replayUrl === 'session:' ? Promise.resolve(sessionStorage.getItem(KEPT) || '')
        : fetch(new URL(replayUrl, location.href)).then((r) => {
          if (!r.ok) throw new Error('HTTP ' + r.status);
          return r.text();
        });
      got.then((text) => {
        FS.writeFile(REPLAY, text);
        removeRunDependency('pendulix-replay');
      }, (e) => {
        replayState('cannot fetch the recording "' + replayUrl + '": ' + (e.message || e));
        FS.writeFile(REPLAY, '');
        removeRunDependency('pendulix-replay');
      });
    }]);
  } else {
    Module.preRun = (Module.preRun || []).concat([() => {
      FS.mkdir('/recording');
      document.querySelector('[data-action="save-recording"]').hidden = false;
    }]);
  }
  // How a replay ended: its checks all held (status 0), or what differed.
  P.replayEnded = function (status) {
    P.replayStatus = status;
    if (!replaying) return;
    $('replaybar').querySelectorAll('button').forEach((b) => { b.disabled = true; });
    replayState(status === 0 ? 'the replay is over; every check held' : 'the replay stopped (status ' + status + '): ' + lastError);
  };

  // ---- The online hall. A page under /play/ of a pendulix server (its board's API answers on
  // the same origin) can send the recording so far; the server replays it and lists its last
  // finished game, or says why not. A game that made no entry is listed under the name typed
  // beside the button, asked for only when the server needs it.
  if (!replaying && location.pathname.startsWith('/play/')) {
    fetch('/api/v1/games?limit=1')
      .then((r) => (r.ok && /json/.test(r.headers.get('Content-Type') || '') ? r.json() : null))
      .then((j) => { if (j && Array.isArray(j.games)) $('online').hidden = false; }, () => {});
  }
  const NEEDS_NAME = 'the game made no entry';
  function sendGame(text, name) {
    return fetch('/api/v1/games' + (name ? '?name=' + encodeURIComponent(name) : ''),
      { method: 'POST', body: text, headers: { 'Content-Type': 'text/plain' } })
      .then((r) => r.json().catch(() => ({})).then((j) => ({ status: r.status, j, wait: r.headers.get('Retry-After') })));
  }
  $('online').addEventListener('submit', (e) => {
    e.preventDefault();
    const verdict = $('onlineverdict'), text = recordingNow();
    const name = $('onlinename').value.trim();
    if (!text) { verdict.textContent = 'Nothing is recorded yet.'; return; }
    verdict.textContent = 'Sending; the server replays the game\u2026';
    $('sendgame').disabled = true;
    sendGame(text, '').then((a) => (a.status === 422 && String(a.j.error).startsWith(NEEDS_NAME) && name ? sendGame(text, name) : a))
      .then(({ status, j, wait }) => {
        if (status === 201) {
          verdict.textContent = 'Listed: rank ' + j.rank + ', score ' + j.score + ', wave ' + j.wave + ', ' + j.name + '. ';
          const a = document.createElement('a');
          a.href = '/';
          a.textContent = 'See the board';
          verdict.appendChild(a);
          $('screen').focus();
        } else if (status === 422 && String(j.error).startsWith(NEEDS_NAME)) {
          verdict.textContent = 'This game made no entry in the hall of fame: type the name to list it under, then send again.';
          $('onlinename').focus();
        } else if (status === 422) verdict.textContent = 'Refused: ' + j.error + '.';
        else if (wait) verdict.textContent = 'The board is busy; try again in ' + wait + ' s.';
        else verdict.textContent = 'The server answered ' + status + (j.error ? ': ' + j.error : '') + '.';
      }, (err) => { verdict.textContent = 'Could not reach the server: ' + err.message; })
      .finally(() => { $('sendgame').disabled = false; });
  });

  // ---- Start.
  Module.preRun = (Module.preRun || []).concat([() => {
    if (S.name) ENV.USER = S.name;  // the login name the hall of fame keeps beside each score
    addOnPreMain(() => { P.startMs = performance.now(); });
    parkSleeps();
    $('loading').hidden = true;
    if (S.pauseAway && document.hidden) pause();
  }]);
  window.addEventListener('resize', layout);
  if (coarse.addEventListener) coarse.addEventListener('change', layout);
  document.body.classList.add('playing');
  layout();
  if (P.setVolume) P.setVolume(S.volume);
  if (!S.helpSeen && !params.get('replay')) {
    S.helpSeen = true;
    saveSettings();
    openDialog($('help'));
  }
})();
