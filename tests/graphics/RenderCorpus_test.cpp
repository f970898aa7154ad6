// Page 1 of every corpus file at 72 dpi by pdfrender, pdftoppm and mutool: ours agrees with the
// nearer peer as closely as the peers agree with each other. Files both peers draw are judged;
// each that disagrees is printed with what in it lies beyond this renderer.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

std::string RenderPath()
{
    return qvtest::ToolPath("pdfrender");
}

struct FileResult {
    std::string File;
    std::string Features;
    bool SetAside = false;
    qvtest::PeerVerdict Verdict;
    std::string Reason;
};

bool Has(const std::string& Text, const std::string& Part)
{
    return Text.find(Part) != std::string::npos;
}

// What the file holds that this renderer leaves to other work, read from its raw bytes (objects
// inside compressed streams are not seen) and the manifest's features.
std::string ReasonOf(const std::string& Path, const std::string& Features)
{
    const qv::Bytes raw = qvtest::ReadFileBytes(Path);
    const std::string text(raw.begin(), raw.end());
    std::vector<std::string> reasons;
    for (const char* mesh : {"/ShadingType 1", "/ShadingType 4", "/ShadingType 5", "/ShadingType 6", "/ShadingType 7"})
        if (Has(text, mesh)) {
            reasons.push_back("mesh or function-based shading");
            break;
        }
    for (const char* blend : {"/BM /Multiply", "/BM/Multiply", "/BM /Screen", "/BM /Darken", "/BM /Lighten",
                              "/BM /Overlay", "/BM /Difference", "/BM /ColorDodge", "/BM /HardLight"})
        if (Has(text, blend)) {
            reasons.push_back("blend mode");
            break;
        }
    if (Has(text, "/OCProperties"))
        reasons.push_back("optional content");
    if (Has(Features, "annot"))
        reasons.push_back("annotation appearances");
    if (Has(Features, "objstm"))
        reasons.push_back("objects in compressed streams (unseen)");
    std::string out;
    for (const std::string& r : reasons)
        out += (out.empty() ? "" : ", ") + r;
    return out.empty() ? "unexplained" : out;
}

TEST(RenderCorpus, FirstPagesAgreeWithThePeers)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "pdftoppm"}));
    const std::string renderer = RenderPath();
    ASSERT_EQ(access(renderer.c_str(), X_OK), 0) << renderer;

    std::vector<FileResult> results;
    std::vector<std::string> passwords;
    for (const qvtest::ManifestRow& row : qvtest::ReadManifest())
        if (row.file.rfind("files/", 0) == 0) {
            FileResult r;
            r.File = row.file;
            r.Features = row.features;
            // JPEG 2000 pages are drawn by no part of this renderer (nor AES-256 files, below).
            r.SetAside = Has(row.features, "jpx");
            results.push_back(r);
            passwords.push_back(row.password);
        }
    ASSERT_FALSE(results.empty());

    // Each worker draws a file three ways in a folder of its own.
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i = next++; i < results.size(); i = next++) {
            FileResult& r = results[i];
            if (r.SetAside)
                continue;
            const std::string path = qvtest::CorpusFile(r.File);
            const std::string dir = qvtest::MakeTempDir();
            const std::string pw = passwords[i];
            const std::string ours = dir + "/ours.png";
            const bool drawn =
                qvtest::RunCommand("QT_QPA_PLATFORM=offscreen timeout 120 " + qvtest::ShellQuote(renderer) +
                                   (pw.empty() ? "" : " --password " + qvtest::ShellQuote(pw)) +
                                   " --dpi 72 --page 1 " + qvtest::ShellQuote(path) + " " + qvtest::ShellQuote(ours) +
                                   " >/dev/null 2>" + qvtest::ShellQuote(dir + "/err")) == 0;
            // AES-256 files are refused by design.
            if (!drawn) {
                const qv::Bytes err = qvtest::ReadFileBytes(dir + "/err");
                if (Has(std::string(err.begin(), err.end()), "Unsupported encryption")) {
                    r.SetAside = true;
                    continue;
                }
            }
            std::string peerFile = path;
            if (!pw.empty()) {
                // The peers read the file as decrypted by qpdf.
                peerFile = dir + "/plain.pdf";
                qvtest::RunCommand("qpdf --password=" + qvtest::ShellQuote(pw) + " --decrypt " +
                                   qvtest::ShellQuote(path) + " " + qvtest::ShellQuote(peerFile) + " >/dev/null 2>&1");
            }
            r.Verdict = qvtest::JudgeAgainstPeers(drawn ? QImage(QString::fromStdString(ours)) : QImage(),
                                                  qvtest::RenderPoppler(peerFile, dir),
                                                  qvtest::RenderMutool(peerFile, dir));
            if (r.Verdict.Judged && !r.Verdict.Agree)
                r.Reason = drawn ? ReasonOf(path, r.Features) : "pdfrender failed";
        }
    };
    const unsigned threads = qvtest::Jobs();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();

    int judged = 0, agree = 0, aside = 0;
    for (const FileResult& r : results) {
        if (r.SetAside || !r.Verdict.Judged) {
            ++aside;
            continue;
        }
        ++judged;
        if (r.Verdict.Agree) {
            ++agree;
            continue;
        }
        std::printf("  differs: %s (ours/poppler %.3f, ours/mutool %.3f, peers %.3f): %s\n", r.File.c_str(),
                    r.Verdict.OursVsPoppler, r.Verdict.OursVsMutool, r.Verdict.PeerVsPeer, r.Reason.c_str());
    }
    const double share = judged ? double(agree) / judged : 0;
    std::printf("render corpus: %d of %d judged files agree (%.1f %%), %d set aside\n", agree, judged, 100 * share,
                aside);
    RecordProperty("agreement", std::to_string(share));
    ASSERT_GT(judged, 100);
    EXPECT_GE(share, 0.97);
}

} // namespace
