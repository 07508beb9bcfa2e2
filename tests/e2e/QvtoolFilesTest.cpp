// qvtool encrypt and decrypt against the encrypted-file vectors, run as the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/Json.hpp"
#include "formats/VectorKeys.hpp"
#include "formats/KeyFile.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::Json;
using test::readWholeFile;

const std::string kData = std::string(QV_TEST_DATA) + "/encrypted/";
const std::string kTool = std::string(QV_BINARY_DIR) + "/qvtool";

struct ToolRun {
    int status = -1;
    std::string errors;
};

// Runs qvtool with the arguments as given (no shell), standard error captured.
ToolRun qvtool(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ToolRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.errors.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
        EXPECT_EQ("", test::firstDifference(readWholeFile(kData + entry["file"].str()), readWholeFile(path("out.bin"))));
    }
}

TEST_F(QvtoolFiles, DecryptGivesTheSourcesOrTheFillerExtendedSources) {
    for (const Json& entry : manifest_.items) {
        SCOPED_TRACE(entry["file"].str());
        const std::string keys = keyFile(test::keySetFrom(entry["key_set"]));
        const ToolRun run = qvtool({"decrypt", keys, kData + entry["file"].str(), path("plain.bin")});
        ASSERT_EQ(0, run.status) << run.errors;
        EXPECT_EQ(readWholeFile(kData + entry["decrypts_to"].str()), readWholeFile(path("plain.bin")));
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
                const std::string plain = readWholeFile(path("dec.bin"));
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
        {"fractional Block Size", {"decrypt", fractional, path("small.bin"), path("dest")}, 1, "Block Size"},
        {"key file cut short", {"encrypt", path("short.key"), path("small.bin"), path("dest")}, 1, "Input past end of file"},
        {"key beyond the double range", {"encrypt", path("overflow.key"), path("small.bin"), path("dest")}, 1, "Overflow"},
        {"missing key file", {"encrypt", path("none.key"), path("small.bin"), path("dest")}, 1, "none.key"},
        {"missing source", {"encrypt", good, path("none.bin"), path("dest")}, 1, "none.bin"},
        {"no valid header", {"decrypt", good, path("not-encrypted.bin"), path("dest")}, 1, "--anyway"},
        {"destination directory missing", {"encrypt", good, path("small.bin"), path("no/dest")}, 1, "no/dest"},
        {"no arguments", {"encrypt"}, 2, "usage"},
        {"unknown option", {"decrypt", good, path("small.bin"), path("dest"), "--pad"}, 2, "--pad"},
        {"message without text", {"encrypt", good, path("small.bin"), path("dest"), "--message"}, 2, "--message"},
        {"too many names", {"encrypt", good, path("small.bin"), path("dest"), "extra"}, 2, "usage"},
    };
    writeFile("dest", "earlier contents");
    const auto before = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = qvtool(c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_NE(std::string::npos, run.errors.find(c.says)) << run.errors;
        EXPECT_EQ("earlier contents", readWholeFile(path("dest")));
        EXPECT_EQ(before, entries());  // no temporary file left behind
    }
    EXPECT_EQ(0, qvtool({"encrypt", good, path("limit.bin"), path("dest")}).status);
}

TEST_F(QvtoolFiles, AnywayDecryptsAFileWithoutHeader) {
    const std::string key = keyFile(firstKeys());  // raw form, block size 16
    writeFile("headless.bin", std::string(1 + 32 + 5, 'x'));
    const ToolRun run = qvtool({"decrypt", key, path("headless.bin"), path("dest"), "--anyway"});
    ASSERT_EQ(0, run.status) << run.errors;
    // Raw form processed anyway starts at position 2: two complete blocks of the 37 bytes.
    EXPECT_EQ(32u, readWholeFile(path("dest")).size());
}

TEST_F(QvtoolFiles, LongMessageIsCutTo78Characters) {
    const std::string key = keyFile(firstKeys());
    writeFile("source.bin", std::string(16, 's'));
    const std::string message(100, 'm');
    ASSERT_EQ(0, qvtool({"encrypt", key, path("source.bin"), path("enc.bin"), "--message", message}).status);
    const std::string file = readWholeFile(path("enc.bin"));
    const std::string header = std::string(78, 'm') + "\r\n ({*})\r\n";
    EXPECT_EQ(header, file.substr(0, header.size()));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path("enc.bin").c_str(), &st));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
}

}  // namespace
}  // namespace qv
