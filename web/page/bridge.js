// The program's devices as the page gives them (PageBridge.hpp): each call only hands bytes,
// a tone or the time to the page object the page's script passed in (Module.qvPage).
mergeInto(LibraryManager.library, {
  qv_page_write: function (bytes, size) {
    Module.qvPage.write(HEAPU8.slice(bytes, bytes + size));
  },
  qv_page_read: function (into, room) {
    var taken = Module.qvPage.take(room);
    HEAPU8.set(taken, into);
    return taken.length;
  },
  qv_page_tone: function (hertz, seconds) {
    Module.qvPage.tone(hertz, seconds);
  },
  qv_page_now: function () {
    return performance.now();
  },
});
