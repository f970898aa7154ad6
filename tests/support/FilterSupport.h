// Test helpers for the stream filters: zlib as an oracle, draining filter streams, and the
// streams of corpus files as qpdf extracts them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "core/qvTypes.h"
#include "support/PDObjectsSupport.h"

namespace qvtest {

qv::Bytes ZlibCompress(const qv::Bytes& Data, int Level);
// Inflates with zlib, keeping what it produced before any failure. Status is zlib's last
// answer: Z_STREAM_END (complete), Z_BUF_ERROR (the input ended early), or an error code.
struct ZlibResult {
    qv::Bytes out;
    int status = 0;
};
ZlibResult ZlibInflate(const qv::Bytes& Data);

// A read-only memory window over Data (owns its copy).
std::unique_ptr<qv::TqvStream> MemorySource(const qv::Bytes& Data);
// Everything GetChar delivers until -1.
qv::Bytes Drain(qv::TqvStream& S);
// Everything the block Read delivers, in pieces of Piece bytes.
qv::Bytes DrainBlocks(qv::TqvStream& S, uint64_t Piece);

// One stream object of a PDF as qpdf sees it.
struct PdfStream {
    std::string key;  // "obj:N G R"
    JsonValue dict;
    std::string dataFile;
};
// Writes the streams of Pdfs into Dir with one parallel batch of qpdf runs; Decoded selects
// qpdf's decoded data (generalized filters) instead of the raw bytes. Answers per PDF path the
// streams qpdf listed, with indirect /DecodeParms resolved into the dictionary.
std::map<std::string, std::vector<PdfStream>> ExtractStreams(const std::vector<std::string>& Pdfs,
                                                             const std::string& Dir, bool Decoded);

} // namespace qvtest
