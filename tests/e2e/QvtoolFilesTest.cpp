// qvtool encrypt and decrypt against the encrypted-file vectors, run as the built binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "support/files/FileKinds.hpp"
#include "support/terminal/Tmux.hpp"
#include "support/vectors/Json.hpp"
#include "support/vectors/VectorKeys.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using e2e::decodeStatus;
using test::Json;
using test::fileBytes;

const std::string kData = std::string(QV_TEST_DATA) + "/encrypted/";
const std::string kTool = std::string(QV_BINARY_DIR) + "/qvtool";

struct ToolRun {
    int status = -1;  // the exit status, 128 + the signal that ended it, or -1 past the deadline
    std::string errors;
};

struct ToolOptions {
    std::vector<std::string> environment{};  // NAME=value, added to the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t memoryLimit = RLIM_INFINITY;  // of the address space
    double seconds = 30;  // killed after this
};

pid_t startTool(const std::vector<std::string>& args, const ToolOptions& options, int errorsFd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errorsFd, 2);
        // As a shell starts it: the test process may ignore SIGPIPE (for its own pipes), and
        // qvtool leaves a signal it was started with ignored.
        ::signal(SIGPIPE, SIG_DFL);
        for (const auto& setting : options.environment) ::putenv(const_cast<char*>(setting.c_str()));
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        if (options.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        const rlimit memory{options.memoryLimit, options.memoryLimit};
        if (options.memoryLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &memory);
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Runs qvtool with the arguments as given (no shell), standard error captured; one that has
// not ended by the deadline is killed.
ToolRun qvtool(const std::vector<std::string>& args, const ToolOptions& options = {}) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = startTool(args, options, pipeFds[1]);
    ::close(pipeFds[1]);
    ToolRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.errors.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = killed ? -1 : decodeStatus(status);
    return run;
}

// A directory name that messages show without quotes.
std::string withoutBlanks(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '-');
    return name;
}

class QvtoolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvtool-files-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        dir_ = pattern;
        manifest_ = test::readJsonFile(kData + "manifest.json");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
    }

    // Writes the key set as a key file, the way key entry saves it.
    std::string keyFile(const KeySet& keys, const std::string& name = "keys.key") const {
        writeFile(name, writeKeyFile(keys, "test keys"));
        return path(name);
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    KeySet firstKeys() const { return test::keySetFrom(manifest_.items.at(0)["key_set"]); }

    std::string dir_;
    Json manifest_;
};

TEST_F(QvtoolFiles, EncryptGivesEveryVectorFileByteForByte) {
    ASSERT_EQ(12u, manifest_.items.size());
    for (const Json& entry : manifest_.items) {
        SCOPED_TRACE(entry["file"].str());
        const std::string keys = keyFile(test::keySetFrom(entry["key_set"]));
        std::vector<std::string> args{"encrypt", keys, kData + entry["source"].str(), path("out.bin")};
        if (!entry["message"].str().empty()) args.insert(args.end(), {"--message", entry["message"].str()});
        const ToolRun run = qvtool(args);
        ASSERT_EQ(0, run.status) << run.errors;
        EXPECT_EQ("", test::firstDifference(fileBytes(kData + entry["file"].str()), fileBytes(path("out.bin"))));
    }
}

TEST_F(QvtoolFiles, DecryptGivesTheSourcesOrTheFillerExtendedSources) {
    for (const Json& entry : manifest_.items) {
        SCOPED_TRACE(entry["file"].str());
        const std::string keys = keyFile(test::keySetFrom(entry["key_set"]));
        const ToolRun run = qvtool({"decrypt", keys, kData + entry["file"].str(), path("plain.bin")});
        ASSERT_EQ(0, run.status) << run.errors;
        EXPECT_EQ(fileBytes(kData + entry["decrypts_to"].str()), fileBytes(path("plain.bin")));
    }
}

TEST_F(QvtoolFiles, RoundTripsWithPadAndWithEveryRemainder) {
    std::string source;
    for (int i = 0; i < 999; ++i) source.push_back(static_cast<char>((i * 37 + 11) % 256));
    for (const std::string printable : {"Y", "N"}) {
        for (const double blockSize : {16.0, 20.0, 1.0, 1000.0}) {
            for (const bool pad : {false, true}) {
                SCOPED_TRACE(printable + " block size " + std::to_string(blockSize) + (pad ? " pad" : ""));
                KeySet keys = firstKeys();
                keys.Printable = printable;
                keys.BlockSize = blockSize;
                const std::string key = keyFile(keys);
                writeFile("source.bin", source);
                std::vector<std::string> args{"encrypt", key, path("source.bin"), path("enc.bin"), "--message", "m"};
                if (pad) args.push_back("--pad");
                ASSERT_EQ(0, qvtool(args).status);
                ASSERT_EQ(0, qvtool({"decrypt", key, path("enc.bin"), path("dec.bin")}).status);
                const std::string plain = fileBytes(path("dec.bin"));
                if (pad) {
                    const std::size_t at = plain.find("\r\n\r\n" + source + "\r\n");
                    ASSERT_NE(std::string::npos, at);
                    EXPECT_GE(at, 10u);
                    EXPECT_LE(at, 77u);
                } else {
                    // 999 bytes: 7 left over for 16, one short of a block for 20 and 1000, none for 1.
                    EXPECT_EQ("", test::firstDifference(source, plain.substr(0, source.size())));
                    if (blockSize != 1) {
                        EXPECT_EQ("\r\n", plain.substr(source.size(), 2));
                        EXPECT_EQ(0u, plain.size() % static_cast<std::size_t>(blockSize));
                    } else if (printable == "N") {
                        // Blocks of one byte: the trailer's blank and line end come back too.
                        EXPECT_EQ(source.size() + 3, plain.size());
                    }
                }
            }
        }
    }
}

TEST_F(QvtoolFiles, RefusalsLeaveTheDestinationUntouched) {
    const std::string good = keyFile(firstKeys());
    writeFile("small.bin", "hello");
    writeFile("big.bin", std::string(10001, 'b'));
    writeFile("limit.bin", std::string(10000, 'b'));
    writeFile("not-encrypted.bin", "just a text file\r\n");
    KeySet badSize = firstKeys();
    badSize.BlockSize = 1001;
    const std::string tooLarge = keyFile(badSize, "large.key");
    badSize.BlockSize = 16.5;
    const std::string fractional = keyFile(badSize, "fraction.key");
    badSize.BlockSize = 1e300;
    const std::string huge = keyFile(badSize, "huge.key");
    const std::string full = writeKeyFile(firstKeys(), "");
    writeFile("short.key", full.substr(0, full.size() / 2));
    std::string overflowing = full;
    overflowing.replace(overflowing.find("2147483647"), 10, "1E999");
    writeFile("overflow.key", overflowing);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"source above 10000 bytes", {"encrypt", good, path("big.bin"), path("dest")}, 1, "10000"},
        {"Block Size above 1000", {"encrypt", tooLarge, path("small.bin"), path("dest")}, 1, "Block Size"},
        // In the program's number text, not the C library's.
        {"fractional Block Size", {"decrypt", fractional, path("small.bin"), path("dest")}, 1,
         "Block Size 16.5 cannot be used"},
        {"Block Size of 300 digits", {"decrypt", huge, path("small.bin"), path("dest")}, 1,
         "Block Size 1D+300 cannot be used"},
        {"key file cut short", {"encrypt", path("short.key"), path("small.bin"), path("dest")}, 1, "Input past end of file"},
        {"key beyond the double range", {"encrypt", path("overflow.key"), path("small.bin"), path("dest")}, 1, "Overflow"},
        {"missing key file", {"encrypt", path("none.key"), path("small.bin"), path("dest")}, 1, "none.key"},
        {"missing source", {"encrypt", good, path("none.bin"), path("dest")}, 1, "none.bin"},
        {"no valid header", {"decrypt", good, path("not-encrypted.bin"), path("dest")}, 1, "--anyway"},
        {"destination directory missing", {"encrypt", good, path("small.bin"), path("no/dest")}, 1, "no/dest"},
        {"no arguments", {"encrypt"}, 2, "usage"},
        {"unknown option", {"decrypt", good, path("small.bin"), path("dest"), "--pad"}, 2, "--pad"},
        {"message without text", {"encrypt", good, path("small.bin"), path("dest"), "--message"}, 2, "--message"},
        {"message holding the marker", {"encrypt", good, path("small.bin"), path("dest"), "--message", "a ({*}) b"}, 2,
         "--message must not hold \"({*})\""},
        {"message holding the name", {"encrypt", good, path("small.bin"), path("dest"), "--message", "by Quenvarlith"}, 2,
         "--message must not hold \"Quenvarlith\""},
        {"message holding DEL", {"encrypt", good, path("small.bin"), path("dest"), "--message", "a\x7f" "b"}, 2,
         "--message must be one line of text, without the control character U+007F"},
        {"too many names", {"encrypt", good, path("small.bin"), path("dest"), "extra"}, 2, "usage"},
    };
    writeFile("dest", "earlier contents");
    const auto before = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = qvtool(c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_NE(std::string::npos, run.errors.find(c.says)) << run.errors;
        EXPECT_EQ("earlier contents", fileBytes(path("dest")));
        EXPECT_EQ(before, entries());  // no temporary file left behind
    }
    EXPECT_EQ(0, qvtool({"encrypt", good, path("limit.bin"), path("dest")}).status);
}

// A source of 8 GB (sparse, so it costs no disk) in a process allowed 1 GB of memory: read
// only one byte past the limit, it is refused for its size, never loaded.
TEST_F(QvtoolFiles, HugeSourceIsReadOnlyPastTheLimit) {
    const std::string key = keyFile(firstKeys());
    writeFile("huge.bin", "");
    fs::resize_file(path("huge.bin"), std::uintmax_t(8) << 30);
    const ToolRun run = qvtool({"encrypt", key, path("huge.bin"), path("dest")}, {.memoryLimit = rlim_t(1) << 30});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("qvtool: " + path("huge.bin") + ": more than 10000 bytes; files above 10000 bytes cannot be encrypted\n",
              run.errors);
    EXPECT_FALSE(fs::exists(path("dest")));
}

// Decryption streams: a printable file with 256 MB of bytes that are not digits inside its
// body (skipped by the block scan, so it decrypts as the file without them) in a process
// allowed 64 MB of address space, which could not hold it, gives what the file without them
// gives; from a pipe as from a file.
TEST_F(QvtoolFiles, DecryptionOfAFileLargerThanItsMemoryStreams) {
    KeySet keys = firstKeys();
    keys.Printable = "Y";
    const std::string key = keyFile(keys);
    writeFile("source.bin", std::string(5000, 's') + "the end\r\n");
    ASSERT_EQ(0, qvtool({"encrypt", key, path("source.bin"), path("small.enc")}).status);
    ASSERT_EQ(0, qvtool({"decrypt", key, path("small.enc"), path("small.plain")}).status);
    const std::string small = fileBytes(path("small.enc"));
    const std::size_t middle = small.find("\r\n", small.size() / 2);
    {
        std::ofstream out(path("large.enc"), std::ios::binary);
        out << small.substr(0, middle);
        const std::string filler(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) out << filler;
        out << small.substr(middle);
    }
    const ToolOptions limited{.memoryLimit = rlim_t(64) << 20, .seconds = 120};
    const ToolRun fromFile = qvtool({"decrypt", key, path("large.enc"), path("large.plain")}, limited);
    EXPECT_EQ(0, fromFile.status) << fromFile.errors;
    EXPECT_EQ(fileBytes(path("small.plain")), fileBytes(path("large.plain")));
    const e2e::PipedRun fromPipe = e2e::runPiped(
        {"/bin/sh", "-c", "ulimit -v 65536 && cat \"$2\" | \"$0\" decrypt \"$1\" - \"$3\"", kTool, key,
         path("large.enc"), path("piped.plain")},
        120);
    EXPECT_EQ(0, fromPipe.status) << fromPipe.err;
    EXPECT_EQ(fileBytes(path("small.plain")), fileBytes(path("piped.plain")));
}

// Decrypted bytes leave as they are made: fed up to 512 KiB of digits (256 KiB of plain text)
// and its input still open, the tool has written most of them. One that held its output to the
// end, or in pieces of many megabytes, would have written nothing yet, and its memory would
// grow with the file.
TEST_F(QvtoolFiles, DecryptedBytesLeaveAsTheyAreMade) {
    KeySet keys = firstKeys();
    keys.Printable = "Y";
    const std::string key = keyFile(keys);
    int in[2], out[2];
    ASSERT_EQ(0, ::pipe2(in, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(out, O_CLOEXEC));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(kTool.c_str(), kTool.c_str(), "decrypt", key.c_str(), "-", "-", "--anyway", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::string digits;
    while (digits.size() < (512u << 10)) digits += "0123456789ABCDEF";
    std::size_t sent = 0, received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received < (192u << 10) && std::chrono::steady_clock::now() < deadline) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {sent < digits.size() ? in[1] : -1, POLLOUT, 0}};
        if (::poll(p, 2, 1000) <= 0) continue;
        if (p[0].revents != 0) {
            char buffer[1 << 16];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            received += static_cast<std::size_t>(n);
        }
        if (p[1].revents != 0) {
            const ssize_t n = ::write(in[1], digits.data() + sent, digits.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
    }
    EXPECT_GE(received, std::size_t{192} << 10) << "written before the end of the input";
    ::close(in[1]);
    char buffer[1 << 16];
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(0, decodeStatus(status));
}

// A source without end, or a huge one without a header, is refused after a bounded read, in
// memory far below what the source holds: the header is decided within its first hundred
// bytes, and a pipe or device is read no further than 1 GiB. Printable keys, so that the
// bytes processed anyway are skipped quickly (none is a digit).
TEST_F(QvtoolFiles, SourcesWithoutEndAreRefusedAfterABoundedRead) {
    KeySet keys = firstKeys();
    keys.Printable = "Y";
    const std::string key = keyFile(keys);
    {
        std::ofstream(path("huge.bin"));
    }
    fs::resize_file(path("huge.bin"), std::uintmax_t{4} << 30);  // sparse: no disk taken
    const std::string notEncrypted = ": not an encrypted file (no marker and name in the header); --anyway decrypts it "
                                     "all the same\n";
    const std::string endless = ": more than 1 GiB from a pipe or device, more than any encrypted file holds; decrypt it "
                                "from a regular file\n";
    struct Case {
        const char* name;
        std::string command;  // after "ulimit -v", with $0 the tool, $1 the key file, $2 the destination
        std::string err;
    };
    const Case cases[] = {
        {"the zero device", "exec \"$0\" decrypt \"$1\" /dev/zero \"$2\"", "qvtool: /dev/zero" + notEncrypted},
        {"the zero device anyway", "exec \"$0\" decrypt \"$1\" /dev/zero \"$2\" --anyway", "qvtool: /dev/zero" + endless},
        {"a pipe without end anyway", "yes | \"$0\" decrypt \"$1\" - \"$2\" --anyway", "qvtool: standard input" + endless},
        {"a pipe without end to standard output", "yes | \"$0\" decrypt \"$1\" - - --anyway >/dev/null",
         "qvtool: standard input" + endless},
        {"4 GiB without a header", "exec \"$0\" decrypt \"$1\" \"$3\" \"$2\"", "qvtool: " + path("huge.bin") + notEncrypted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::PipedRun run = e2e::runPiped(
            {"/bin/sh", "-c", "ulimit -v 131072 && " + c.command, kTool, key, path("dest"), path("huge.bin")}, 60);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ((std::vector<std::string>{"huge.bin", "keys.key"}), entries());
    }
}

// A hostile file name in a message reaches the terminal quoted, its control characters as
// escapes a shell reads back: no escape byte that would retitle the terminal or ask it for a
// report, no DEL, and no pattern a pasted name would expand. A name with nothing to quote
// stays as it is (the other tests hold that).
TEST_F(QvtoolFiles, NamesInMessagesAreQuoted) {
    const std::string key = keyFile(firstKeys());
    struct Case {
        std::string name;
        std::string quoted;  // after the directory
    };
    const Case cases[] = {
        {"e\x1b]2;X\x07 it's", "e'$'\\033'']2;X'$'\\007'' it'\\''s'"},
        {"all*", "all*'"},
        {"one?", "one?'"},
        {"[ab]", "[ab]'"},
        {"rub\x7fout", "rub'$'\\177''out'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        writeFile(c.name, "not encrypted\r\n");
        const ToolRun run = qvtool({"decrypt", key, path(c.name), path("dest")});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("qvtool: '" + dir_ + "/" + c.quoted +
                      ": not an encrypted file (no marker and name in the header); --anyway decrypts it all the same\n",
                  run.errors);
        EXPECT_EQ(std::string::npos, run.errors.find_first_of("\x1b\x7f"));
    }
}

TEST_F(QvtoolFiles, AnywayDecryptsAFileWithoutHeader) {
    const std::string key = keyFile(firstKeys());  // raw form, block size 16
    writeFile("headless.bin", std::string(1 + 32 + 5, 'x'));
    const ToolRun run = qvtool({"decrypt", key, path("headless.bin"), path("dest"), "--anyway"});
    ASSERT_EQ(0, run.status) << run.errors;
    // Raw form processed anyway starts at position 2: two complete blocks of the 37 bytes.
    EXPECT_EQ(32u, fileBytes(path("dest")).size());
}

TEST_F(QvtoolFiles, LongMessageIsCutTo78Characters) {
    const std::string key = keyFile(firstKeys());
    writeFile("source.bin", std::string(16, 's'));
    // Only what reaches the file is checked: a marker past the 78th character is cut away.
    const std::string message = std::string(78, 'm') + "({*})" + std::string(17, 'm');
    ASSERT_EQ(0, qvtool({"encrypt", key, path("source.bin"), path("enc.bin"), "--message", message}).status);
    const std::string file = fileBytes(path("enc.bin"));
    const std::string header = std::string(78, 'm') + "\r\n ({*})\r\n";
    EXPECT_EQ(header, file.substr(0, header.size()));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path("enc.bin").c_str(), &st));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
}

// Every kind of destination for a decryption (whose output is known): what is accepted is
// replaced as told, what is refused is named with its reason, and nothing else changes.
TEST_F(QvtoolFiles, DestinationOfEachKind) {
    const Json& vector = manifest_.items.at(0);
    const std::string key = keyFile(test::keySetFrom(vector["key_set"]));
    const std::string plain = fileBytes(kData + vector["decrypts_to"].str());
    const mode_t newMode = 0666 & ~test::currentUmask();
    for (const auto& c : test::kDestinationKinds) {
        SCOPED_TRACE(c.name);
        const std::string place = path("to-" + withoutBlanks(c.name));
        fs::create_directory(place);
        test::makeKind(place, "DEST", c.kind);
        const test::Snapshot before = test::snapshot(place);
        const ToolRun run = qvtool({"decrypt", key, kData + vector["file"].str(), place + "/DEST"});
        if (c.taken) {
            EXPECT_EQ(0, run.status) << run.errors;
            EXPECT_EQ(test::describe(test::afterWriting(before, "DEST", plain, newMode)), test::describe(test::snapshot(place)));
        } else {
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("qvtool: " + place + "/DEST: " + c.message + ": " + c.reason + "\n", run.errors);
            EXPECT_EQ(test::describe(before), test::describe(test::snapshot(place)));
        }
    }
}

// Every kind of source for an encryption, each run with a deadline. Unlike the program, which
// must never wait on one, the tool reads a FIFO (waiting for a writer that comes late) and a
// character device (the zero device, refused for its size after 10001 bytes).
TEST_F(QvtoolFiles, SourceOfEachKind) {
    const std::string key = keyFile(firstKeys());
    struct Case {
        const char* name;
        test::Kind kind;
        bool taken;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", test::Kind::Missing, false, "File not found: No such file or directory"},
        {"regular", test::Kind::Regular, true, ""},
        {"read-only", test::Kind::ReadOnly, true, ""},
        {"symlink to a file", test::Kind::LinkToFile, true, ""},
        {"dangling symlink", test::Kind::DanglingLink, false, "File not found: No such file or directory"},
        {"FIFO", test::Kind::Fifo, true, ""},
        {"device", test::Kind::Device, false, "more than 10000 bytes; files above 10000 bytes cannot be encrypted"},
        {"socket", test::Kind::Socket, false, "Permission denied: a socket, not a regular file, FIFO or character device to read"},
        {"directory", test::Kind::Directory, false, "Permission denied: a directory, not a regular file, FIFO or character device to read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string place = path("from-" + withoutBlanks(c.name));
        fs::create_directory(place);
        test::makeKind(place, "SRC", c.kind);
        const test::Snapshot before = test::snapshot(place);
        const pid_t writer = c.kind == test::Kind::Fifo ? ::fork() : 0;
        if (c.kind == test::Kind::Fifo && writer == 0) {
            // Late, so that a reader that does not wait for its writer finds no one; and not
            // for ever where no reader comes.
            ::usleep(300000);
            ::alarm(5);
            std::ofstream(place + "/SRC") << "through a FIFO";
            ::_exit(0);
        }
        const ToolRun run = qvtool({"encrypt", key, place + "/SRC", place + "/DEST"}, {.seconds = 5});
        if (writer > 0) ::waitpid(writer, nullptr, 0);
        if (c.taken) {
            EXPECT_EQ(0, run.status) << run.errors;
            ASSERT_EQ(0, qvtool({"decrypt", key, place + "/DEST", place + "/BACK"}).status);
            const std::string expected = c.kind == test::Kind::Fifo ? "through a FIFO" : fileBytes(place + "/SRC");
            EXPECT_EQ(expected, fileBytes(place + "/BACK").substr(0, expected.size()));
        } else {
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("qvtool: " + place + "/SRC: " + c.reason + "\n", run.errors);
            EXPECT_EQ(test::describe(before), test::describe(test::snapshot(place)));
        }
    }
}

// A destination that is the file read, by any name: refused before anything is written, the
// file unchanged, both named.
TEST_F(QvtoolFiles, DestinationThatIsTheSourceOrTheKeyFile) {
    const Json& vector = manifest_.items.at(0);
    const std::string key = keyFile(test::keySetFrom(vector["key_set"]));
    const std::string encrypted = fileBytes(kData + vector["file"].str());
    writeFile("f.enc", encrypted);
    ASSERT_EQ(0, ::symlink("f.enc", path("link.enc").c_str()));
    ASSERT_EQ(0, ::link(path("f.enc").c_str(), path("hard.enc").c_str()));
    const std::string sameAsSource = "the destination %s is the same file as the source " + path("f.enc");
    struct Case {
        const char* name;
        std::string verb, keyArg, dest;
        std::string says;
    };
    const Case cases[] = {
        {"decrypt to the same name", "decrypt", key, path("f.enc"), path("f.enc")},
        {"decrypt through a symbolic link", "decrypt", key, path("link.enc"), path("link.enc")},
        {"decrypt to a hard link", "decrypt", key, path("hard.enc"), path("hard.enc")},
        {"encrypt to the same name", "encrypt", key, path("f.enc"), path("f.enc")},
        {"encrypt through a symbolic link", "encrypt", key, path("link.enc"), path("link.enc")},
        {"decrypt over the key file", "decrypt", key, key, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = entries();
        const ToolRun run = qvtool({c.verb, c.keyArg, path("f.enc"), c.dest});
        EXPECT_EQ(2, run.status);
        const std::string expected =
            c.says.empty() ? "qvtool: the destination " + key + " is the same file as the key file " + key +
                                 ", which writing it would destroy; nothing written\n"
                           : "qvtool: the destination " + c.says + " is the same file as the source " + path("f.enc") +
                                 ", which writing it would destroy; nothing written\n";
        EXPECT_EQ(0u, run.errors.find(expected)) << run.errors;
        EXPECT_EQ(encrypted, fileBytes(path("f.enc")));
        EXPECT_EQ(before, entries());
    }
    // Standard output that is the source: "-" on the far side of one file.
    const e2e::PipedRun appended = e2e::runPiped(
        {"/bin/sh", "-c", "\"$0\" decrypt \"$1\" \"$2\" - >> \"$2\"", kTool, key, path("f.enc")});
    EXPECT_EQ(2, appended.status);
    EXPECT_EQ(0u, appended.err.find("qvtool: the destination standard output is the same file as the source " +
                                    path("f.enc")))
        << appended.err;
    EXPECT_EQ(encrypted, fileBytes(path("f.enc")));
}

// Files on two devices may share an inode number: the first file made on each of two fresh
// memory file systems (mounted in a namespace of our own) has the same one. A destination that
// is such a file, not the key file, is written.
TEST_F(QvtoolFiles, ADestinationOnAnotherDeviceWithTheSameInodeIsWritten) {
    const Json& vector = manifest_.items.at(0);
    writeFile("keys.key", writeKeyFile(test::keySetFrom(vector["key_set"]), "test keys"));
    const std::string script =
        "mkdir a b && mount -t tmpfs none a && mount -t tmpfs none b || exit 77\n"
        "cp keys.key a/keys.key && echo earlier > b/out\n"
        "[ \"$(stat -c %i a/keys.key)\" = \"$(stat -c %i b/out)\" ] || exit 78\n"
        "\"$0\" decrypt a/keys.key \"$1\" b/out || exit\n"
        "cmp -s b/out \"$2\"";
    const e2e::PipedRun run =
        e2e::runPiped({"unshare", "-rm", "/bin/sh", "-c", "cd \"$3\" && " + script, kTool, kData + vector["file"].str(),
                       kData + vector["decrypts_to"].str(), dir_},
                      30);
    if (run.status == 77 || (run.status == 1 && run.err.find("unshare") == 0))
        GTEST_SKIP() << "no mount namespace here: " << run.err;
    ASSERT_NE(78, run.status) << "the two files did not share an inode number";
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
}

// Key files and sources through pipes: a named FIFO, process substitution, and "-" for
// either; "--" ends the options, so a file named like one can be given.
TEST_F(QvtoolFiles, PipesForKeysAndSourcesAndTheEndOfOptions) {
    const Json& vector = manifest_.items.at(0);
    const std::string key = keyFile(test::keySetFrom(vector["key_set"]));
    const std::string plain = fileBytes(kData + vector["decrypts_to"].str());
    const std::string file = kData + vector["file"].str();
    writeFile("-x", fileBytes(file));
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"process substitution for both", "exec \"$0\" decrypt <(cat \"$1\") <(cat \"$2\") -"},
        {"the key file on standard input", "exec \"$0\" decrypt - \"$2\" - < \"$1\""},
        {"the key file as /dev/stdin", "exec \"$0\" decrypt /dev/stdin \"$2\" - < \"$1\""},
        {"the source through a named FIFO", "mkfifo \"$3/fifo\" && { cat \"$2\" > \"$3/fifo\" & } && "
                                            "\"$0\" decrypt \"$1\" \"$3/fifo\" -; s=$?; rm \"$3/fifo\"; exit $s"},
        {"a file named like an option after --", "cd \"$3\" && exec \"$0\" decrypt -- \"$1\" -x -"},
        {"an option after the names", "exec \"$0\" decrypt \"$1\" \"$2\" - --anyway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::PipedRun run = e2e::runPiped({"/bin/bash", "-c", c.script, kTool, key, file, dir_});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(plain, run.out);
    }
    // --name=value beside --name value.
    writeFile("short.txt", "short");
    const e2e::PipedRun joined = e2e::runPiped({kTool, "encrypt", "--message=a b", key, path("short.txt"), "-"});
    EXPECT_EQ(0, joined.status) << joined.err;
    EXPECT_EQ(0u, joined.out.find("a b\r\n ({*})\r\n")) << joined.out;
    // Help anywhere: after the arguments, or among them.
    const e2e::PipedRun help = e2e::runPiped({kTool, "decrypt", key, "--help", file});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("usage: qvtool decrypt KEYFILE SOURCE DEST [--anyway] [--long-warm-up]\n", help.out);
    const e2e::PipedRun helpFirst = e2e::runPiped({kTool, "--help", "decrypt"});
    EXPECT_EQ(0, helpFirst.status);
    EXPECT_EQ(0u, helpFirst.out.find("usage: qvtool stream")) << helpFirst.out;
}

// A write that fails at the end: the flush to the disk (made to fail by a preloaded hook), a
// file past the size limit (SIGXFSZ is ignored, so the write fails with EFBIG instead of
// killing the tool), a write that takes nothing (the hook again: a full disk, not a loop for
// ever). The file and the reason are named; the earlier file and the directory
// stay as they were.
TEST_F(QvtoolFiles, FailedWriteKeepsTheEarlierFile) {
    const std::string key = keyFile(firstKeys());
    writeFile("source.bin", std::string(10000, 's'));
    struct Case {
        const char* name;
        ToolOptions options;
        const char* reason;
    };
    const Case cases[] = {
        {"the flush fails", {.environment = {"LD_PRELOAD=" QV_FSYNC_HOOK, "QV_FSYNC=fail"}},
         "Device I/O error: write failed: Input/output error"},
        {"past the file size limit", {.fileSizeLimit = 4096}, "Disk full: write failed: File too large"},
        {"a write takes nothing", {.environment = {"LD_PRELOAD=" QV_FSYNC_HOOK, "QV_WRITE=zero"}, .seconds = 10},
         "Disk full: write failed: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("dest", "earlier contents");
        const auto before = entries();
        const ToolRun run = qvtool({"encrypt", key, path("source.bin"), path("dest")}, c.options);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("qvtool: " + path("dest") + ": " + c.reason + "\n", run.errors);
        EXPECT_EQ("earlier contents", fileBytes(path("dest")));
        EXPECT_EQ(before, entries());
    }
}

// Stopped at its flush, its temporary file (decrypted plain text) written beside the
// destination, then signalled, by each terminating signal a user or a tool may send: the tool
// takes the temporary file with it and ends by the signal, and the earlier file stays.
TEST_F(QvtoolFiles, SignalWhileWritingLeavesNoTemporaryFile) {
    const Json& vector = manifest_.items.at(0);
    const std::string key = keyFile(test::keySetFrom(vector["key_set"]));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                             SIGPROF}) {
        SCOPED_TRACE(signal);
        writeFile("dest", "earlier contents");
        const auto before = entries();
        const ToolOptions options{.environment = {"LD_PRELOAD=" QV_FSYNC_HOOK, "QV_FSYNC=stop"}};
        const int errors = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = startTool({"decrypt", key, kData + vector["file"].str(), path("dest")}, options, errors);
        ::close(errors);
        // A failed assertion must not leave the tool stopped: it would hold the test's output
        // open, and ctest would wait for it for ever.
        struct Reaper {
            pid_t pid;
            ~Reaper() {
                if (pid <= 0) return;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } reaper{pid};
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pid_t waited = 0;
        while ((waited = ::waitpid(pid, &status, WNOHANG | WUNTRACED)) == 0 && std::chrono::steady_clock::now() < deadline)
            ::usleep(1000);
        if (waited == pid && !WIFSTOPPED(status)) reaper.pid = 0;  // it has ended by itself
        ASSERT_TRUE(waited == pid && WIFSTOPPED(status)) << "qvtool did not stop at its flush";
        const auto writing = entries();
        ASSERT_EQ(before.size() + 1, writing.size());  // the temporary file beside the destination
        EXPECT_EQ("earlier contents", fileBytes(path("dest")));
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        reaper.pid = 0;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ("earlier contents", fileBytes(path("dest")));
        EXPECT_EQ(before, entries());
    }
}

// The tool in a pipe: the plain text in, the encrypted file through a second tool, the plain
// text (and what completed its last block) out.
TEST_F(QvtoolFiles, PipeRoundTrip) {
    const std::string key = keyFile(firstKeys());
    const std::string plain = "a letter to send\r\nin two lines\r\n";
    writeFile("plain.txt", plain);
    const e2e::PipedRun run = e2e::runPiped(
        {"/bin/sh", "-c", "\"$0\" encrypt \"$1\" - - < \"$2\" | \"$0\" decrypt \"$1\" - -", kTool, key, path("plain.txt")});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(plain, run.out.substr(0, plain.size()));
    EXPECT_EQ(0u, run.out.size() % 16);
    EXPECT_EQ((std::vector<std::string>{"keys.key", "plain.txt"}), entries());
}

// "-" as SOURCE and DEST: the bytes of a file through standard input and output, nothing on
// standard output when anything fails, and no terminal on either side.
TEST_F(QvtoolFiles, StandardInputAndOutput) {
    const Json& vector = manifest_.items.at(1);  // a message and raw bytes
    const std::string key = keyFile(test::keySetFrom(vector["key_set"]));
    const std::string encrypted = fileBytes(kData + vector["file"].str());
    KeySet failing = firstKeys();
    failing.M = 0;
    const std::string failingKey = keyFile(failing, "failing.key");
    // Processed anyway from a pipe as from the file: the body starts at the first bytes held.
    const std::string headless = "no header: " + std::string(200, 'h');
    writeFile("headless.bin", headless);
    ASSERT_EQ(0, qvtool({"decrypt", key, path("headless.bin"), path("headless.plain"), "--anyway"}).status);
    const std::string headlessPlain = fileBytes(path("headless.plain"));
    ASSERT_FALSE(headlessPlain.empty());
    using e2e::PipedTerminal;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        PipedTerminal terminal;
        int status;
        std::string out, err;
    };
    const std::string encryptUsage = "usage: qvtool encrypt KEYFILE SOURCE DEST [--message TEXT] [--pad] [--long-warm-up]\n";
    const Case cases[] = {
        {"encrypt to standard output", {"encrypt", key, kData + vector["source"].str(), "-", "--message", vector["message"].str()},
         "", PipedTerminal::None, 0, encrypted, ""},
        {"encrypt from standard input", {"encrypt", key, "-", "-", "--message", vector["message"].str()},
         fileBytes(kData + vector["source"].str()), PipedTerminal::None, 0, encrypted, ""},
        {"decrypt from standard input", {"decrypt", key, "-", "-"}, encrypted, PipedTerminal::None, 0,
         fileBytes(kData + vector["decrypts_to"].str()), ""},
        {"a source above 10000 bytes", {"encrypt", key, "-", "-"}, std::string(10001, 's'), PipedTerminal::None, 1, "",
         "qvtool: standard input: more than 10000 bytes; files above 10000 bytes cannot be encrypted\n"},
        {"not an encrypted file", {"decrypt", key, "-", "-"}, "plain words\r\n", PipedTerminal::None, 1, "",
         "qvtool: standard input: not an encrypted file (no marker and name in the header); --anyway decrypts it all "
         "the same\n"},
        {"a generator that fails", {"encrypt", failingKey, "-", "-"}, "plain words", PipedTerminal::None, 1, "",
         "qvtool: the generator failed during the warm-up: Division by zero\n"},
        {"the key file from standard input", {"decrypt", "-", kData + vector["file"].str(), "-"},
         writeKeyFile(test::keySetFrom(vector["key_set"]), ""), PipedTerminal::None, 0,
         fileBytes(kData + vector["decrypts_to"].str()), ""},
        {"standard input twice", {"decrypt", "-", "-", "-"}, "", PipedTerminal::None, 2, "",
         "qvtool: KEYFILE and SOURCE cannot both be -: standard input can be read once\n"
         "usage: qvtool decrypt KEYFILE SOURCE DEST [--anyway] [--long-warm-up]\n"},
        {"a terminal as standard input", {"encrypt", key, "-", path("out.bin")}, "", PipedTerminal::Input, 2, "",
         "qvtool: standard input is a terminal; give SOURCE - a file or a pipe\n" + encryptUsage},
        {"a terminal named as the source", {"encrypt", key, "/dev/stdin", path("out.bin")}, "", PipedTerminal::Input, 1,
         "", "qvtool: /dev/stdin: a terminal; give a file or a pipe\n"},
        {"a terminal named as the key file", {"decrypt", "/dev/stdin", kData + vector["file"].str(), "-"}, "",
         PipedTerminal::Input, 1, "", "qvtool: /dev/stdin: a terminal; give a file or a pipe\n"},
        {"a file without header anyway from standard input", {"decrypt", key, "-", "-", "--anyway"}, headless,
         PipedTerminal::None, 0, headlessPlain, ""},
        {"a terminal as standard output", {"encrypt", key, "-", "-"}, "", PipedTerminal::Output, 2, "",
         "qvtool: standard output is a terminal; send DEST - to a file or a pipe\n" + encryptUsage},
        {"a terminal for decrypted text", {"decrypt", key, kData + vector["file"].str(), "-"}, "", PipedTerminal::Output, 2,
         "", "qvtool: standard output is a terminal; send DEST - to a file or a pipe\n"
             "usage: qvtool decrypt KEYFILE SOURCE DEST [--anyway] [--long-warm-up]\n"},
    };
    const auto before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const e2e::PipedRun run = e2e::runPiped(argv, 10, c.input, c.terminal);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ("", test::firstDifference(c.out, run.out));
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(before, entries());
    }
    // Standard output that cannot take the file: the reason, and a failure.
    if (::access("/dev/full", W_OK) == 0) {
        const e2e::PipedRun full = e2e::runPiped(
            {"/bin/sh", "-c", "\"$0\" encrypt \"$1\" \"$2\" - > /dev/full", kTool, key, kData + vector["source"].str()});
        EXPECT_EQ(1, full.status);
        EXPECT_EQ("qvtool: cannot write to standard output: Disk full: No space left on device\n", full.err);
    }
    // Closed standard streams: said as closed, and no file opened takes their place (the key
    // file opened as descriptor 1 would pass for standard output, or 0 for standard input).
    struct Closed {
        const char* name;
        const char* command;
        const char* err;
    };
    const Closed closed[] = {
        {"standard output", "exec \"$0\" encrypt \"$1\" \"$2\" - >&-", "qvtool: standard output is closed\n"},
        {"standard input", "exec \"$0\" encrypt \"$1\" - \"$3\" <&-", "qvtool: standard input is closed\n"},
        {"help to standard output", "exec \"$0\" --help >&-", "qvtool: standard output is closed\n"},
    };
    for (const Closed& c : closed) {
        SCOPED_TRACE(c.name);
        const e2e::PipedRun run =
            e2e::runPiped({"/bin/sh", "-c", c.command, kTool, key, kData + vector["source"].str(), path("out.bin")});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(before, entries());
    }
}

}  // namespace
}  // namespace qv
