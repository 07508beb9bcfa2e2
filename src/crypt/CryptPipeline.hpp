#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "crypt/InputRules.hpp"
#include "engine/BitPatternTable.hpp"
#include "engine/BlockTransform.hpp"
#include "engine/KeySet.hpp"
#include "formats/EncryptedFile.hpp"

namespace qv {

// The one encryption and the one decryption of whole files, shared by the program's
// dialogues and by qvtool: the plain stream, the blocks in file order, the writer's pieces and
// the reader's block scan. The order in which these draw from the generator decides whether
// files made by one decrypt in the other, so it exists once, here.

// What the block transforms run on. The generator has been prepared by the caller (loadKeys,
// then warmUp), the pattern table built and the triplet table sized for the Block Size.
struct Transforms {
    GeneratorState& generator;
    const BitPatternTable& patterns;
    TripletTable& triplets;
};

// Takes the file's bytes as they are ready; may throw RuntimeFailure (a write that failed),
// which ends the work.
using ByteSink = std::function<void(std::string_view bytes)>;

// The source and what surrounds it, held by value (a few kilobytes at most), so that a record
// made from temporaries is safe to keep. The message is a fitted one (fitMessage) that holds
// no header word. The clock (required) seeds the random characters of the pad and of the last
// block.
struct PlainSource {
    std::string bytes;
    bool pad = false;
    std::string message;
    std::function<double()> secondsSinceMidnight;
};

// An encryption's block about to be encrypted: the number-th of the plain stream (from 1), of
// wholeBlocks full blocks; last for the block (or, with one byte short of a block, the two
// blocks) completed after them.
struct EncryptBlock {
    std::size_t number = 0;
    std::size_t wholeBlocks = 0;
    bool last = false;
};

// What a caller may follow of an encryption; any member may be left empty. stage receives the
// transform's stages SpellOut to ReadBack of each block, then Done once the block's bytes
// have been handed to the sink.
struct EncryptEvents {
    std::function<void()> headerStored;
    std::function<void(const EncryptBlock&)> blockStarts;
    StageCallback stage;
};

// Encrypts the source under the key set into an encrypted file handed to sink in pieces: the
// header, each block as it is done, then the filler and the trailer. Requires
// blockSizeUsable(keys.BlockSize). The generator advances by 8 x BlockSize steps a block and
// one step for each filler pair; a failing step throws RuntimeFailure.
void encryptFile(const KeySet& keys, const Transforms& transforms, const PlainSource& source, const ByteSink& sink,
                 const EncryptEvents& events = {});

// A decryption's block about to be decrypted: the number-th found (from 1), completed by the
// file's byte at position (counted from 1).
struct DecryptBlock {
    long number = 0;
    long position = 0;
};

// As for encryption: stage receives Draw to ReadBack of each block, then Done once the
// block's plain bytes have been handed to the sink.
struct DecryptEvents {
    std::function<void(const DecryptBlock&)> blockStarts;
    StageCallback stage;
};

// Decrypts every complete block of the body from start (checkHeader's, or startAnyway's for a
// file processed anyway) and hands each block's plain bytes to sink in file order. The form
// (raw or printable) and the Block Size are the key set's. Requires
// blockSizeUsable(keys.BlockSize); a failing generator step throws RuntimeFailure.
void decryptFile(const KeySet& keys, const Transforms& transforms, std::string_view file, long start,
                 const ByteSink& sink, const DecryptEvents& events = {});

// A file of any size decrypted in constant memory, read in pieces from a source: read puts
// up to `most` bytes at `into` and returns how many, 0 only at the end (it may throw
// RuntimeFailure). Each byte is read once: a pipe serves as well as a file.
struct ByteSource {
    std::function<std::size_t(char* into, std::size_t most)> read;
};

// The first part of a file, read until its header is decided by the bounded scan (the
// same as checkHeader's over the whole file wherever the writer puts the header; not valid
// where no marker has begun by kLatestMarker), and every byte read, from the first on.
struct FileStart {
    HeaderCheck header;
    std::string held;
};
// Reads no further than the header's decision needs: the piece or pieces that hold its first
// hundred bytes, whatever the source holds after them (without end, or gigabytes without a
// header).
FileStart readFileStart(const ByteSource& source);

// decryptFile over the rest of the source after its start: the blocks from position start on
// (the header's or startAnyway's, both within what is held), each block's plain bytes handed
// to sink as it is done.
void decryptStream(const KeySet& keys, const Transforms& transforms, FileStart fileStart, long start,
                   const ByteSource& source, const ByteSink& sink, const DecryptEvents& events = {});

}  // namespace qv
