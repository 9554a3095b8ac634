// The page around the game: the choices before starting (query string ?buttons=2&noems&debug
// &seed=N&script=...&args=...&start), the pictures dropped or picked, the canvas scaled by whole factors,
// the console for the text screens, pointer and keys into the program's input queue, the
// speaker, full screen and the log download.
(function() {
  'use strict';
  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('screen'), consoleEl = $('console'), stage = $('stage');
  var query = new URLSearchParams(location.search);
  var pictures = [];  // {name, data}
  var started = false, ended = false;

  var kv = Module.kv = {
    events: [],
    // A desynchronized canvas hands its pictures to the display itself, without a round of
    // the page's own compositing for each: a third of the browser's work during play.
    context: canvas.getContext('2d', {alpha: false, desynchronized: true}),
    frames: 0,
    firstFrameMs: null,  // page time of the first picture
    graphics: false,
    exitCode: null,
    yields: {timers: 0, ms: 0, messages: 0},  // how the program handed control back
  };
  kv.context.fillStyle = '#000';
  kv.context.fillRect(0, 0, 640, 480);

  function status(text) { $('status').textContent = text; }

  // ---- The console: what the program writes in text mode --------------------------------
  var lines = [''], row = 0, col = 0, escape = null, pending = false;
  function consoleShow() {
    pending = false;
    consoleEl.textContent = lines.join('\n');
    consoleEl.scrollTop = consoleEl.scrollHeight;
  }
  function consolePut(c) {
    if (escape !== null) {
      // ESC [ ... letter: clearing the screen and moving home are all the program sends.
      escape += String.fromCharCode(c);
      if (escape.length > 1 && /[A-Za-z]/.test(escape[escape.length - 1])) {
        if (escape === '[2J') { lines = ['']; row = 0; col = 0; }
        if (escape === '[H') { row = Math.max(0, lines.length - 1); col = 0; }
        escape = null;
      } else if (escape.length > 16) {
        escape = null;
      }
      return;
    }
    if (c === 27) { escape = ''; return; }
    if (c === 10) {
      row++; col = 0;
      if (row >= lines.length) lines.push('');
    } else if (c === 13) {
      col = 0;
    } else if (c === 8) {
      col = Math.max(0, col - 1);
    } else if (c >= 32) {
      var line = lines[row];
      while (line.length < col) line += ' ';
      lines[row] = line.slice(0, col) + String.fromCharCode(c) + line.slice(col + 1);
      col++;
    }
    if (!pending) { pending = true; requestAnimationFrame(consoleShow); }
  }
  kv.consoleText = function() { return lines.join('\n'); };

  // ---- Layout: whole factors of 640 x 480 in device pixels ------------------------------
  function layout() {
    var full = document.fullscreenElement === stage;
    var top = full ? 0 : $('bar').offsetHeight;
    stage.style.top = top + 'px';
    var dpr = window.devicePixelRatio || 1;
    var w = stage.clientWidth * dpr, h = stage.clientHeight * dpr;
    var f = Math.floor(Math.min(w / 640, h / 480));
    var cw, ch;
    if (f >= 1) {
      cw = 640 * f / dpr; ch = 480 * f / dpr;
    } else {  // smaller than the picture: keep its shape
      var s = Math.min(w / 640, h / 480) / dpr;
      cw = 640 * s; ch = 480 * s;
    }
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function() {});
  }
  $('full').addEventListener('click', function(e) { toggleFullscreen(); e.target.blur(); });

  kv.setMode = function(graphics) {
    kv.graphics = graphics;
    document.body.classList.toggle('graphics', graphics);
    if (!graphics) stage.style.background = '#000';
    layout();
  };
  kv.setBorder = function(colour) {
    kv.border = colour;
    if (kv.graphics) stage.style.background = colour;
  };

  // ---- The speaker ---------------------------------------------------------------------
  // The audio context runs only while the speaker sounds (as the window pauses its audio
  // device): a running context keeps the browser's audio threads busy even when silent.
  var audio = null, oscillator = null, gain = null, hzNow = 0, sounding = false;
  function startAudio() {
    if (audio) {
      // A context made before the player's first click may have been held back until now.
      if (sounding) audio.resume().catch(function() {});
      return;
    }
    if (!window.AudioContext) return;
    try {
      audio = new AudioContext();
      oscillator = audio.createOscillator();
      oscillator.type = 'square';
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      sounding = true;  // so that silence suspends the new context
      kv.tone(hzNow);
    } catch (e) {
      audio = null;
    }
  }
  kv.tone = function(hz) {
    hzNow = hz;
    if (!audio) return;
    var t = audio.currentTime;
    // Beyond what the ear (and the sample rate) can carry is silence, as on the window.
    if (hz > 0 && hz < audio.sampleRate / 2) {
      oscillator.frequency.setValueAtTime(hz, t);
      gain.gain.setValueAtTime(0.12, t);
      if (!sounding) {
        sounding = true;
        audio.resume().catch(function() {});
      }
    } else {
      gain.gain.setValueAtTime(0, t);
      if (sounding) {
        sounding = false;
        audio.suspend().catch(function() {});
      }
    }
  };
  kv.audioState = function() { return audio ? audio.state : 'none'; };
  document.addEventListener('pointerdown', startAudio, true);
  document.addEventListener('keydown', startAudio, true);

  // ---- Pointer and keys ------------------------------------------------------------------
  function framePoint(e) {
    var r = canvas.getBoundingClientRect();
    return {
      x: Math.max(0, Math.min(639, Math.floor((e.clientX - r.left) * 640 / r.width))),
      y: Math.max(0, Math.min(479, Math.floor((e.clientY - r.top) * 480 / r.height))),
    };
  }
  var pressed = 0;  // buttons held down that went into the game, bit per page button
  function playing() { return started && !ended && kv.graphics; }
  canvas.addEventListener('mousedown', function(e) {
    if (!playing() || e.button > 2) return;
    e.preventDefault();  // no auto-scroll on the middle button, no text selection
    var p = framePoint(e);
    pressed |= 1 << e.button;
    kv.events.push({kind: 2, down: true, button: e.button, x: p.x, y: p.y});
  });
  window.addEventListener('mouseup', function(e) {
    // Released anywhere: a button pressed over the game is let go even off the canvas.
    if (!(pressed & (1 << e.button))) return;
    pressed &= ~(1 << e.button);
    var p = framePoint(e);
    kv.events.push({kind: 2, down: false, button: e.button, x: p.x, y: p.y});
  });
  window.addEventListener('mousemove', function(e) {
    if (!playing() || (e.target !== canvas && !pressed)) return;
    var p = framePoint(e);
    kv.events.push({kind: 1, x: p.x, y: p.y});
  });
  canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });

  var keyNames = {
    Escape: 'ESC', Enter: 'ENTER', Backspace: 'BACKSPACE', Tab: 'TAB', ' ': 'SPACE',
    PageUp: 'PGUP', PageDown: 'PGDN', Home: 'HOME', End: 'END',
    ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT',
  };
  for (var i = 1; i <= 10; i++) keyNames['F' + i] = 'F' + i;
  document.addEventListener('keydown', function(e) {
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (!started || ended || e.ctrlKey || e.altKey || e.metaKey) return;
    var name = keyNames[e.key] || (e.key.length === 1 ? e.key : null);
    if (!name) return;
    e.preventDefault();  // F1 help, Space scrolling, Page Up/Down: the game's, not the page's
    kv.events.push({kind: 3, name: name});
  });

  // ---- Pictures for the data folder ------------------------------------------------------
  var pictureTypes = /\.(bkg|ast|ltr|rtl)$/i;
  function addPictures(files) {
    var skipped = [];
    Array.prototype.forEach.call(files, function(file) {
      if (!pictureTypes.test(file.name)) { skipped.push(file.name); return; }
      file.arrayBuffer().then(function(buffer) {
        pictures = pictures.filter(function(p) {
          return p.name.toUpperCase() !== file.name.toUpperCase();
        });
        pictures.push({name: file.name, data: new Uint8Array(buffer)});
        $('pictures').textContent = pictures.map(function(p) { return p.name; }).join(', ');
      });
    });
    if (skipped.length) {
      status('Not a picture file (*.BKG, *.AST, *.LTR, *.RTL): ' + skipped.join(', '));
    }
  }
  kv.addPictures = addPictures;
  $('files').addEventListener('change', function(e) { addPictures(e.target.files); });
  document.addEventListener('dragover', function(e) {
    e.preventDefault();
    if (!started) document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function() {
    document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', function(e) {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (started) { status('Pictures join the game before it starts.'); return; }
    addPictures(e.dataTransfer.files);
  });

  // ---- The choices and the start ---------------------------------------------------------
  if (query.get('buttons') === '2') document.querySelector('input[value="2"]').checked = true;
  if (query.has('noems')) $('ems').checked = false;
  if (query.has('debug')) $('debug').checked = true;

  function gameArguments() {
    var args = [];
    var seed = query.get('seed');
    if (seed !== null && seed !== '') args.push('--seed', seed);
    if (query.has('script')) {
      // The script's input on the virtual clock, as `--headless --script` runs it natively:
      // its dumps land in the in-memory file system.
      FS.writeFile('/SCRIPT.KVS', query.get('script'));
      args.push('--headless', '--script', '/SCRIPT.KVS');
    }
    if (query.has('args')) {
      args = args.concat(query.get('args').split(/\s+/).filter(function(a) { return a; }));
    }
    if (document.querySelector('input[name="buttons"]:checked').value === '2') {
      args.push('/BUTTONS=2');
    }
    if (!$('ems').checked) args.push('/NOEMS');
    if ($('debug').checked) args.push('/DEBUG');
    if (pictures.length) {
      FS.mkdir('/PICS');
      pictures.forEach(function(p) { FS.writeFile('/PICS/' + p.name, p.data); });
      args.push('/DATA=/PICS');
    }
    return args;
  }

  function start() {
    if (started) return;
    started = true;
    startAudio();
    $('setup').hidden = true;
    var args = gameArguments();
    status('');
    if ($('debug').checked || args.indexOf('/DEBUG') >= 0) $('log').hidden = false;
    kv.args = args;
    Module.callMain(args);
  }
  $('start').addEventListener('click', function(e) { e.target.blur(); start(); });

  $('log').addEventListener('click', function(e) {
    var data;
    try {
      data = FS.readFile('/KESDEMO.BUG');
    } catch (err) {
      e.preventDefault();
      status('No log yet.');
      return;
    }
    if (kv.logUrl) URL.revokeObjectURL(kv.logUrl);
    kv.logUrl = URL.createObjectURL(new Blob([data], {type: 'text/plain'}));
    e.currentTarget.href = kv.logUrl;
  });

  // ---- The module ------------------------------------------------------------------------
  var trailer = fetch('kestrovar.dat').then(function(r) {
    if (!r.ok) throw new Error('kestrovar.dat: ' + r.status);
    return r.arrayBuffer();
  });
  Module.preRun = [function() {
    // The text screen: every byte as the program writes it (it flushes after each write, so
    // letters typed one by one show one by one).
    TTY.default_tty_ops.put_char = function(tty, c) { if (c !== null) consolePut(c); };
    TTY.default_tty_ops.flush = function() {};
    var errLine = [];
    TTY.default_tty1_ops.put_char = function(tty, c) {
      if (c === null) return;
      consolePut(c);
      if (c === 10) { console.error(UTF8ArrayToString(errLine, 0)); errLine = []; }
      else errLine.push(c);
    };
    TTY.default_tty1_ops.flush = function() {};
    addRunDependency('kestrovar.dat');
    trailer.then(function(buffer) {
      // The file that stands for the executable carries the data trailer at its end.
      FS.writeFile('/KESTROVAR.EXE', new Uint8Array(buffer));
      removeRunDependency('kestrovar.dat');
    }, function(err) {
      status('Cannot load the game data: ' + err.message);
    });
  }];
  Module.onRuntimeInitialized = function() {
    $('start').disabled = false;
    status(query.has('start') ? '' : 'Ready: choose and press Start.');
    kv.ready = true;
    if (query.has('start')) start();
  };
  Module.onExit = function(code) {
    ended = true;
    kv.exitCode = code;
    kv.tone(0);
    consoleShow();
    kv.setMode(false);
    status('The game has ended' + (code ? ' (exit code ' + code + ')' : '') +
           '. Reload the page to play again.');
  };
  layout();
})();
