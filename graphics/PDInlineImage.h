// Inline images of content streams: the pairs after BI read with the interpreter's parser, the
// bytes after ID taken up to the EI that ends them, and the whole wrapped as an image XObject.
#pragma once

#include <memory>

#include "core/PDStream.h"
#include "graphics/PDImage.h"

#include "core/PDTypes.h"
#include "core/qvTypes.h"

namespace qv {

class TqvPDDictionary;
class TqvPDElement;
class TqvPDElementDoc;
class TqvPDImage;
class TqvPDParser;
class TqvStream;

namespace PDInlineImage {

// Inline data beyond this many bytes is skipped, and the image dropped.
constexpr uint64_t kMaxInlineBytes = uint64_t(64) << 20;
// Pairs beyond this many end the dictionary (the rest of the data is still skipped).
constexpr int kMaxInlineEntries = 256;

// After BI: the pairs up to ID, abbreviated keys kept as written. nullptr when the data ends
// before ID. The parser then stands on the first data byte.
std::unique_ptr<TqvPDDictionary> ReadInlineImageDict(TqvPDParser& Parser);

// The raw bytes from the source's position up to the EI that ends them, which is consumed with
// them. AExpected (>= 0) is the length of unfiltered data: those bytes are taken whole, so
// "EI" inside the samples does not end them. Without EI the data runs to the end of the
// source. False when the data is over kMaxInlineBytes (it is skipped all the same).
bool ReadInlineImageData(TqvStream& ASource, int64_t AExpected, Bytes& AData);

// An inline image and the stream object in memory it reads (the image is freed first).
struct TqvInlineImage {
    std::unique_ptr<TqvPDStream> Stream;
    std::unique_ptr<TqvPDImage> Image;
};

// After BI, up to and including EI: the image over its data, with AResource resolving named
// colour spaces; empty when there is none (the data is skipped still).
TqvInlineImage ReadInlineImage(TqvPDParser& Parser, TqvPDElementDoc* ADoc, TqvPDElement* AResource);

} // namespace PDInlineImage
} // namespace qv
