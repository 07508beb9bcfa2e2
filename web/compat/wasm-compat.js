// This emscripten's dup opens the file's path again with its original flags, so the dup of a
// file created with O_CREAT|O_EXCL fails (EEXIST) and the dup of a file opened with O_TRUNC
// empties it. Here it opens the path again without them: in memory and under node's real
// file system alike, that is the same file, which is all a dup is asked for here (locks are
// not kept by either).
mergeInto(LibraryManager.library, {
  __syscall_dup: function (fd) {
    try {
      var old = SYSCALLS.getStreamFromFD(fd);
      return FS.open(old.path, old.flags & ~({{{ cDefine('O_CREAT') }}} | {{{ cDefine('O_EXCL') }}} | {{{ cDefine('O_TRUNC') }}}), 0).fd;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },
  // The coarse clocks (which the console's frame pacing reads) as their precise forms: this
  // library knows only CLOCK_REALTIME and CLOCK_MONOTONIC and fails the others.
  clock_gettime__sig: 'iii',
  clock_gettime__deps: ['emscripten_get_now', '$setErrNo'],
  clock_gettime: function (clk_id, tp) {
    var now;
    if (clk_id === {{{ cDefine('CLOCK_REALTIME') }}} || clk_id === 5 /* CLOCK_REALTIME_COARSE */) {
      now = Date.now();
    } else if (clk_id === {{{ cDefine('CLOCK_MONOTONIC') }}} || clk_id === {{{ cDefine('CLOCK_MONOTONIC_RAW') }}} ||
               clk_id === 6 /* CLOCK_MONOTONIC_COARSE */) {
      now = _emscripten_get_now();
    } else {
      setErrNo({{{ cDefine('EINVAL') }}});
      return -1;
    }
    {{{ makeSetValue('tp', C_STRUCTS.timespec.tv_sec, '(now/1000)|0', 'i32') }}};
    {{{ makeSetValue('tp', C_STRUCTS.timespec.tv_nsec, '((now % 1000)*1000*1000)|0', 'i32') }}};
    return 0;
  },
});
