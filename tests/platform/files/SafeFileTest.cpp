#include "platform/files/SafeFile.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/RuntimeFailure.hpp"
#include "platform/files/DiskDrives.hpp"
#include "platform/files/ExitCleanup.hpp"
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
    try {
        action();
    } catch (const FileFailure& failure) {
        return std::string(failure.what()) + "|" + failure.reason;
    } catch (const RuntimeFailure& failure) {
        return std::string(failure.what()) + "|(no reason given)";
    }
    return "";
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
        fileSystemCalls = {c.fsync, c.renameat};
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

// A process id that no process has: a child that has ended and been waited for.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Temporary files left by a killed run are removed the next time the same destination is
// written, when the process that made them is gone; nothing else is touched.
TEST(SafeFileWriting, StaleTemporaryFilesOfTheDestinationAreRemoved) {
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool directory;
        bool removed;
    };
    const Case cases[] = {
        {".DEST.qv-" + dead + "-0", false, true},
        {".DEST.qv-" + dead + "-17", false, true},
        {".DEST.qv-" + self + "-900", false, true},  // our own id, reused, but not ours
        {".DEST.qv-1-0", false, false},              // its process still runs
        {".OTHER.qv-" + dead + "-0", false, false},  // another destination's
        {".DEST.qv-" + dead + "-x", false, false},   // not a name the writer makes
        {".DEST.qv-" + dead + "-0-1", false, false},
        {".DEST.qv-" + dead + "-5", true, false},    // not a file
        {"DEST.qv-" + dead + "-0", false, false},
    };
    FakeDrives host;
    host.putFile("DEST", "earlier");
    for (const Case& c : cases) {
        if (c.directory) host.makeDirectory(c.name);
        else host.putFile(c.name, "left over");
    }
    // A file this process is still writing for the same destination stays too.
    const std::vector<std::string> before = host.hostNames();
    auto writing = createSafeFile(host.hostPath("DEST"), false);
    std::vector<std::string> made;
    for (const std::string& name : host.hostNames())
        if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
    ASSERT_EQ(1u, made.size());
    auto file = createSafeFile(host.hostPath("DEST"), false);
    EXPECT_TRUE(exists(host.hostPath(made[0]))) << made[0] << " is being written";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!c.removed, exists(host.hostPath(c.name)));
    }
    writing->write("first");
    writing->commit();
    EXPECT_EQ("first", host.fileBytes("DEST"));
    file.reset();
}

}  // namespace
}  // namespace qv
