// What CUPS tells about a queue beyond what Qt does (orientations, paper sources, print
// qualities), and handing a finished file to a queue with options. Without libcups at build time
// every query answers empty and nothing can be handed over.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// A queue's "...-supported" attributes, each value as text (enumerations as their numbers).
using TCupsAttributes = std::map<std::string, std::vector<std::string>>;

// The CUPS enumeration values the printer layer reads.
constexpr int kIppLandscape = 4;        // orientation-requested
constexpr int kIppReverseLandscape = 5; // orientation-requested
constexpr int kIppQualityDraft = 3, kIppQualityNormal = 4, kIppQualityHigh = 5;

struct TCupsFeatures {
    bool Landscape = false;
    // media-source-supported in the queue's order; a bin's number is its position.
    std::vector<std::string> BinNames;
    std::vector<int> Qualities;
};

// The features of a set of attributes: landscape when either landscape orientation is supported,
// the bins and qualities as listed (values that are not numbers are skipped).
TCupsFeatures CupsFeatures(const TCupsAttributes& Attributes);

// Whether this build talks to CUPS.
bool HaveCups();
// The attributes of the named queue through cupsCopyDestInfo; empty when it cannot be asked.
TCupsAttributes ReadCupsAttributes(const std::string& Queue);
// The queue's device URI ("device-uri"), driver ("printer-make-and-model") and location; empty
// when unknown.
void CupsQueueNames(const std::string& Queue, std::string& Driver, std::string& Port);
// Prints FileName on Queue; the job's id, or 0 with Error set.
int CupsPrintFile(const std::string& Queue, const std::string& FileName, const std::string& Title,
                  const std::vector<std::pair<std::string, std::string>>& Options, std::string& Error);

} // namespace qv
