#include "platform/files/SafeFile.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// A temporary is created owner-only when it replaces a file or holds keys (it is given the
// earlier file's mode later, past the umask), exclusively and without following a link; a
// source is opened without waiting (a FIFO put there in the meantime must not block) and
// without becoming the controlling terminal.
TEST(SafeFileWriting, CreationAndOpeningAskForSafeFlags) {
    struct Case {
        const char* name;
        bool earlier;
        bool secret;
        mode_t mode;
    };
    const Case cases[] = {
        {"replaces a file", true, false, 0600},
        {"replaces a key file", true, true, 0600},
        {"a new key file", false, true, 0600},
        {"a new file", false, false, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        if (c.earlier) host.putFile("DEST", "earlier");
        openCalls.clear();
        {
            const SeamInstalled seam(withOpenat(recordingOpenat));
            writeWhole(host.hostPath("DEST"), "new", c.secret);
        }
        ASSERT_EQ(1u, openCalls.size());
        const int wanted = O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC;
        EXPECT_EQ(wanted, openCalls[0].flags & wanted);
        EXPECT_EQ(c.mode, openCalls[0].mode) << std::oct << openCalls[0].mode;
    }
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

// A sticky directory anyone may write to, another user's entry in it, and what the program's
// writer does with it, as root and as an ordinary user (nobody): a link or a file that is
// neither the writer's nor the directory owner's is refused (the kernel's protected_symlinks
// and protected_regular rules, which never see the writer's own link resolution and rename);
// anywhere else, and for trusted owners, links are followed as always.
TEST(SafeFileWriting, SharedStickyDirectoryRefusesOtherUsersLinksAndFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users and to write as nobody";
    constexpr uid_t kNobody = 65534, kOther = 4242;
    const std::string links = "Permission denied|another user's link in a shared sticky directory (protected_symlinks)";
    const std::string files = "Permission denied|another user's file in a shared sticky directory (protected_regular)";
    struct Case {
        const char* name;
        uid_t writer;
        uid_t directoryOwner;
        mode_t directoryMode;
        bool link;  // else a regular file of mode 0666
        uid_t entryOwner;
        std::string failure;  // "" when replaced
    };
    const Case cases[] = {
        {"root, another user's link", 0, 0, 01777, true, kOther, links},
        {"root, its own link", 0, 0, 01777, true, 0, ""},
        {"root, the directory owner's link", 0, kOther, 01777, true, kOther, ""},
        {"root, another user's link, not sticky", 0, 0, 0777, true, kOther, ""},
        {"root, another user's link, sticky but not shared", 0, 0, 01755, true, kOther, ""},
        {"root, another user's file", 0, 0, 01777, false, kOther, files},
        {"root, its own file", 0, 0, 01777, false, 0, ""},
        {"root, another user's file, not sticky", 0, 0, 0777, false, kOther, ""},
        {"nobody, another user's link", kNobody, 0, 01777, true, kOther, links},
        {"nobody, its own link", kNobody, 0, 01777, true, kNobody, ""},
        {"nobody, the directory owner's link", kNobody, 0, 01777, true, 0, ""},
        {"nobody, another user's file", kNobody, 0, 01777, false, kOther, files},
        {"nobody, its own file", kNobody, 0, 01777, false, kNobody, ""},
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
        const std::string out = shared + "/out";
        if (c.link) {
            ASSERT_EQ(0, ::symlink(mine.c_str(), out.c_str()));
        } else {
            host.putFile("shared/out", "the entry's own bytes");
            ASSERT_EQ(0, ::chmod(out.c_str(), 0666));
        }
        ASSERT_EQ(0, ::lchown(out.c_str(), c.entryOwner, c.entryOwner));
        ASSERT_EQ(0, ::chown(shared.c_str(), c.directoryOwner, c.directoryOwner));
        ASSERT_EQ(0, ::chmod(shared.c_str(), c.directoryMode));
        const test::Snapshot before = snapshot(shared), beforePrivate = snapshot(host.hostPath("private"));
        const std::string answer = answerWithin(10, [&] {
            if (c.writer != 0 && (::setgid(c.writer) != 0 || ::setuid(c.writer) != 0)) return std::string("(setuid)");
            DiskDrives drives(host.root(), host.root());
            return failureOf([&] {
                auto file = drives.createFile("C:shared/out", false);
                file->write("new contents");
                file->commit();
            });
        });
        EXPECT_EQ(c.failure, answer);
        struct stat st {};
        ASSERT_EQ(0, ::lstat(out.c_str(), &st));
        EXPECT_EQ(c.entryOwner, st.st_uid) << "the entry keeps its owner";
        if (!c.failure.empty()) {
            EXPECT_EQ(describe(before), describe(snapshot(shared)));
            EXPECT_EQ(describe(beforePrivate), describe(snapshot(host.hostPath("private"))));
        } else if (c.link) {
            EXPECT_EQ("new contents", host.fileBytes("private/mine"));
        } else {
            EXPECT_EQ("new contents", host.fileBytes("shared/out"));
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

// A replaced file keeps its ACL (the named user keeps access, the owning group its r--, the
// mask its rw-) and its extended attributes. Where the ACL cannot be put on the new file, the
// group bits become the owning group's (r--, not the mask's rw-), so that no one gets more,
// and the loss is told; a key file gets no ACL and stays 0600.
TEST(SafeFileWriting, ReplacedFileKeepsItsAclAndExtendedAttributes) {
    constexpr std::uint32_t kAny = 0xffffffff;
    const std::string acl = aclValue({{0x01, 6, kAny}, {0x02, 6, 4242}, {0x04, 4, kAny}, {0x10, 6, kAny}, {0x20, 0, kAny}});
    struct Case {
        const char* name;
        bool secret;
        bool attributesRefused;
        mode_t mode;
        bool aclKept;
        const char* origin;
        const char* notice;
    };
    const Case cases[] = {
        {"kept", false, false, 0660, true, "kept", ""},
        {"the ACL cannot be set", false, true, 0640, false, "(none)",
         "could not keep its extended attributes system.posix_acl_access, user.origin"},
        {"a key file", true, false, 0600, false, "kept", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrives host;
        host.putFile("DEST", "earlier");
        const std::string dest = host.hostPath("DEST");
        if (::setxattr(dest.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
            ::setxattr(dest.c_str(), "user.origin", "kept", 4, 0) != 0) {
            GTEST_SKIP() << "the file system here keeps no ACL or extended attributes: " << std::strerror(errno);
        }
        const std::string stored = attributeOf(dest, "system.posix_acl_access");
        ASSERT_EQ(0660u, modeOf(dest));  // the group bits show the mask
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
                           SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,    SIGPWR,  SIGRTMIN};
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
