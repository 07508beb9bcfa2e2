#include "platform/files/SafeFile.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "platform/files/DiskDrives.hpp"
#include "platform/signals/ExitCleanup.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "support/checks/FailureOf.hpp"
#include "support/fakes/FakeDrives.hpp"
#include "support/files/FileKinds.hpp"

namespace qv {
namespace {

using test::describe;
using test::kEarlier;
using test::modeOf;
using test::Kind;
using test::snapshot;

// "message|reason" of the failure the action threw, "" when it threw none.
std::string failureOf(const std::function<void()>& action) {
    return test::failureOf(action, [](const RuntimeFailure& failure) {
        const auto* file = dynamic_cast<const FileFailure*>(&failure);
        return std::string(failure.what()) + "|" + (file ? file->reason : "(no reason given)");
    });
}

std::string expectedFailure(const char* message, const char* reason) { return std::string(message) + "|" + reason; }

void writeWhole(const std::string& path, const std::string& bytes, bool secret = false) {
    auto file = createSafeFile(path, secret);
    file->write(bytes);
    file->commit();
}

// Runs the action in a child process and returns what it printed; a child that has not
// answered after the deadline is killed, so a read that would block for ever fails the test
// instead of hanging it.
std::string answerWithin(double seconds, const std::function<std::string()>& action) {
    int fds[2];
    if (::pipe(fds) != 0) return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string answer = action();
        [[maybe_unused]] const ssize_t n = ::write(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            answer = "(no answer within the deadline)";
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) ended = true;
        else answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return answer;
}

// The program's writer (the drives resolve "C:DEST" and hand it to the safe writer) with
// every kind of destination: what it accepts is replaced as told, and what it refuses it
// refuses before anything is written, leaving every entry as it was.
TEST(SafeFileKinds, DestinationOfEachKind) {
    const mode_t newMode = 0666 & ~test::currentUmask();
    for (const auto& c : test::kDestinationKinds) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        DiskDrives drives(host.root(), host.root());
        test::makeKind(host.root(), "DEST", c.kind);
        const test::Snapshot before = snapshot(host.root());
        const std::string failure = failureOf([&] {
            auto file = drives.createFile("C:DEST", false);
            file->write("new contents");
            file->commit();
        });
        if (c.taken) {
            EXPECT_EQ("", failure);
            EXPECT_EQ(describe(test::afterWriting(before, "DEST", "new contents", newMode)), describe(snapshot(host.root())));
        } else {
            EXPECT_EQ(expectedFailure(c.message, c.reason), failure);
            EXPECT_EQ(describe(before), describe(snapshot(host.root())));
        }
    }
}

// The program's reader with every kind of source, each in a child with a deadline: a FIFO
// without a writer or the zero device must be refused at once, not read or waited on.
TEST(SafeFileKinds, SourceOfEachKind) {
    for (const auto& c : test::kSourceKinds) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        DiskDrives drives(host.root(), host.root());
        test::makeKind(host.root(), "SRC", c.kind);
        const test::Snapshot before = snapshot(host.root());
        const std::string answer = answerWithin(5, [&] {
            std::string bytes;
            const std::string failure = failureOf([&] { bytes = drives.readFile("C:SRC", 10001); });
            return failure.empty() ? "read: " + bytes : failure;
        });
        // A name that finds nothing fails in the drives' name resolution, before the reader.
        const std::string expected = c.taken                  ? std::string("read: ") + kEarlier
                                     : c.kind == Kind::Missing ? expectedFailure(c.message, "(no reason given)")
                                                               : expectedFailure(c.message, c.reason);
        EXPECT_EQ(expected, answer);
        EXPECT_EQ(describe(before), describe(snapshot(host.root())));
    }
}

TEST(SafeFileReading, StopsAtTheBytesAskedFor) {
    FakeDrives host;
    host.putFile("big.bin", std::string(200000, 'b'));
    host.putFile("small.txt", "small");
    EXPECT_EQ(std::string(10001, 'b'), readRegularFile(host.hostPath("big.bin"), 10001));
    EXPECT_EQ("small", readRegularFile(host.hostPath("small.txt"), 10001));  // shorter files come whole
    EXPECT_EQ("", readRegularFile(host.hostPath("big.bin"), 0));
    EXPECT_EQ(200000u, readRegularFile(host.hostPath("big.bin"), std::size_t(-1)).size());
}

TEST(SafeFileReading, AnOpenDescriptorOfAnyKind) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ASSERT_EQ(11, ::write(fds[1], "from a pipe", 11));
    ::close(fds[1]);
    EXPECT_EQ("from a", readDescriptor(fds[0], 6));
    EXPECT_EQ(" pipe", readDescriptor(fds[0], 100));
    ::close(fds[0]);
}

TEST(SafeFileWriting, UncommittedFileLeavesTheEarlierOneAndNoTrace) {
    FakeDrives host;
    host.putFile("notes.txt", "notes");
    {
        auto file = createSafeFile(host.hostPath("notes.txt"), false);
        file->write(std::string(100000, 'n'));  // more than one buffer's worth reaches the disk
        EXPECT_EQ("notes", host.fileBytes("notes.txt"));
        EXPECT_EQ(2u, host.hostNames().size());  // the temporary file beside it
    }
    EXPECT_EQ("notes", host.fileBytes("notes.txt"));
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, host.hostNames());
}

TEST(SafeFileWriting, CommitReplacesTheDestination) {
    FakeDrives host;
    host.putFile("notes.txt", "notes");
    std::string expected;
    auto file = createSafeFile(host.hostPath("notes.txt"), false);
    for (int i = 0; i < 3000; ++i) {
        const std::string piece = "line " + std::to_string(i) + "\r\n";
        file->write(piece);
        expected += piece;
    }
    file->commit();
    EXPECT_EQ(expected, host.fileBytes("notes.txt"));
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, host.hostNames());
    EXPECT_EQ("Bad file number|the file is already closed", failureOf([&] { file->write("x"); }));
    file.reset();
    EXPECT_EQ(expected, host.fileBytes("notes.txt"));

    writeWhole(host.hostPath("empty.txt"), "");
    EXPECT_EQ("", host.fileBytes("empty.txt"));
}

TEST(SafeFileWriting, TemporaryFileIsRegisteredForAnAbnormalExit) {
    FakeDrives host;
    auto file = createSafeFile(host.hostPath("out.txt"), false);
    ASSERT_EQ(1u, host.hostNames().size());
    removeTemporaryFiles();  // what the exit paths run
    EXPECT_TRUE(host.hostNames().empty());
}

// With SIGXFSZ ignored, a write past the file size limit fails as a full disk does instead
// of killing the process; the earlier file stays and no temporary file is left.
TEST(SafeFileWriting, WritePastTheFileSizeLimitIsADiskFull) {
    FakeDrives host;
    host.putFile("notes.txt", "notes");
    struct sigaction previous {};
    ::sigaction(SIGXFSZ, nullptr, &previous);
    ignoreFileSizeSignal();
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    std::string writeFailure, commitFailure;
    {
        auto file = createSafeFile(host.hostPath("notes.txt"), false);
        writeFailure = failureOf([&] { file->write(std::string(200000, 'x')); });
        commitFailure = failureOf([&] { file->commit(); });
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ("Disk full|write failed: File too large", writeFailure);
    EXPECT_EQ(writeFailure, commitFailure);
    EXPECT_EQ("notes", host.fileBytes("notes.txt"));
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, host.hostNames());
}

int failingFsync(int) {
    errno = EIO;
    return -1;
}
int failingRename(int, const char*, int, const char*) {
    errno = EIO;
    return -1;
}

// The steps of a commit that can fail after the file was written: each must make the commit
// fail, leave the earlier file (or whatever now stands at its place) as it is, and take the
// temporary file away.
TEST(SafeFileWriting, CommitThatFailsKeepsTheEarlierFile) {
    struct Case {
        const char* name;
        Kind destination;
        int (*fsync)(int);
        int (*renameat)(int, const char*, int, const char*);
        Kind appears;  // made at the destination's place after the file was created
        const char* failure;
    };
    const Case cases[] = {
        {"the flush to the disk fails", Kind::Regular, failingFsync, ::renameat, Kind::Missing,
         "Device I/O error|write failed: Input/output error"},
        {"the rename fails", Kind::Regular, ::fsync, failingRename, Kind::Missing,
         "Device I/O error|cannot put the written file in its place: Input/output error"},
        {"a directory is made at the destination", Kind::Missing, ::fsync, ::renameat, Kind::Directory,
         "Permission denied|a directory now stands there, not a regular file"},
        {"a FIFO is made at the destination", Kind::Missing, ::fsync, ::renameat, Kind::Fifo,
         "Permission denied|a FIFO now stands there, not a regular file"},
        {"a link to a file is made at the destination", Kind::Missing, ::fsync, ::renameat, Kind::LinkToFile,
         "Permission denied|a symbolic link now stands there, not a regular file"},
        {"a dangling link is made at the destination", Kind::Missing, ::fsync, ::renameat, Kind::DanglingLink,
         "Permission denied|a symbolic link now stands there, not a regular file"},
    };
    const FileSystemCalls real = fileSystemCalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        test::makeKind(host.root(), "DEST", c.destination);
        auto file = createSafeFile(host.hostPath("DEST"), false);
        file->write("new contents");
        test::makeKind(host.root(), "DEST", c.appears);
        test::Snapshot expected = snapshot(host.root());
        std::erase_if(expected, [](const auto& entry) { return entry.first.rfind(".DEST.qv-", 0) == 0; });
        fileSystemCalls.fsync = c.fsync;
        fileSystemCalls.renameat = c.renameat;
        const std::string failure = failureOf([&] { file->commit(); });
        fileSystemCalls = real;
        EXPECT_EQ(c.failure, failure);
        EXPECT_EQ(describe(expected), describe(snapshot(host.root())));
        EXPECT_EQ(c.failure, failureOf([&] { file->write("more"); }));  // a failed file stays failed
    }
}

// A writer that may not replace: whatever stands at the name, when the file is created or
// comes to stand there before the commit, stays as it is; only a name that is free is
// written, and no temporary file is left either way.
TEST(SafeFileWriting, WriterThatMayNotReplaceLeavesWhateverStandsThere) {
    const char* refusal = "Permission denied|exists already";
    for (const auto& c : test::kDestinationKinds) {
        SCOPED_TRACE(std::string("at creation: ") + c.name);
        FakeDrives host;
        test::makeKind(host.root(), "DEST", c.kind);
        const test::Snapshot before = snapshot(host.root());
        const std::string failure = failureOf([&] {
            auto file = createSafeFile(host.hostPath("DEST"), true, IfExists::Refuse);
            file->write("new contents");
            file->commit();
        });
        if (c.kind == Kind::Missing) {
            EXPECT_EQ("", failure);
            EXPECT_EQ(describe(test::afterWriting(before, "DEST", "new contents", 0600)), describe(snapshot(host.root())));
        } else {
            EXPECT_EQ(refusal, failure);
            EXPECT_EQ(describe(before), describe(snapshot(host.root())));
        }
    }
    for (const Kind appears : {Kind::Regular, Kind::DanglingLink, Kind::Directory}) {
        SCOPED_TRACE("appears before the commit: " + std::to_string(static_cast<int>(appears)));
        FakeDrives host;
        auto file = createSafeFile(host.hostPath("DEST"), true, IfExists::Refuse);
        file->write("new contents");
        test::makeKind(host.root(), "DEST", appears);
        test::Snapshot expected = snapshot(host.root());
        std::erase_if(expected, [](const auto& entry) { return entry.first.rfind(".DEST.qv-", 0) == 0; });
        EXPECT_EQ(refusal, failureOf([&] { file->commit(); }));
        EXPECT_EQ(describe(expected), describe(snapshot(host.root())));
    }
}

// The earlier file's permission bits are put on the new one past the umask, without setuid,
// setgid or sticky bits; key files are the owner's alone whatever stood there.
TEST(SafeFileWriting, ReplacedFileKeepsItsPermissionBits) {
    struct Case {
        mode_t earlier;  // 0: no earlier file
        bool secret;
        mode_t expected;
    };
    const Case cases[] = {
        {0600, false, 0600}, {0640, false, 0640}, {0604, false, 0604}, {0664, false, 0664},
        {0666, false, 0666}, {0200, false, 0200}, {04755, false, 0755}, {02775, false, 0775},
        {01666, false, 0666}, {0, false, 0644},   {0644, true, 0600},   {0, true, 0600},
    };
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.earlier << (c.secret ? " secret" : ""));
        FakeDrives host;
        if (c.earlier != 0) {
            host.putFile("DEST", "earlier");
            ASSERT_EQ(0, ::chmod(host.hostPath("DEST").c_str(), c.earlier));
        }
        writeWhole(host.hostPath("DEST"), "replaced", c.secret);
        EXPECT_EQ(c.expected, modeOf(host.hostPath("DEST")));
        ::chmod(host.hostPath("DEST").c_str(), 0600);  // readable for the check: 0200 is not, even to its owner
        EXPECT_EQ("replaced", host.fileBytes("DEST"));
    }
    ::umask(saved);
}

TEST(SafeFileWriting, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    FakeDrives host;
    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "plain");
        host.putFile("DEST", "earlier");
        ASSERT_EQ(0, ::chown(host.hostPath("DEST").c_str(), 4242, 4343));
        writeWhole(host.hostPath("DEST"), "replaced", secret);
        struct stat st {};
        ASSERT_EQ(0, ::stat(host.hostPath("DEST").c_str(), &st));
        EXPECT_EQ(4242u, st.st_uid);
        EXPECT_EQ(4343u, st.st_gid);
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A whole-file lock of the kind a writer holds, on an open file description of its own.
int lockedOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) ADD_FAILURE() << "cannot lock " << path;
    return fd;
}

// The names in the directory that were not in `before`.
std::vector<std::string> namesAdded(const FakeDrives& host, const std::vector<std::string>& before) {
    std::vector<std::string> added;
    for (const std::string& name : host.hostNames())
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    return added;
}

// Temporary files left by a killed run are removed the next time the same destination is
// written, when no writer holds their lock; nothing else is touched: not a file some writer
// (here or in another PID namespace, whatever its id) is writing, not another user's, not a
// FIFO or a link, not a name the writer does not make.
TEST(SafeFileWriting, StaleTemporaryFilesOfTheDestinationAreRemoved) {
    const std::string digits = "0123456789abcdef";
    enum class Make { File, LockedFile, ReadOnlyFile, OtherUsersFile, Fifo, Link, Directory };
    struct Case {
        std::string name;
        Make make;
        bool removed;
    };
    const Case cases[] = {
        {".DEST.qv-" + digits, Make::File, true},
        {".DEST.qv-fedcba9876543210", Make::ReadOnlyFile, true},  // mode 0200, as a replaced file may have
        {".DEST.qv-00000000000000aa", Make::LockedFile, false},   // its writer still runs
        {".DEST.qv-00000000000000bb", Make::OtherUsersFile, false},
        {".DEST.qv-00000000000000cc", Make::Fifo, false},
        {".DEST.qv-00000000000000dd", Make::Link, false},
        {".DEST.qv-00000000000000ee", Make::Directory, false},
        {".OTHER.qv-" + digits, Make::File, false},              // another destination's
        {".DEST.qv-0123456789ABCDEF", Make::File, false},        // not a name the writer makes
        {".DEST.qv-0123456789abcdeg", Make::File, false},        // a letter past its digits
        {".DEST.qv-" + digits + "0", Make::File, false},
        {".DEST.qv-123-0", Make::File, false},
        {"DEST.qv-" + digits, Make::File, false},
    };
    FakeDrives host;
    host.putFile("DEST", "earlier");
    host.putFile("KEEP", "a file of ours a link points at");
    std::vector<int> locks;
    for (const Case& c : cases) {
        const std::string path = host.hostPath(c.name);
        switch (c.make) {
            case Make::File: host.putFile(c.name, "left over"); break;
            case Make::LockedFile:
                host.putFile(c.name, "being written");
                locks.push_back(lockedOpen(path));
                break;
            case Make::ReadOnlyFile:
                host.putFile(c.name, "left over");
                ASSERT_EQ(0, ::chmod(path.c_str(), 0200));
                break;
            case Make::OtherUsersFile:
                if (::geteuid() != 0) continue;  // only root can make one
                host.putFile(c.name, "another user's");
                ASSERT_EQ(0, ::chown(path.c_str(), 4242, 4242));
                break;
            case Make::Fifo: ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); break;
            case Make::Link: ASSERT_EQ(0, ::symlink("KEEP", path.c_str())); break;
            case Make::Directory: host.makeDirectory(c.name); break;
        }
    }
    // A file this process is still writing for the same destination stays too.
    const std::vector<std::string> before = host.hostNames();
    auto writing = createSafeFile(host.hostPath("DEST"), false);
    const std::vector<std::string> made = namesAdded(host, before);
    ASSERT_EQ(1u, made.size());
    auto file = createSafeFile(host.hostPath("DEST"), false);
    EXPECT_TRUE(exists(host.hostPath(made[0]))) << made[0] << " is being written";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.make == Make::OtherUsersFile && ::geteuid() != 0) continue;
        EXPECT_EQ(!c.removed, exists(host.hostPath(c.name)));
    }
    EXPECT_EQ("a file of ours a link points at", host.fileBytes("KEEP"));
    writing->write("first");
    writing->commit();
    EXPECT_EQ("first", host.fileBytes("DEST"));
    file.reset();
    for (const int fd : locks) ::close(fd);
}

// Temporary names come from the kernel's random bytes: sixteen hex digits after the
// destination's name, new for every file.
TEST(SafeFileWriting, TemporaryNamesAreRandom) {
    FakeDrives host;
    std::vector<std::unique_ptr<OutputFile>> files;
    for (int i = 0; i < 3; ++i) files.push_back(createSafeFile(host.hostPath("DEST"), false));
    const std::vector<std::string> names = host.hostNames();
    ASSERT_EQ(3u, names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(std::string(".DEST.qv-").size() + 16, name.size());
        EXPECT_EQ(0u, name.rfind(".DEST.qv-", 0));
        EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789abcdef", 9));
    }
}

// What the seam was asked: the flags and mode of each openat.
struct OpenCall {
    std::string path;
    int flags;
    mode_t mode;
};
std::vector<OpenCall> openCalls;
int takenNames = 0;  // openat answers EEXIST this many times first
int recordingOpenat(int directory, const char* path, int flags, mode_t mode) {
    openCalls.push_back({path, flags, mode});
    if (takenNames > 0) {
        --takenNames;
        errno = EEXIST;
        return -1;
    }
    return ::openat(directory, path, flags, mode);
}

// The seam at creation, with the rest of the calls as they are.
struct SeamInstalled {
    FileSystemCalls saved = fileSystemCalls;
    explicit SeamInstalled(const FileSystemCalls& calls) { fileSystemCalls = calls; }
    ~SeamInstalled() { fileSystemCalls = saved; }
};
FileSystemCalls withOpenat(int (*openat)(int, const char*, int, mode_t)) {
    FileSystemCalls calls = fileSystemCalls;
    calls.openat = openat;
    return calls;
}

// A temporary is created owner-only whatever it becomes, so that no other user can open it
// while it is written (it is given its mode when complete: the earlier file's, or 0666 less the
// umask for a new one), exclusively and without following a link; a source is opened without
// waiting (a FIFO put there in the meantime must not block) and without becoming the
// controlling terminal.
TEST(SafeFileWriting, CreationAndOpeningAskForSafeFlags) {
    struct Case {
        const char* name;
        bool earlier;
        bool secret;
        mode_t finalMode;
    };
    const Case cases[] = {
        {"replaces a file", true, false, 0640},
        {"replaces a key file", true, true, 0600},
        {"a new key file", false, true, 0600},
        {"a new file", false, false, 0644},
    };
    const mode_t umaskBefore = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        if (c.earlier) {
            host.putFile("DEST", "earlier");
            ASSERT_EQ(0, ::chmod(host.hostPath("DEST").c_str(), 0640));
        }
        openCalls.clear();
        {
            const SeamInstalled seam(withOpenat(recordingOpenat));
            writeWhole(host.hostPath("DEST"), "new", c.secret);
        }
        ASSERT_EQ(1u, openCalls.size());
        const int wanted = O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC;
        EXPECT_EQ(wanted, openCalls[0].flags & wanted);
        EXPECT_EQ(0600u, openCalls[0].mode) << std::oct << openCalls[0].mode;
        EXPECT_EQ(c.finalMode, modeOf(host.hostPath("DEST"))) << std::oct << modeOf(host.hostPath("DEST"));
    }
    ::umask(umaskBefore);
    FakeDrives host;
    host.putFile("SRC", "source");
    openCalls.clear();
    {
        const SeamInstalled seam(withOpenat(recordingOpenat));
        EXPECT_EQ("source", readRegularFile(host.hostPath("SRC"), 100));
    }
    ASSERT_EQ(1u, openCalls.size());
    EXPECT_EQ(O_NONBLOCK | O_NOCTTY, openCalls[0].flags & (O_NONBLOCK | O_NOCTTY | O_ACCMODE));
}

// Names that are taken are tried again with new random digits, as many as it takes: another
// user who takes names ahead cannot make every write fail.
TEST(SafeFileWriting, TakenTemporaryNamesAreTriedAgainWithoutLimit) {
    FakeDrives host;
    host.putFile("DEST", "earlier");
    openCalls.clear();
    takenNames = 5000;
    {
        const SeamInstalled seam(withOpenat(recordingOpenat));
        writeWhole(host.hostPath("DEST"), "written at last");
    }
    takenNames = 0;
    EXPECT_EQ("written at last", host.fileBytes("DEST"));
    ASSERT_EQ(5001u, openCalls.size());
    std::vector<std::string> tried;
    for (const auto& call : openCalls) tried.push_back(call.path);
    std::sort(tried.begin(), tried.end());
    EXPECT_EQ(tried.end(), std::adjacent_find(tried.begin(), tried.end())) << "a name was tried twice";
    EXPECT_EQ(std::vector<std::string>{"DEST"}, host.hostNames());
}

// Someone who opens each new temporary before the writer locks it (root can, whatever its
// mode), and keeps it open with a read lock: the first `grabbed` temporaries are taken.
int grabbed = 0;
std::vector<int> grabbedFds;
int grabbingOpenat(int directory, const char* path, int flags, mode_t mode) {
    const int fd = ::openat(directory, path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && grabbed > 0) {
        --grabbed;
        const int theirs = ::openat(directory, path, O_RDONLY | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (theirs >= 0 && ::fcntl(theirs, F_OFD_SETLK, &lock) == 0) grabbedFds.push_back(theirs);
    }
    return fd;
}

// A temporary someone else opened and locked first is given up (removed, for that someone
// holds only a file no name stands for) and a new name tried; a few such in a row and the
// writer says so and stops: it is not kept going for ever, and no file of its own is left.
TEST(SafeFileWriting, TemporariesLockedByOthersFirstAreTriedAgainAFewTimes) {
    struct Case {
        const char* name;
        int grabbed;
        bool written;
    };
    const Case cases[] = {{"the first two taken", 2, true}, {"every one taken", 1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        host.putFile("DEST", "earlier");
        grabbed = c.grabbed;
        std::string failure;
        {
            const SeamInstalled seam(withOpenat(grabbingOpenat));
            failure = failureOf([&] { writeWhole(host.hostPath("DEST"), "new"); });
        }
        const std::size_t tries = c.grabbed - static_cast<std::size_t>(grabbed);
        grabbed = 0;
        for (const int fd : grabbedFds) ::close(fd);
        grabbedFds.clear();
        EXPECT_EQ(std::vector<std::string>{"DEST"}, host.hostNames());
        if (c.written) {
            EXPECT_EQ("", failure);
            EXPECT_EQ("new", host.fileBytes("DEST"));
        } else {
            EXPECT_EQ("Permission denied|cannot lock a file beside it: another process opens each one first", failure);
            EXPECT_EQ("earlier", host.fileBytes("DEST"));
            EXPECT_LT(1u, tries);
            EXPECT_GT(20u, tries) << "tried again for too long";
        }
    }
}

// Another user (no name in the password file needed) watches the directory and opens each
// file as it appears, holding a read lock: a new file's temporary is its writer's alone while
// it is written (it takes its final mode only once complete, just before its rename), so none
// opens then, every write goes through, and nothing but the destination is left.
TEST(SafeFileWriting, AnotherUserWatchingTheDirectoryOpensNoTemporary) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to watch the directory as another user";
    constexpr uid_t kOther = 4242;
    FakeDrives host;
    ASSERT_EQ(0, ::chmod(host.root().c_str(), 0755));
    host.makeDirectory("dir");
    const std::string dir = host.hostPath("dir");
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
    int ready[2], stop[2], told[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(stop));
    ASSERT_EQ(0, ::pipe(told));
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ::close(told[0]);
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(1);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (watch < 0 || dirFd < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) ::_exit(1);
        [[maybe_unused]] const ssize_t r = ::write(ready[1], "r", 1);
        int opened = 0;
        std::vector<int> held;
        for (;;) {
            pollfd p[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
            ::poll(p, 2, -1);
            if (p[0].revents & POLLIN) {
                alignas(inotify_event) char events[8192];
                const ssize_t n = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if (event->len > 0) {
                        const int fd = ::openat(dirFd, event->name, O_RDONLY | O_NONBLOCK);
                        struct stat st {};
                        if (fd >= 0 && ::fstat(fd, &st) == 0) {
                            // Nothing reaches the file before its commit: an empty file is one
                            // still being written.
                            if (st.st_size == 0) ++opened;
                            struct flock lock {};
                            lock.l_type = F_RDLCK;
                            ::fcntl(fd, F_OFD_SETLK, &lock);
                            held.push_back(fd);
                        }
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
                continue;
            }
            if (p[1].revents != 0) break;
        }
        const std::string count = std::to_string(opened);
        [[maybe_unused]] const ssize_t w = ::write(told[1], count.data(), count.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    ::close(told[1]);
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1)) << "the watcher did not start";
    const mode_t umaskBefore = ::umask(022);
    int written = 0;
    for (int i = 0; i < 100; ++i) {
        ::unlink((dir + "/out").c_str());
        if (failureOf([&] { writeWhole(dir + "/out", "plain text " + std::to_string(i)); }).empty()) ++written;
    }
    ::umask(umaskBefore);
    ::close(stop[1]);
    char count[32] = {};
    const ssize_t n = ::read(told[0], count, sizeof count - 1);
    ::waitpid(watcher, nullptr, 0);
    ::close(ready[0]);
    ::close(told[0]);
    EXPECT_EQ(100, written);
    ASSERT_LT(0, n) << "the watcher said nothing";
    EXPECT_EQ("0", std::string(count)) << "temporaries the other user opened while they were written";
    EXPECT_EQ(std::vector<std::string>{"out"}, host.hostNames("dir"));
    EXPECT_EQ(0644u, modeOf(dir + "/out"));
}

ssize_t writesNothing(int, const void*, std::size_t) { return 0; }

// A write that takes nothing for bytes offered fails as a full disk, at once, instead of
// being tried for ever; the earlier file stays and no temporary is left.
TEST(SafeFileWriting, WriteThatTakesNothingIsADiskFull) {
    FakeDrives host;
    host.putFile("DEST", "earlier");
    const std::string answer = answerWithin(10, [&] {
        FileSystemCalls calls = fileSystemCalls;
        calls.write = writesNothing;
        fileSystemCalls = calls;
        return failureOf([&] { writeWhole(host.hostPath("DEST"), "new contents"); });
    });
    EXPECT_EQ("Disk full|write failed: No space left on device", answer);
    EXPECT_EQ("earlier", host.fileBytes("DEST"));
    EXPECT_EQ(std::vector<std::string>{"DEST"}, host.hostNames());
}

// A descriptor that is not blocking (standard input left so by a shell or a parent) has
// nothing yet and then its bytes: the reader waits for them instead of failing.
TEST(SafeFileReading, NonBlockingDescriptorIsWaitedFor) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ASSERT_EQ(0, ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK));
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(fds[0]);
        ::usleep(200000);
        [[maybe_unused]] const ssize_t n = ::write(fds[1], "late bytes", 10);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string bytes;
    EXPECT_EQ("", failureOf([&] { bytes = readDescriptor(fds[0], 100); }));
    EXPECT_EQ("late bytes", bytes);
    ::close(fds[0]);
    ::waitpid(writer, nullptr, 0);
}

// A shared sticky directory (anyone may write, or the group), another user's entry in it, and
// what the program's writer does with it, as root and as an ordinary user (nobody): a link, in
// the last name's place or a directory's, where anyone may write, or a file where anyone or
// the group may, that is neither the writer's nor the directory owner's is refused (the
// kernel's strictest protected_symlinks and protected_regular, which never see the writer's
// own walk and rename, and which the host may have lower or off); anywhere else, and for
// trusted owners, links are followed as always.
TEST(SafeFileWriting, SharedStickyDirectoryRefusesOtherUsersLinksAndFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users and to write as nobody";
    constexpr uid_t kNobody = 65534, kOther = 4242;
    const std::string links = "Permission denied|another user's link in a shared sticky directory (protected_symlinks)";
    const std::string files = "Permission denied|another user's file in a shared sticky directory (protected_regular)";
    // What stands in the shared directory: a link in the last name's place (shared/out, to
    // the writer's own file), a link in a directory's place (shared/dir, to the writer's own
    // directory, written as shared/dir/mine), or a regular file of mode 0666 (shared/out).
    enum class Entry { Link, DirectoryLink, File };
    struct Case {
        const char* name;
        uid_t writer;
        uid_t directoryOwner;
        mode_t directoryMode;
        Entry entry;
        uid_t entryOwner;
        std::string failure;  // "" when replaced
    };
    const Case cases[] = {
        {"root, another user's link", 0, 0, 01777, Entry::Link, kOther, links},
        {"root, its own link", 0, 0, 01777, Entry::Link, 0, ""},
        {"root, the directory owner's link", 0, kOther, 01777, Entry::Link, kOther, ""},
        {"root, another user's link, not sticky", 0, 0, 0777, Entry::Link, kOther, ""},
        {"root, another user's link, sticky but not shared", 0, 0, 01755, Entry::Link, kOther, ""},
        // Links where only the group may write are followed, as the kernel follows them.
        {"root, another user's link, sticky and the group's", 0, 0, 01770, Entry::Link, kOther, ""},
        {"root, another user's link for a directory", 0, 0, 01777, Entry::DirectoryLink, kOther, links},
        {"root, its own link for a directory", 0, 0, 01777, Entry::DirectoryLink, 0, ""},
        {"root, another user's link for a directory, not sticky", 0, 0, 0777, Entry::DirectoryLink, kOther, ""},
        {"root, another user's file", 0, 0, 01777, Entry::File, kOther, files},
        {"root, its own file", 0, 0, 01777, Entry::File, 0, ""},
        {"root, another user's file, not sticky", 0, 0, 0777, Entry::File, kOther, ""},
        {"root, another user's file, sticky and the group's", 0, 0, 01770, Entry::File, kOther, files},
        {"root, the directory owner's file, sticky and the group's", 0, kOther, 01770, Entry::File, kOther, ""},
        {"root, another user's file, sticky, the group may only read", 0, 0, 01750, Entry::File, kOther, ""},
        {"nobody, another user's link", kNobody, 0, 01777, Entry::Link, kOther, links},
        {"nobody, its own link", kNobody, 0, 01777, Entry::Link, kNobody, ""},
        {"nobody, the directory owner's link", kNobody, 0, 01777, Entry::Link, 0, ""},
        {"nobody, another user's link for a directory", kNobody, 0, 01777, Entry::DirectoryLink, kOther, links},
        {"nobody, another user's file", kNobody, 0, 01777, Entry::File, kOther, files},
        {"nobody, its own file", kNobody, 0, 01777, Entry::File, kNobody, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        ASSERT_EQ(0, ::chmod(host.root().c_str(), 0755));
        host.makeDirectory("shared");
        host.makeDirectory("private");
        const std::string shared = host.hostPath("shared"), mine = host.hostPath("private/mine");
        host.putFile("private/mine", "the writer's own file");
        ASSERT_EQ(0, ::chown(host.hostPath("private").c_str(), c.writer, c.writer));
        ASSERT_EQ(0, ::chown(mine.c_str(), c.writer, c.writer));
        ASSERT_EQ(0, ::chmod(host.hostPath("private").c_str(), 0700));
        std::string entry = shared + "/out", written = "C:shared/out";
        switch (c.entry) {
            case Entry::Link: ASSERT_EQ(0, ::symlink(mine.c_str(), entry.c_str())); break;
            case Entry::DirectoryLink:
                entry = shared + "/dir";
                written = "C:shared/dir/mine";
                ASSERT_EQ(0, ::symlink(host.hostPath("private").c_str(), entry.c_str()));
                break;
            case Entry::File:
                host.putFile("shared/out", "the entry's own bytes");
                ASSERT_EQ(0, ::chmod(entry.c_str(), 0666));
                break;
        }
        ASSERT_EQ(0, ::lchown(entry.c_str(), c.entryOwner, c.entryOwner));
        ASSERT_EQ(0, ::chown(shared.c_str(), c.directoryOwner, c.directoryOwner));
        ASSERT_EQ(0, ::chmod(shared.c_str(), c.directoryMode));
        const test::Snapshot before = snapshot(shared), beforePrivate = snapshot(host.hostPath("private"));
        const std::string answer = answerWithin(10, [&] {
            if (c.writer != 0 && (::setgid(c.writer) != 0 || ::setuid(c.writer) != 0)) return std::string("(setuid)");
            DiskDrives drives(host.root(), host.root());
            return failureOf([&] {
                auto file = drives.createFile(written, false);
                file->write("new contents");
                file->commit();
            });
        });
        EXPECT_EQ(c.failure, answer);
        struct stat st {};
        ASSERT_EQ(0, ::lstat(entry.c_str(), &st));
        EXPECT_EQ(c.entryOwner, st.st_uid) << "the entry keeps its owner";
        if (!c.failure.empty()) {
            EXPECT_EQ(describe(before), describe(snapshot(shared)));
            EXPECT_EQ(describe(beforePrivate), describe(snapshot(host.hostPath("private"))));
        } else if (c.entry == Entry::File) {
            EXPECT_EQ("new contents", host.fileBytes("shared/out"));
        } else {
            EXPECT_EQ("new contents", host.fileBytes("private/mine"));
        }
    }
}

// Another user's file that comes to stand in a shared sticky directory between creation and
// commit is not replaced either.
TEST(SafeFileWriting, SharedStickyDirectoryRefusesOtherUsersFileAtCommit) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a file of another user";
    FakeDrives host;
    host.makeDirectory("shared");
    ASSERT_EQ(0, ::chmod(host.hostPath("shared").c_str(), 01777));
    auto file = createSafeFile(host.hostPath("shared/out"), false);
    file->write("new contents");
    host.putFile("shared/out", "another user's");
    ASSERT_EQ(0, ::chown(host.hostPath("shared/out").c_str(), 4242, 4242));
    EXPECT_EQ("Permission denied|another user's file in a shared sticky directory (protected_regular)",
              failureOf([&] { file->commit(); }));
    EXPECT_EQ("another user's", host.fileBytes("shared/out"));
    EXPECT_EQ(std::vector<std::string>{"out"}, host.hostNames("shared"));
}

// An access ACL as the kernel stores it: version 2, then (tag, permissions, id) entries.
std::string aclValue(const std::vector<std::tuple<unsigned, unsigned, std::uint32_t>>& entries) {
    std::string value = {2, 0, 0, 0};
    for (const auto& [tag, perm, id] : entries) {
        value += {static_cast<char>(tag & 0xff), static_cast<char>(tag >> 8), static_cast<char>(perm), 0};
        for (int shift = 0; shift < 32; shift += 8) value += static_cast<char>((id >> shift) & 0xff);
    }
    return value;
}

std::string attributeOf(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

int refusesAttributes(int, const char*, const void*, std::size_t, int) {
    errno = EOPNOTSUPP;
    return -1;
}

// A replaced file keeps its ACL (the named user keeps access, the owning group and the mask
// theirs) and its extended attributes. Where the ACL cannot be put on the new file, the group
// bits become what the ACL gave the owning group (its entry limited by the mask), so that no
// one gets more, and the loss is told; a key file gets no ACL and stays 0600.
TEST(SafeFileWriting, ReplacedFileKeepsItsAclAndExtendedAttributes) {
    constexpr std::uint32_t kAny = 0xffffffff;
    struct Case {
        const char* name;
        unsigned groupPerm, maskPerm;  // the ACL's owning group and mask
        bool secret;
        bool attributesRefused;
        mode_t mode;
        bool aclKept;
        const char* origin;
        const char* notice;
    };
    const char* lost = "could not keep its extended attributes system.posix_acl_access, user.origin";
    const Case cases[] = {
        {"kept", 4, 6, false, false, 0660, true, "kept", ""},
        {"the ACL cannot be set", 4, 6, false, true, 0640, false, "(none)", lost},
        // The owning group's entry says rw-, the mask lets r-- through: r-- it had, r-- it keeps.
        {"the ACL cannot be set, the mask narrower than the group", 6, 4, false, true, 0640, false, "(none)", lost},
        {"a key file", 4, 6, true, false, 0600, false, "kept", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string acl =
            aclValue({{0x01, 6, kAny}, {0x02, 6, 4242}, {0x04, c.groupPerm, kAny}, {0x10, c.maskPerm, kAny}, {0x20, 0, kAny}});
        FakeDrives host;
        host.putFile("DEST", "earlier");
        const std::string dest = host.hostPath("DEST");
        if (::setxattr(dest.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
            ::setxattr(dest.c_str(), "user.origin", "kept", 4, 0) != 0) {
            GTEST_SKIP() << "the file system here keeps no ACL or extended attributes: " << std::strerror(errno);
        }
        const std::string stored = attributeOf(dest, "system.posix_acl_access");
        ASSERT_EQ(0600u | c.maskPerm << 3, modeOf(dest));  // the group bits show the mask
        std::string notice;
        {
            FileSystemCalls calls = fileSystemCalls;
            if (c.attributesRefused) calls.fsetxattr = refusesAttributes;
            const SeamInstalled seam(calls);
            auto file = createSafeFile(dest, c.secret);
            file->write("replaced");
            file->commit();
            notice = accessNotice(*file);
        }
        EXPECT_EQ("replaced", host.fileBytes("DEST"));
        EXPECT_EQ(c.mode, modeOf(dest)) << std::oct << modeOf(dest);
        EXPECT_EQ(c.aclKept ? stored : "(none)", attributeOf(dest, "system.posix_acl_access"));
        EXPECT_EQ(c.origin, attributeOf(dest, "user.origin"));
        EXPECT_EQ(c.notice, notice);
    }
}

// A program's capabilities are not data: the file that replaces one has none, even when it is
// empty (the kernel drops them at a file's first write, and an empty file has none).
TEST(SafeFileWriting, ReplacedProgramLeavesItsCapabilitiesBehind) {
    // A file capability as the kernel stores it (revision 2, effective): CAP_NET_RAW permitted.
    const std::string capability = {1, 0, 0, 2, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const std::string contents : {"", "new bytes"}) {
        SCOPED_TRACE("replaced by \"" + contents + "\"");
        FakeDrives host;
        host.putFile("DEST", "a program");
        const std::string dest = host.hostPath("DEST");
        ASSERT_EQ(0, ::chmod(dest.c_str(), 0755));
        if (::setxattr(dest.c_str(), "security.capability", capability.data(), capability.size(), 0) != 0) {
            GTEST_SKIP() << "cannot give a file capabilities here (needs root and a file system that keeps them): "
                         << std::strerror(errno);
        }
        ASSERT_NE("(none)", attributeOf(dest, "security.capability"));
        writeWhole(dest, contents);
        EXPECT_EQ(contents, host.fileBytes("DEST"));
        EXPECT_EQ("(none)", attributeOf(dest, "security.capability"));
        EXPECT_EQ(0755u, modeOf(dest));
    }
}

// In a directory with a default ACL (its owner's wish for what is made there): a new file gets
// exactly what a file the kernel creates there with 0666 gets, ACL and mode; a key file gets
// no ACL and 0600; a file that replaces one without an ACL gets none (the named user of the
// default reads neither), and one that replaces a file with an ACL keeps that one.
TEST(SafeFileWriting, DirectoryDefaultAclGoesToNewFilesOnly) {
    constexpr std::uint32_t kAny = 0xffffffff, kNobody = 65534;
    const std::string directoryDefault =
        aclValue({{0x01, 7, kAny}, {0x02, 6, kNobody}, {0x04, 5, kAny}, {0x10, 7, kAny}, {0x20, 0, kAny}});
    const std::string ownAcl = aclValue({{0x01, 6, kAny}, {0x02, 4, 4242}, {0x04, 0, kAny}, {0x10, 4, kAny}, {0x20, 0, kAny}});
    struct Case {
        const char* name;
        bool earlier;
        bool earlierAcl;
        bool secret;
        mode_t mode;  // of the earlier file
    };
    const Case cases[] = {
        {"a new file", false, false, false, 0},
        {"a new key file", false, false, true, 0},
        {"replaces a file without an ACL", true, false, false, 0640},
        {"replaces a key file", true, false, true, 0600},
        {"replaces a file with an ACL of its own", true, true, false, 0640},
    };
    const mode_t umaskBefore = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        host.makeDirectory("dir");
        const std::string dir = host.hostPath("dir"), dest = dir + "/DEST";
        ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
        if (::setxattr(dir.c_str(), "system.posix_acl_default", directoryDefault.data(), directoryDefault.size(), 0) != 0) {
            ::umask(umaskBefore);
            GTEST_SKIP() << "the file system here keeps no ACL: " << std::strerror(errno);
        }
        std::string expectedAcl = "(none)";
        mode_t expectedMode = c.secret ? 0600 : c.mode;
        if (c.earlier) {
            // Made where no default applies, then moved in: the file's own access is its own.
            host.putFile("DEST", "earlier");
            ASSERT_EQ(0, ::chmod(host.hostPath("DEST").c_str(), c.mode));
            if (c.earlierAcl) {
                ASSERT_EQ(0, ::setxattr(host.hostPath("DEST").c_str(), "system.posix_acl_access", ownAcl.data(),
                                        ownAcl.size(), 0));
                expectedAcl = attributeOf(host.hostPath("DEST"), "system.posix_acl_access");
                expectedMode = modeOf(host.hostPath("DEST"));
            }
            ASSERT_EQ(0, ::rename(host.hostPath("DEST").c_str(), dest.c_str()));
        } else if (!c.secret) {
            const std::string reference = dir + "/REFERENCE";
            const int fd = ::open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ASSERT_LE(0, fd);
            ::close(fd);
            expectedAcl = attributeOf(reference, "system.posix_acl_access");
            expectedMode = modeOf(reference);
            ASSERT_NE("(none)", expectedAcl);
            ASSERT_EQ(0, ::unlink(reference.c_str()));
        }
        writeWhole(dest, "new contents", c.secret);
        EXPECT_EQ("new contents", host.fileBytes("dir/DEST"));
        EXPECT_EQ(expectedAcl, attributeOf(dest, "system.posix_acl_access"));
        EXPECT_EQ(expectedMode, modeOf(dest)) << std::oct << modeOf(dest);
        if (::geteuid() == 0 && (c.earlier || c.secret)) {
            const std::string answer = answerWithin(10, [&] {
                if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return std::string("(setuid)");
                const int fd = ::open(dest.c_str(), O_RDONLY);
                return std::string(fd < 0 ? std::strerror(errno) : "opened");
            });
            EXPECT_EQ(std::strerror(EACCES), answer) << "the default ACL's named user reads it";
        }
    }
    ::umask(umaskBefore);
}

bool commandFound(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A removable disk's file system (FAT, mounted through FUSE, where a mode or an owner cannot
// be given at all): files are written and replaced all the same, and the user is told once
// that the disk keeps no permissions, naming it.
TEST(SafeFileWriting, RemovableDiskWithoutPermissions) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a disk image through FUSE";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here, so no FUSE mounts";
    if (!commandFound("mkfs.vfat") || !commandFound("fusefat")) {
        GTEST_SKIP() << "needs mkfs.vfat (dosfstools) and fusefat to mount a FAT image";
    }
    FakeDrives host;
    host.makeDirectory("disk");
    const std::string image = host.hostPath("image"), disk = host.hostPath("disk");
    ASSERT_EQ(0, std::system(("truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "' >/dev/null").c_str()));
    if (std::system(("fusefat -o rw+ '" + image + "' '" + disk + "' >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "fusefat could not mount the image (FUSE refused here)";
    }
    struct Unmount {
        std::string disk;
        ~Unmount() { [[maybe_unused]] const int r = std::system(("umount '" + disk + "'").c_str()); }
    } unmount{disk};
    struct stat top {}, mounted {};
    ASSERT_EQ(0, ::stat(host.root().c_str(), &top));
    ASSERT_EQ(0, ::stat(disk.c_str(), &mounted));
    ASSERT_NE(top.st_dev, mounted.st_dev) << "the image is not mounted";
    // Some fusefat releases (Debian 13's) cannot rename over a file at all (EEXIST), which the
    // kernel's FAT does: on such a mount no writer can replace a file, so it says nothing of
    // ours.
    {
        for (const char* name : {"/probe-a", "/probe-b"}) {
            const int fd = ::open((disk + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_LE(0, fd);
            ::close(fd);
        }
        const bool replaces = ::rename((disk + "/probe-a").c_str(), (disk + "/probe-b").c_str()) == 0;
        const int error = errno;
        ::unlink((disk + "/probe-a").c_str());
        ::unlink((disk + "/probe-b").c_str());
        if (!replaces) GTEST_SKIP() << "this fusefat cannot rename over a file: " << std::strerror(error);
    }
    {
        const int fd = ::open((disk + "/old.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_LE(0, fd);
        ASSERT_EQ(7, ::write(fd, "earlier", 7));
        ::close(fd);
    }
    // In a process of its own, so the once-per-disk notice is this disk's alone.
    const std::string answer = answerWithin(30, [&] {
        std::string told;
        for (const auto& [name, secret] : {std::pair{"new.txt", false}, {"new.txt", false}, {"old.txt", false},
                                           {"keys.key", true}}) {
            const std::string failure = failureOf([&] {
                auto file = createSafeFile(disk + "/" + name, secret);
                file->write(std::string("written ") + name);
                file->commit();
                told += std::string(name) + ": " + accessNotice(*file) + "\n";
            });
            if (!failure.empty()) told += std::string(name) + " failed: " + failure + "\n";
        }
        return told;
    });
    const std::string notice = "the disk at " + disk + " (FAT) keeps no permissions: its files have the access the "
                               "whole disk was mounted with";
    EXPECT_EQ("new.txt: " + notice + "\nnew.txt: \nold.txt: \nkeys.key: \n", answer);
    EXPECT_EQ("written new.txt", host.fileBytes("disk/new.txt"));
    EXPECT_EQ("written old.txt", host.fileBytes("disk/old.txt"));
    EXPECT_EQ("written keys.key", host.fileBytes("disk/keys.key"));
    std::vector<std::string> names = host.hostNames("disk");
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"keys.key", "new.txt", "old.txt"}), names) << "no temporary left";
}

// Links are followed as the kernel follows them, forty in all on one walk, whether they
// stand for directories on the way or for the file: the forty-first is a loop, refused
// before anything is written. A link that leads back to itself is the same loop.
TEST(SafeFileWriting, FortyLinksOnOneWalkAndNoMore) {
    struct Case {
        int directoryLinks;  // d0 -> d1 -> ... -> real, the path going through d0
        int fileLinks;       // f0 -> f1 -> ... -> target, in real
        bool written;
    };
    const Case cases[] = {{0, 40, true}, {0, 41, false}, {40, 0, true}, {41, 0, false}, {20, 20, true}, {21, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.directoryLinks) + " links for the directory, " + std::to_string(c.fileLinks) +
                     " for the file");
        FakeDrives host;
        host.makeDirectory("real");
        host.putFile("real/target", "earlier");
        for (int i = 0; i < c.directoryLinks; ++i) {
            const std::string to = i + 1 == c.directoryLinks ? "real" : "d" + std::to_string(i + 1);
            ASSERT_EQ(0, ::symlink(to.c_str(), host.hostPath("d" + std::to_string(i)).c_str()));
        }
        for (int i = 0; i < c.fileLinks; ++i) {
            const std::string to = i + 1 == c.fileLinks ? "target" : "f" + std::to_string(i + 1);
            ASSERT_EQ(0, ::symlink(to.c_str(), host.hostPath("real/f" + std::to_string(i)).c_str()));
        }
        const std::string path = host.hostPath(std::string(c.directoryLinks > 0 ? "d0" : "real") + "/" +
                                               (c.fileLinks > 0 ? "f0" : "target"));
        const test::Snapshot before = snapshot(host.hostPath("real"));
        const std::string failure = failureOf([&] { writeWhole(path, "new"); });
        if (c.written) {
            EXPECT_EQ("", failure);
            EXPECT_EQ("new", host.fileBytes("real/target"));
        } else {
            EXPECT_EQ(expectedFailure("Path not found", std::strerror(ELOOP)), failure);
            EXPECT_EQ(describe(before), describe(snapshot(host.hostPath("real"))));
        }
    }
    FakeDrives host;
    ASSERT_EQ(0, ::symlink("b", host.hostPath("a").c_str()));
    ASSERT_EQ(0, ::symlink("a", host.hostPath("b").c_str()));
    EXPECT_EQ(expectedFailure("Path not found", std::strerror(ELOOP)), failureOf([&] { writeWhole(host.hostPath("a"), "new"); }));
    EXPECT_EQ(expectedFailure("Path not found", std::strerror(ELOOP)),
              failureOf([&] { writeWhole(host.hostPath("a/out"), "new"); }));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), host.hostNames());
}

// Registered without a limit: every temporary of many files written at once is removed by
// the exit paths.
TEST(SafeFileWriting, ManyTemporaryFilesAreAllRegistered) {
    FakeDrives host;
    std::vector<std::unique_ptr<OutputFile>> files;
    for (int i = 0; i < 40; ++i) files.push_back(createSafeFile(host.hostPath("F" + std::to_string(i)), false));
    ASSERT_EQ(40u, host.hostNames().size());
    removeTemporaryFiles();
    EXPECT_TRUE(host.hostNames().empty());
}

// A directory whose path with "/DEST" is 4095 bytes long, the longest a path may be: the
// temporary's own path is longer than that.
std::string deepDirectory(const FakeDrives& host) {
    std::string relative;
    const std::size_t wanted = 4095 - host.root().size() - 1 - std::string("/DEST").size();
    while (relative.size() < wanted) {
        const std::size_t left = wanted - relative.size() - (relative.empty() ? 0 : 1);
        const std::string part(std::min<std::size_t>(left, 200), 'd');
        relative += (relative.empty() ? "" : "/") + part;
        host.makeDirectory(relative);
    }
    return host.hostPath(relative);
}

// Every terminating signal that can be caught takes the temporary with it, at a destination
// whose path is as long as a path may be, and ends the process by that signal.
TEST(SafeFileWriting, EachTerminatingSignalLeavesNoTemporary) {
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM,  SIGTERM, SIGUSR1,
                           SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,    SIGPWR,  SIGRTMIN, SIGRTMAX};
    FakeDrives host;
    const std::string directory = deepDirectory(host);
    const std::string dest = directory + "/DEST";
    ASSERT_EQ(4095u, dest.size());
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        int ready[2];
        ASSERT_EQ(0, ::pipe(ready));
        const pid_t pid = ::fork();
        if (pid == 0) {
            removeTemporaryFilesOnSignals();
            auto file = createSafeFile(dest, false);
            file->write(std::string(100000, 'p'));  // on the disk, not only in the buffer
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "w", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(1, ::read(ready[0], &byte, 1));
        ::close(ready[0]);
        EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(directory), {})) << "the temporary is there";
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(0u, std::distance(std::filesystem::directory_iterator(directory), {})) << "a temporary is left";
    }
}

}  // namespace
}  // namespace qv
