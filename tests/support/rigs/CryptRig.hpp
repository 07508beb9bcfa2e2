#pragma once
// The encrypt and decrypt dialogues on fake devices, with the screen noted at every tone,
// and the encrypted-file vectors.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "platform/terminal/Screen.hpp"
#include "support/fakes/FakeClock.hpp"
#include "support/fakes/FakeDrives.hpp"
#include "support/fakes/FakeSpeaker.hpp"
#include "support/fakes/FakeTerminal.hpp"
#include "support/files/FileBytes.hpp"
#include "support/rigs/TestRig.hpp"
#include "support/vectors/Json.hpp"
#include "support/vectors/SampleKeys.hpp"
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

// Drives that keep the screen as it stood at each write to an output file (in the console
// and on the terminal) and when each output file was committed (a file without blocks is
// committed while the decrypt command still shows the source's length).
struct WatchedDrives : FakeDrives {
    const Console* console = nullptr;
    const FakeTerminal* terminal = nullptr;
    std::vector<Screen> atWrite;
    std::vector<Screen> shownAtWrite;
    std::vector<Screen> atCommit;

    struct File : OutputFile {
        WatchedDrives& owner;
        std::unique_ptr<OutputFile> inner;
        File(WatchedDrives& o, std::unique_ptr<OutputFile> i) : owner(o), inner(std::move(i)) {}
        void write(std::string_view bytes) override {
            owner.atWrite.push_back(owner.console->screen());
            owner.shownAtWrite.push_back(owner.terminal->shown);
            inner->write(bytes);
        }
        void commit() override {
            owner.atCommit.push_back(owner.console->screen());
            inner->commit();
        }
        std::string accessNotice() const override { return inner->accessNotice(); }
    };
    std::unique_ptr<OutputFile> createFile(const std::string& path, bool secret) override {
        return std::make_unique<File>(*this, FakeDrives::createFile(path, secret));
    }
};

// The key set of the e1 vectors: Block Size 16.
inline KeySet e1Keys(bool printable = false) { return sampleKeys(16, printable ? "Y" : "N"); }

#ifdef QV_TEST_DATA
inline std::string vectorFile(const std::string& name) {
    return test::fileBytes(std::string(QV_TEST_DATA) + "/encrypted/" + name);
}
#endif

// Fake devices, the console and a session prepared as the menu prepares it for items 2
// and 3: the key set entered, the pattern and triplet tables built, loadKeys and warmUp.
struct CryptRig : TestRigWith<FakeTerminal, ScreenSpeaker, WatchedDrives> {
    explicit CryptRig(const KeySet& keys = e1Keys()) {
        speaker.console = &console;
        speaker.clock = &clock;
        drives.console = &console;
        drives.terminal = &terminal;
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

    using TestRigWith::screenText;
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
