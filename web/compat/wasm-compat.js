// This emscripten's dup opens the file's path again with its original flags, so the dup of a
// file created with O_CREAT|O_EXCL fails (EEXIST) and the dup of a file opened with O_TRUNC
// empties it. Here it opens the path again without them: in memory and under node's real
// file system alike, that is the same file, which is all a dup is asked for here (locks are
// not kept by either). The flags are written as numbers (O_CREAT 64, O_EXCL 128, O_TRUNC
// 512, as this C library has them): later emscriptens no longer give a JS library their
// names.
mergeInto(LibraryManager.library, {
  __syscall_dup: function (fd) {
    try {
      var old = SYSCALLS.getStreamFromFD(fd);
      return FS.open(old.path, old.flags & ~(64 | 128 | 512), 0).fd;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  },
});
