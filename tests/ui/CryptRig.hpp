#pragma once
// The encrypt and decrypt dialogues on fake devices, with the screen noted at every tone,
// and the encrypted-file vectors with their key sets.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "fakes/FakeClock.hpp"
#include "fakes/FakeDrives.hpp"
#include "fakes/FakeSpeaker.hpp"
#include "fakes/FakeTerminal.hpp"
#include "fakes/TestRig.hpp"
#include "platform/Screen.hpp"
#include "ui/Console.hpp"
#include "ui/Session.hpp"

namespace qv::crypt {

// A speaker that keeps the screen as it stood when each tone began (the progress display
// shows its text before or after its tone), and can let time pass with each tone.
struct ScreenSpeaker : FakeSpeaker {
    using FakeSpeaker::FakeSpeaker;
    const Console* console = nullptr;
    FakeClock* clock = nullptr;
    bool keepScreens = true;
    double secondsPerTone = 0;  // the clock moves on by this much at every tone
    std::vector<Screen> screens;

    void play(double hertz, double seconds) override {
        FakeSpeaker::play(hertz, seconds);
        if (keepScreens) screens.push_back(console->screen());
        if (clock && secondsPerTone > 0) clock->advance(secondsPerTone);
    }
};

// Drives that keep the screen as it stood when each output file was committed (a file
// without blocks is committed while the decrypt command still shows the source's length).
struct WatchedDrives : FakeDrives {
    const Console* console = nullptr;
    std::vector<Screen> atCommit;

    struct File : OutputFile {
        WatchedDrives& owner;
        std::unique_ptr<OutputFile> inner;
        File(WatchedDrives& o, std::unique_ptr<OutputFile> i) : owner(o), inner(std::move(i)) {}
        void write(std::string_view bytes) override { inner->write(bytes); }
        void commit() override {
            owner.atCommit.push_back(owner.console->screen());
            inner->commit();
        }
    };
    std::unique_ptr<OutputFile> createFile(const std::string& path, bool secret) override {
        return std::make_unique<File>(*this, FakeDrives::createFile(path, secret));
    }
};

inline double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The key set of the e1 vectors: Block Size 16.
inline KeySet e1Keys(bool printable = false) {
    KeySet k;
    k.M = 2147483647;
    k.O = 10;
    k.R = 28;
    k.B = fromBits(0x4005555555567A89);
    k.D = fromBits(0x3F847AE147AE147B);
    k.X = 1000000007;
    k.Y = 999999937;
    k.Z = 123456789;
    k.Begin = 1;
    k.BlockSize = 16;
    k.Printable = printable ? "Y" : "N";
    return k;
}

inline std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

#ifdef QV_TEST_DATA
inline std::string vectorFile(const std::string& name) {
    return readHostFile(std::string(QV_TEST_DATA) + "/encrypted/" + name);
}

// One entry of tests/data/encrypted/manifest.json.
struct Vector {
    std::string file, source, message, decryptsTo;
    KeySet keys;
};

// The manifest's entries; its layout is fixed (one field per line), so a search per field
// within each entry reads it.
inline std::vector<Vector> encryptedVectors() {
    const std::string manifest = vectorFile("manifest.json");
    std::vector<Vector> vectors;
    const std::string fileKey = "\"file\": \"";
    for (std::size_t at = manifest.find(fileKey); at != std::string::npos;) {
        const std::size_t next = manifest.find(fileKey, at + 1);
        const std::string entry = manifest.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        auto text = [&](const std::string& field) {
            const std::string key = "\"" + field + "\": \"";
            const std::size_t from = entry.find(key);
            if (from == std::string::npos) return std::string();
            const std::size_t start = from + key.size();
            return entry.substr(start, entry.find('"', start) - start);
        };
        auto bits = [&](const std::string& field) {
            const std::size_t from = entry.find("\"" + field + "\": {");
            const std::size_t b = entry.find("\"bits\": \"", from);
            return fromBits(std::stoull(entry.substr(b + 9, 16), nullptr, 16));
        };
        Vector v;
        v.file = text("file");
        v.source = text("source");
        v.message = text("message");
        v.decryptsTo = text("decrypts_to");
        v.keys.M = bits("M");
        v.keys.O = bits("O");
        v.keys.R = bits("R");
        v.keys.B = bits("B");
        v.keys.D = bits("D");
        v.keys.X = bits("X");
        v.keys.Y = bits("Y");
        v.keys.Z = bits("Z");
        v.keys.Begin = bits("Begin");
        v.keys.BlockSize = bits("BlockSize");
        v.keys.Printable = text("Printable");
        vectors.push_back(v);
    }
    return vectors;
}
#endif

// Fake devices, the console and a session prepared as the menu prepares it for items 2
// and 3: the key set entered, the pattern and triplet tables built, loadKeys and warmUp.
struct CryptRig {
    FakeTerminal terminal;
    FakeClock clock;
    ScreenSpeaker speaker{&clock};
    WatchedDrives drives;
    Console console{terminal, speaker, clock, drives};
    Session session{console};

    explicit CryptRig(const KeySet& keys = e1Keys()) {
        speaker.console = &console;
        speaker.clock = &clock;
        drives.console = &console;
        buildBitPatternTable(session.patterns);
        useKeys(keys);
    }

    void useKeys(const KeySet& keys) {
        session.keys = keys;
        session.keysEntered = true;
        if (blockSizeUsable(keys.BlockSize)) sizeTripletTable(session.triplets, keys.BlockSize);
        prepare();
    }
    // What the menu does before each command.
    void prepare() {
        loadKeys(session.generator, session.keys);
        warmUp(session.generator);
    }

    void type(std::string_view chars) { terminal.type(chars); }
    void typeLine(std::string_view chars) {
        terminal.type(chars);
        terminal.typeKey(kEnter);
    }

    // Keys for the encrypt dialogue up to the confirmation, answered with Y.
    void encryptChoice(const std::string& source, bool pad, const std::string& destination,
                       const std::string& destinationDrive = "c") {
        type("c");
        typeLine(source);
        type(pad ? "y" : "n");
        type(destinationDrive);
        typeLine(destination);
        type("y");
    }
    // Keys for the whole encrypt dialogue on drive C:, the key on the timing screen included.
    void encryptKeys(const std::string& source, bool pad, const std::string& destination,
                     const std::string& message = "", bool finalKey = true) {
        encryptChoice(source, pad, destination);
        typeLine(message);
        if (finalKey) type(" ");
    }
    // Keys for the decrypt dialogue on drive C: (no answer for the warning, no final key).
    void decryptNames(const std::string& source, const std::string& destination) {
        type("c");
        typeLine(source);
        type("c");
        typeLine(destination);
    }

    std::string file(const std::string& name) const { return drives.fileBytes(name).value_or("(no file)"); }
    bool exists(const std::string& name) const { return drives.fileBytes(name).has_value(); }

    std::string trimmedRow(int row) const { return TestRig::trimmed(console.rowText(row)); }
    std::string screenText() const { return screenText(console.screen()); }

    static std::string rowOf(const Screen& screen, int row) {
        std::string text(kColumns, ' ');
        for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(screen.at(row, c).ch);
        return TestRig::trimmed(text);
    }
    static std::string screenText(const Screen& screen) {
        std::string text;
        for (int r = 1; r <= kRows; ++r) text += rowOf(screen, r) + "\n";
        return text;
    }

    // The screens at tones from..to (exclusive), each headed by "== <Hz> Hz": the form of the
    // golden files of the progress display.
    std::string toneScreens(std::size_t from, std::size_t to) const {
        std::string text;
        for (std::size_t i = from; i < to && i < speaker.tones.size(); ++i) {
            text += "== " + std::to_string(static_cast<int>(speaker.tones[i].hertz)) + " Hz\n";
            text += screenText(speaker.screens[i]);
        }
        return text;
    }
    std::vector<double> toneHertz() const {
        std::vector<double> hertz;
        for (const auto& t : speaker.tones) hertz.push_back(t.hertz);
        return hertz;
    }
};

}  // namespace qv::crypt
