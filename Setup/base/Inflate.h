// The decoder of deflate's compressed format (raw, without a zlib or gzip wrapper): the texts of
// the other languages are kept compressed in the program file and decoded for the one a run
// speaks. The build compresses them with the standard encoder.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the whole stream into the output. False for a stream that is cut, malformed or
// whose output would not fit the capacity: nothing is written past it. *written tells how many
// bytes were decoded.
bool Inflate(const uint8_t* input, size_t inputSize, uint8_t* output, size_t capacity,
             size_t* written);
