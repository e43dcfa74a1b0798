/*
 * Decodes a raw deflate stream block by block into a buffer the caller owns. Inflate reads each
 * block's header and hands the body to the stored, fixed or dynamic routine; the last two build a
 * pair of Huffman tables and share InflateCodes. One BitReader and one Output live through the
 * whole stream, so a block goes on at the bit where the previous one ended, and a match may reach
 * back into earlier blocks. Failure travels up as false from whichever read, table or write
 * refused, and decoding stops there.
 */
#include "Inflate.h"

namespace {

constexpr int kMaxBits = 15;
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 30;

// A canonical Huffman code as deflate defines it: how many codes of each length, and the
// symbols in the order of their codes.
struct Huffman {
    // Entry 0 counts the symbols without a code; decoding starts at length 1 and does not look at
    // it.
    uint16_t counts[kMaxBits + 1];
    // Sized for the largest alphabet, the 288 literal and length symbols; the distance and
    // code-length codes use the front part.
    uint16_t symbols[kLiteralCodes];
};

class BitReader {
public:
    BitReader(const uint8_t* input, size_t size) : input_(input), size_(size) {}

    // False once the input has run out; the bits read then are zero.
    bool Bits(int count, unsigned* value)
    {
        // Bytes are fetched only when needed, so fewer than 8 bits stay held after a call. The
        // largest request here is 13 bits, which keeps the buffer within 20 of its 32 bits. A
        // count of 0 reads nothing and gives 0, as codes without extra bits need.
        while (held_ < count) {
            if (next_ >= size_) {
                return false;
            }
            buffer_ |= static_cast<uint32_t>(input_[next_++]) << held_;
            held_ += 8;
        }
        *value = buffer_ & ((1u << count) - 1u);
        buffer_ >>= count;
        held_ -= count;
        return true;
    }

    // Stored blocks start at a byte: the bits left of the current one are dropped.
    void AlignToByte()
    {
        // Less than a byte is held between calls, so clearing the buffer loses no whole byte of
        // input.
        buffer_ = 0;
        held_ = 0;
    }

    // Takes input past the bit buffer, so it is in step with Bits only after AlignToByte.
    bool Byte(uint8_t* value)
    {
        if (next_ >= size_) {
            return false;
        }
        *value = input_[next_++];
        return true;
    }

private:
    const uint8_t* input_;
    size_t size_;
    size_t next_ = 0;
    uint32_t buffer_ = 0;
    int held_ = 0;
};

// False for lengths that make no code a decoder can read (more codes of a length than fit).
bool BuildHuffman(Huffman& code, const uint8_t* lengths, int count)
{
    for (int i = 0; i <= kMaxBits; ++i) {
        code.counts[i] = 0;
    }
    for (int i = 0; i < count; ++i) {
        ++code.counts[lengths[i]];
    }
    // Counts the codes still free at each length: every step doubles them and takes away those
    // used. Below zero the code is oversubscribed. Codes left over are accepted, since the fixed
    // distance code has two; DecodeSymbol fails on them.
    int left = 1;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        left = (left << 1) - code.counts[bits];
        if (left < 0) {
            return false;
        }
    }
    // Where each length's symbols start in the table. For lengths {2, 1, 0, 2} the offsets are 0
    // for length 1 and 1 for length 2, and the symbols become 1, 0, 3.
    uint16_t offsets[kMaxBits + 1];
    offsets[1] = 0;
    for (int bits = 1; bits < kMaxBits; ++bits) {
        offsets[bits + 1] = static_cast<uint16_t>(offsets[bits] + code.counts[bits]);
    }
    for (int i = 0; i < count; ++i) {
        if (lengths[i] != 0) {
            code.symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
        }
    }
    return true;
}

// Codes are read a bit at a time, most significant first, as deflate packs them.
bool DecodeSymbol(BitReader& bits, const Huffman& code, int* symbol)
{
    // first is the lowest code of the current length and index the place of its symbol. In the
    // fixed code 24 codes have 7 bits, so at 8 bits first is (0 + 24) << 1 = 48 and index is 24:
    // the bits 00110000 (48) give symbols[24], which is literal 0.
    int first = 0;
    int index = 0;
    int value = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
        unsigned bit;
        if (!bits.Bits(1, &bit)) {
            return false;
        }
        value |= static_cast<int>(bit);
        const int count = code.counts[length];
        if (value - first < count) {
            *symbol = code.symbols[index + value - first];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    // No code matched within 15 bits: the bits fall in the unused part of an incomplete code.
    return false;
}

class Output {
public:
    Output(uint8_t* output, size_t capacity) : output_(output), capacity_(capacity) {}

    bool Put(uint8_t value)
    {
        if (written_ >= capacity_) {
            return false;
        }
        output_[written_++] = value;
        return true;
    }

    // A match copies from what was written already, byte by byte: it may overlap itself.
    bool Copy(size_t distance, size_t length)
    {
        // written_ never exceeds capacity_, so the subtraction cannot wrap. The whole match is
        // checked first: a refused one writes nothing.
        if (distance == 0 || distance > written_ || length > capacity_ - written_) {
            return false;
        }
        for (size_t i = 0; i < length; ++i) {
            // The source moves along with the output: distance 1 and length 5 repeat the last byte
            // five times.
            output_[written_] = output_[written_ - distance];
            ++written_;
        }
        return true;
    }

    size_t Written() const { return written_; }

private:
    uint8_t* output_;
    size_t capacity_;
    size_t written_ = 0;
};

// Base lengths and their extra bits, indexed by symbol - 257. Symbol 266 has index 9: base 13 and
// one extra bit, so a length of 13 or 14.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances: symbol 4 has base 5 and one extra bit, so a distance of 5 or 6.
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385,
                                    24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool InflateCodes(BitReader& bits, Output& out, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        int symbol;
        if (!DecodeSymbol(bits, literals, &symbol)) {
            return false;
        }
        if (symbol < 256) {
            if (!out.Put(static_cast<uint8_t>(symbol))) {
                return false;
            }
            continue;
        }
        if (symbol == 256) {
            return true;
        }
        symbol -= 257;
        // The fixed code can yield 286 and 287, which have no entry in the length tables.
        if (symbol >= 29) {
            return false;
        }
        unsigned extra;
        if (!bits.Bits(kLengthExtra[symbol], &extra)) {
            return false;
        }
        const size_t length = kLengthBase[symbol] + extra;
        int distanceSymbol;
        // The order matters: the symbol is checked before it indexes the extra-bits table, and
        // extra is reused only after length has been computed.
        if (!DecodeSymbol(bits, distances, &distanceSymbol) || distanceSymbol >= kDistanceCodes ||
            !bits.Bits(kDistanceExtra[distanceSymbol], &extra)) {
            return false;
        }
        if (!out.Copy(kDistanceBase[distanceSymbol] + extra, length)) {
            return false;
        }
    }
}

bool InflateStored(BitReader& bits, Output& out)
{
    bits.AlignToByte();
    uint8_t header[4];
    for (uint8_t& byte : header) {
        if (!bits.Byte(&byte)) {
            return false;
        }
    }
    const unsigned length = header[0] | (header[1] << 8);
    const unsigned complement = header[2] | (header[3] << 8);
    // The length is sent twice, the second time inverted: 5 arrives as 05 00 FA FF. The mask drops
    // the upper bits that ~ sets in the wider type.
    if (length != (~complement & 0xFFFFu)) {
        return false;
    }
    for (unsigned i = 0; i < length; ++i) {
        uint8_t byte;
        if (!bits.Byte(&byte) || !out.Put(byte)) {
            return false;
        }
    }
    return true;
}

bool InflateFixed(BitReader& bits, Output& out)
{
    uint8_t lengths[kLiteralCodes];
    int i = 0;
    for (; i < 144; ++i) lengths[i] = 8;
    for (; i < 256; ++i) lengths[i] = 9;
    for (; i < 280; ++i) lengths[i] = 7;
    for (; i < kLiteralCodes; ++i) lengths[i] = 8;
    Huffman literals;
    Huffman distances;
    // The results can be ignored: these constant lengths fill the literal code exactly, and the 30
    // distance codes take 30 of the 32 places of 5 bits.
    BuildHuffman(literals, lengths, kLiteralCodes);
    for (i = 0; i < kDistanceCodes; ++i) lengths[i] = 5;
    BuildHuffman(distances, lengths, kDistanceCodes);
    return InflateCodes(bits, out, literals, distances);
}

// The order in which a dynamic block sends the lengths of its code-length code.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Fills one run of lengths, literals first and distances right behind. A repeat may cross from one
// part into the other, so they cannot be read separately.
bool ReadCodeLengths(BitReader& bits, uint8_t* lengths, int literalCount, int distanceCount)
{
    unsigned codeLengthCount;
    if (!bits.Bits(4, &codeLengthCount)) {
        return false;
    }
    codeLengthCount += 4;
    // Zero-filled because a block may send as few as 4 of the 19 lengths; the rest then count as
    // unused.
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        unsigned length;
        if (!bits.Bits(3, &length)) {
            return false;
        }
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    Huffman lengthCode;
    if (!BuildHuffman(lengthCode, codeLengths, 19)) {
        return false;
    }
    const int total = literalCount + distanceCount;
    int index = 0;
    while (index < total) {
        int symbol;
        if (!DecodeSymbol(bits, lengthCode, &symbol)) {
            return false;
        }
        if (symbol < 16) {
            lengths[index++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t repeated = 0;
        unsigned times;
        // 16 repeats the previous length 3 to 6 times, so it cannot come first. 17 writes 3 to 10
        // zeros, and 18 writes 11 to 138.
        if (symbol == 16) {
            if (index == 0 || !bits.Bits(2, &times)) {
                return false;
            }
            repeated = lengths[index - 1];
            times += 3;
        } else if (symbol == 17) {
            if (!bits.Bits(3, &times)) {
                return false;
            }
            times += 3;
        } else {
            if (!bits.Bits(7, &times)) {
                return false;
            }
            times += 11;
        }
        // Checked before writing, because a run past the total could leave the caller's array.
        if (index + static_cast<int>(times) > total) {
            return false;
        }
        while (times-- > 0) {
            lengths[index++] = repeated;
        }
    }
    // A block without its end-of-block code could never end.
    return lengths[256] != 0;
}

bool InflateDynamic(BitReader& bits, Output& out)
{
    unsigned literalCount;
    unsigned distanceCount;
    if (!bits.Bits(5, &literalCount) || !bits.Bits(5, &distanceCount)) {
        return false;
    }
    literalCount += 257;
    distanceCount += 1;
    // The 5-bit fields could give up to 288 and 32. This limit keeps both within the array below,
    // and the minimum of 257 literals means that lengths[256] is always filled in.
    if (literalCount > 286 || distanceCount > kDistanceCodes) {
        return false;
    }
    uint8_t lengths[286 + kDistanceCodes];
    if (!ReadCodeLengths(bits, lengths, static_cast<int>(literalCount),
                         static_cast<int>(distanceCount))) {
        return false;
    }
    Huffman literals;
    Huffman distances;
    // The distance lengths start directly after the literal ones. Both tables must be accepted
    // before any symbol is decoded.
    return BuildHuffman(literals, lengths, static_cast<int>(literalCount)) &&
           BuildHuffman(distances, lengths + literalCount, static_cast<int>(distanceCount)) &&
           InflateCodes(bits, out, literals, distances);
}

}  // namespace

bool Inflate(const uint8_t* input, size_t inputSize, uint8_t* output, size_t capacity,
             size_t* written)
{
    BitReader bits(input, inputSize);
    Output out(output, capacity);
    bool decoded = false;
    for (;;) {
        unsigned last;
        unsigned type;
        if (!bits.Bits(1, &last) || !bits.Bits(2, &type)) {
            break;
        }
        // Type 3 has no decoder and ends the stream as malformed.
        const bool block = type == 0   ? InflateStored(bits, out)
                           : type == 1 ? InflateFixed(bits, out)
                           : type == 2 ? InflateDynamic(bits, out)
                                       : false;
        if (!block) {
            break;
        }
        // The flag is looked at only after the block has been decoded; input behind the last block
        // is not read.
        if (last != 0) {
            decoded = true;
            break;
        }
    }
    *written = out.Written();
    return decoded;
}
