// The page's side of the web host (web_host.cpp): the functions the program imports. The
// page itself (page.js) keeps the input queue, the canvas and the speaker in Module.kv.
mergeInto(LibraryManager.library, {
  // One channel for every zero-delay yield: a message comes back far sooner than a timer,
  // which browsers clamp to several milliseconds once timers chain.
  $kvChannel: null,
  kv_web_yield__deps: ['$kvChannel'],
  kv_web_yield: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      // The program may end while it runs on from here: its exit is no error of the page.
      var resume = function() {
        try {
          wakeUp();
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;
        }
      };
      var stats = Module.kv.yields;
      if (ms > 0) {
        stats.timers++;
        stats.ms += ms;
        setTimeout(resume, ms);
        return;
      }
      if (!kvChannel) {
        kvChannel = new MessageChannel();
        kvChannel.waiting = [];
        kvChannel.port1.onmessage = function() {
          var w = kvChannel.waiting.shift();
          if (w) w();
        };
      }
      stats.messages++;
      kvChannel.waiting.push(resume);
      kvChannel.port2.postMessage(0);
    });
  },

  // Moves: (-, x, y); buttons: (down, button 0 left 1 middle 2 right, x, y); keys: the name.
  kv_web_next_event: function(ev, name, nameSize) {
    var e = Module.kv.events.shift();
    if (!e) return 0;
    var i = ev >> 2;
    HEAP32[i] = e.down ? 1 : 0;
    if (e.kind === 1) {
      HEAP32[i + 1] = e.x;
      HEAP32[i + 2] = e.y;
    } else if (e.kind === 2) {
      HEAP32[i + 1] = e.button;
      HEAP32[i + 2] = e.x;
      HEAP32[i + 3] = e.y;
    } else {
      stringToUTF8(e.name, name, nameSize);
    }
    return e.kind;
  },

  kv_web_present: function(rgba, rects, count) {
    var kv = Module.kv;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 480 * 4);
    var image = new ImageData(pixels, 640, 480);
    for (var i = 0; i < count; i++) {
      var r = (rects >> 2) + 4 * i;
      kv.context.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
    if (!kv.frames++) kv.firstFrameMs = performance.now();
  },

  kv_web_mode: function(graphics) {
    Module.kv.setMode(graphics !== 0);
  },

  kv_web_border: function(rgb) {
    Module.kv.setBorder('#' + (0x1000000 + rgb).toString(16).slice(1));
  },

  kv_web_tone: function(hz) {
    Module.kv.tone(hz);
  },

  kv_web_local_time: function(fields) {
    var now = Date.now();
    var d = new Date(now);
    var f = fields >> 2;
    HEAP32[f] = d.getFullYear();
    HEAP32[f + 1] = d.getMonth() + 1;
    HEAP32[f + 2] = d.getDate();
    HEAP32[f + 3] = d.getDay();
    HEAP32[f + 4] = d.getHours();
    HEAP32[f + 5] = d.getMinutes();
    HEAP32[f + 6] = d.getSeconds();
    HEAP32[f + 7] = (now % 1000) * 1000;
  },
});
