// The decoder of the languages' compressed texts, held to streams the standard encoder made
// (Python's zlib, raw deflate: zlib.compressobj(9, zlib.DEFLATED, -15, 9), level 0 for the
// stored block) and to streams written bit by bit that it must refuse.
#include "base/Inflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// b"Stored, as it is." at level 0: one stored block.
const uint8_t kStored[] = {
    0x01, 0x11, 0x00, 0xee, 0xff, 0x53, 0x74, 0x6f, 0x72, 0x65, 0x64, 0x2c, 0x20, 0x61, 0x73, 0x20,
    0x69, 0x74, 0x20, 0x69, 0x73, 0x2e,
};
const char kStoredText[] = "Stored, as it is.";

// One block of the fixed codes, with a match back into its own text.
const uint8_t kFixed[] = {
    0x73, 0xcb, 0xac, 0x48, 0x4d, 0x51, 0xf0, 0x28, 0x4d, 0x4b, 0xcb, 0x4d, 0xcc, 0x53, 0x48, 0xce,
    0x4f, 0x49, 0x2d, 0xd6, 0x51, 0x48, 0xc3, 0x14, 0xd4, 0x03, 0x00,
};
const char kFixedText[] = "Fixed Huffman codes, fixed Huffman codes.";

// One block of codes of its own (a dynamic block).
const uint8_t kDynamic[] = {
    0x45, 0x8f, 0xdb, 0x0d, 0xc3, 0x20, 0x0c, 0x45, 0x57, 0xb9, 0x03, 0x54, 0x1d, 0xa0, 0xff, 0xd9,
    0xa0, 0x0b, 0x58, 0xc5, 0x01, 0x54, 0x62, 0x23, 0x9b, 0x34, 0xcd, 0xf6, 0xa5, 0xa1, 0x8f, 0x1f,
    0x24, 0xae, 0xaf, 0x0f, 0x87, 0x6b, 0x62, 0x38, 0xb7, 0xb5, 0xc2, 0x2b, 0xd3, 0xdd, 0xd1, 0x7a,
    0x50, 0x48, 0xe2, 0x4a, 0x91, 0xa1, 0xf3, 0x71, 0xaf, 0x6c, 0xae, 0x82, 0x2d, 0x29, 0x6c, 0x15,
    0x47, 0x6e, 0x97, 0x23, 0x6f, 0xfc, 0x6c, 0xfe, 0x2d, 0x69, 0x3f, 0xec, 0xb7, 0xea, 0x20, 0x63,
    0xdc, 0xb9, 0x36, 0xdc, 0x74, 0xa9, 0xc6, 0xee, 0x1c, 0x90, 0x65, 0xf0, 0x4c, 0xa3, 0xd1, 0x82,
    0x39, 0x17, 0x3e, 0x81, 0x24, 0x80, 0xde, 0x60, 0x04, 0xbe, 0x69, 0xe8, 0xab, 0x2a, 0x65, 0x1f,
    0x4c, 0xe1, 0xfe, 0xd8, 0x47, 0xed, 0x8c, 0xe9, 0xc1, 0xb6, 0xff, 0xed, 0x92, 0x96, 0x30, 0x84,
    0x9d, 0x96, 0xaf, 0x0d, 0x39, 0x26, 0x89, 0x25, 0x7b, 0x3a, 0x61, 0xcb, 0x2d, 0xfd, 0xe7, 0x59,
    0x9c, 0xad, 0x37, 0x3e, 0x12, 0x47, 0xa6, 0x16, 0xd8, 0x86, 0x82, 0xe8, 0x41, 0x40, 0x76, 0x14,
    0x95, 0xd8, 0xff, 0xd2, 0x12, 0x8d, 0xea, 0x9c, 0xb9, 0x84, 0xb7, 0x48, 0x9f, 0x79, 0xd2, 0x4d,
    0x3a, 0xe3, 0x8c, 0x17,
};
const char kDynamicText[] =
    "The setup speaks the language of the person who runs it: the texts of the other "
    "languages are kept compressed in the program file, and a run decodes only the one it "
    "speaks. Every language holds the same texts as English, with the same inserts in the "
    "same order, and no text is longer than the field it is shown in. ";

// b"a" * 300: one literal, then matches at distance 1 that copy what they are writing.
const uint8_t kOverlap[] = {0x4b, 0x4c, 0x1c, 0x05, 0xc4, 0x02, 0x00};

// Three fixed blocks, the first two ended by a flush (each an empty stored block after it);
// the second block's matches reach back into the first.
const uint8_t kMulti[] = {
    0x72, 0xcb, 0x2c, 0x2a, 0x2e, 0x51, 0x48, 0xca, 0xc9, 0x4f, 0xce, 0xb6, 0x52, 0x28, 0xc9, 0x48,
    0x55, 0x28, 0x2e, 0x49, 0x2c, 0x2a, 0x51, 0xc8, 0x4f, 0x03, 0x73, 0x4a, 0x52, 0x2b, 0x4a, 0xf4,
    0x14, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x0a, 0x4e, 0x4d, 0xce, 0xcf, 0x4b, 0xc1, 0xab, 0x48,
    0x21, 0x31, 0x3d, 0x31, 0x33, 0x4f, 0x07, 0x97, 0x09, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x0b,
    0xc9, 0xc8, 0x2c, 0x4a, 0x51, 0x48, 0xcc, 0x4b, 0x51, 0xc8, 0x49, 0x2c, 0x2e, 0x51, 0x48, 0xca,
    0xc9, 0x4f, 0xce, 0xd6, 0x03, 0x00,
};
const char kMultiText[] =
    "First block: the start of the text. "
    "Second block: the start of the text again, the start of the text. "
    "Third and last block.";
// The first two blocks, up to the end of the first flush: every block whole, none the last.
constexpr size_t kMultiWithoutLast = 39;

// Written bit by bit with the fixed codes: "a", then a match of 3 at distance 1 ("aaaa").
const uint8_t kNearMatch[] = {0x4b, 0x04, 0x02, 0x00};
// The same with distance 2: one byte back is all there is.
const uint8_t kFarMatch[] = {0x4b, 0x04, 0x42, 0x00};
// A match of 3 at distance 1 before anything was written.
const uint8_t kMatchFirst[] = {0x03, 0x02, 0x00};
// The last block, of type 3: no such type.
const uint8_t kTypeThree[] = {0x07, 0x00, 0x00, 0x00};
// A last stored block of nothing.
const uint8_t kEmptyStored[] = {0x01, 0x00, 0x00, 0xff, 0xff};

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size)
{
    return std::vector<uint8_t>(data, data + size);
}

template <size_t N>
std::vector<uint8_t> Bytes(const uint8_t (&data)[N])
{
    return Bytes(data, N);
}

constexpr uint8_t kGuard = 0xA5;

struct Decoded {
    bool ok;
    size_t written;
    std::string text;
    bool guardKept;
};

// Decodes into a buffer of exactly the capacity, followed by guard bytes that must stay.
Decoded Decode(const std::vector<uint8_t>& input, size_t capacity)
{
    std::vector<uint8_t> buffer(capacity + 16, kGuard);
    Decoded d;
    d.written = 12345;
    d.ok = Inflate(input.data(), input.size(), buffer.data(), capacity, &d.written);
    d.text.assign(reinterpret_cast<const char*>(buffer.data()),
                  d.written <= capacity ? d.written : capacity);
    d.guardKept = true;
    for (size_t i = capacity; i < buffer.size(); ++i) {
        d.guardKept = d.guardKept && buffer[i] == kGuard;
    }
    return d;
}

TEST(Inflate, DecodesWhatTheStandardEncoderMade)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        std::string text;
    } cases[] = {
        {"a stored block", Bytes(kStored), kStoredText},
        {"fixed codes", Bytes(kFixed), kFixedText},
        {"codes of the block's own", Bytes(kDynamic), kDynamicText},
        {"a match that overlaps itself", Bytes(kOverlap), std::string(300, 'a')},
        {"three blocks, matches across them", Bytes(kMulti), kMultiText},
        {"a match of the whole written length", Bytes(kNearMatch), "aaaa"},
        {"an empty stored block", Bytes(kEmptyStored), ""},
    };
    for (const Case& c : cases) {
        // Exactly the room the text takes, and more than it.
        for (size_t spare : {size_t{0}, size_t{7}}) {
            const Decoded d = Decode(c.input, c.text.size() + spare);
            EXPECT_TRUE(d.ok) << c.what;
            EXPECT_EQ(c.text.size(), d.written) << c.what;
            EXPECT_EQ(c.text, d.text.substr(0, c.text.size())) << c.what;
            EXPECT_TRUE(d.guardKept) << c.what;
        }
    }
}

TEST(Inflate, RefusesStreamsThatDoNotHoldTogether)
{
    std::vector<uint8_t> badComplement = Bytes(kStored);
    badComplement[3] ^= 0x01;
    std::vector<uint8_t> storedCut = Bytes(kStored);
    storedCut.pop_back();
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
    } cases[] = {
        {"nothing", {}},
        {"a stored block cut in its header", Bytes(kStored, 3)},
        {"a stored block cut in its bytes", storedCut},
        {"a stored length without its complement", badComplement},
        {"fixed codes cut before the end of the block", Bytes(kFixed, sizeof(kFixed) - 2)},
        {"a block of its own codes cut in its codes", Bytes(kDynamic, 20)},
        {"a block of its own codes cut before its end", Bytes(kDynamic, sizeof(kDynamic) - 1)},
        {"whole blocks, but none the last", Bytes(kMulti, kMultiWithoutLast)},
        {"a distance beyond what was written", Bytes(kFarMatch)},
        {"a match before anything was written", Bytes(kMatchFirst)},
        {"block type 3", Bytes(kTypeThree)},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.input, 1024);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_LE(d.written, 1024u) << c.what;
        EXPECT_TRUE(d.guardKept) << c.what;
    }
}

TEST(Inflate, RefusesAnOutputBeyondTheCapacityAndWritesNothingPastIt)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        size_t size;
    } cases[] = {
        {"a stored block", Bytes(kStored), sizeof(kStoredText) - 1},
        {"fixed codes", Bytes(kFixed), sizeof(kFixedText) - 1},
        {"codes of the block's own", Bytes(kDynamic), sizeof(kDynamicText) - 1},
        {"a match that overlaps itself", Bytes(kOverlap), 300},
        {"three blocks", Bytes(kMulti), sizeof(kMultiText) - 1},
    };
    for (const Case& c : cases) {
        // One byte short, half of it (a long match is cut mid-way), no room at all.
        for (size_t capacity : {c.size - 1, c.size / 2, size_t{0}}) {
            const Decoded d = Decode(c.input, capacity);
            EXPECT_FALSE(d.ok) << c.what << " into " << capacity;
            EXPECT_LE(d.written, capacity) << c.what << " into " << capacity;
            EXPECT_TRUE(d.guardKept) << c.what << " into " << capacity;
        }
    }
}

}  // namespace
