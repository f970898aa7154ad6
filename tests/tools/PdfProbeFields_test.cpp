// pdfprobe --fields over the corpus forms against qpdf's form view, and pdfprobe --signatures and
// pdfdoc verify over the signed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <unistd.h>

#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"

using namespace qvtest;

namespace {

// This overload hides the one in qvtest for unqualified calls in this namespace, so the qualified
// name in the body is what keeps the call from recursing into itself.
std::string ToolPath(const char* Name, const char* Env)
{
    return qvtest::ToolPath(Name, Env);
}

// The exit status is dropped, so a caller learns of a failed run only from the parsed JSON, which
// is why the tests check "ok" before they read anything else. Messages on stderr are discarded so
// that they can't mix with the JSON.
JsonValue RunJson(const std::string& Command)
{
    std::string out;
    RunCommand(Command + " 2>/dev/null", &out);
    return ParseJson(out);
}

// qpdf's value text: "u:text" and "/Name" become the text.
std::string QpdfValue(const JsonValue& V)
{
    // A value that is no string, such as null, counts as empty text, so it matches a field whose
    // "value" text is empty.
    if (V.kind != JsonValue::String)
        return "";
    // Only one prefix is removed: "u:/Off" gives "/Off", while the name "/Off" gives "Off".
    if (V.text.rfind("u:", 0) == 0)
        return V.text.substr(2);
    if (V.text.rfind("/", 0) == 0)
        return V.text.substr(1);
    return V.text;
}

TEST(PdfProbeFields, NamesTypesFlagsValuesAndOptionsEqualQpdf)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const char* files[] = {"sample-libreoffice-form.pdf", "qpdf-fields-two-pages.pdf", "pdfjs-prefilled_f1040.pdf",
                           "pdfjs-listbox_actions.pdf",   "qpdf-resolved-field-conflicts.pdf",
                           "sample-pdflatex-forms.pdf"};
    for (const char* name : files) {
        const std::string path = CorpusFile(std::string("files/") + name);
        JsonValue form;
        ASSERT_TRUE(QpdfAcroForm(path, form)) << name;
        const JsonValue ours = RunJson(ToolPath("pdfprobe", "QV_PDFPROBE") + " --fields '" + path + "'");
        ASSERT_TRUE(ours["ok"].boolean) << name;
        // The map points into the parsed output, so "ours" has to outlive it and stay unchanged.
        std::map<std::string, const JsonValue*> byName;
        for (const JsonValue& f : ours["fields"].items) {
            // Counted before the assignment below, which would otherwise hide a duplicate by
            // replacing the earlier entry.
            EXPECT_EQ(byName.count(f["name"].text), 0u) << name << ": " << f["name"].text << " listed twice";
            byName[f["name"].text] = &f;
        }
        // qpdf lists widgets; every widget's field is ours, and one of its widgets' values is ours.
        std::map<std::string, std::set<std::string>> values;
        // Widgets that share a full name fall into one set: values "/Yes" and "/Off" under one
        // name become {"Off", "Yes"}, and the field may report either.
        for (const JsonValue& q : form["fields"].items)
            values[q["fullname"].text].insert(QpdfValue(q["value"]));
        // Equal counts, together with the lookup of every qpdf name below, also rule out a field
        // that only pdfprobe lists.
        EXPECT_EQ(byName.size(), values.size()) << name;
        for (const JsonValue& q : form["fields"].items) {
            const std::string full = q["fullname"].text;
            auto found = byName.find(full);
            // Has to stop the test here, since the iterator is dereferenced next.
            ASSERT_NE(found, byName.end()) << name << ": " << full;
            const JsonValue& f = *found->second;
            // pdfprobe gives the type without the slash that qpdf keeps, as in "Tx" against "/Tx".
            EXPECT_EQ("/" + f["type"].text, q["fieldtype"].text) << name << ": " << full;
            EXPECT_EQ(f["flags"].number, q["fieldflags"].number) << name << ": " << full;
            EXPECT_EQ(values[full].count(f["value"].text), 1u) << name << ": " << full << " " << f["value"].text;
            // qpdf lists the choices of plain string options only.
            if (!q["choices"].items.empty()) {
                // The sizes must agree before the loop indexes both lists by the same i. Element 1
                // of each option is its display text, the half that is compared with qpdf's
                // choice.
                ASSERT_EQ(f["options"].items.size(), q["choices"].items.size()) << name << ": " << full;
                for (size_t i = 0; i < q["choices"].items.size(); ++i)
                    EXPECT_EQ(f["options"][i][1].text, q["choices"][i].text) << name << ": " << full;
            }
        }
    }
}

// Options written in UTF-16BE (hex and literal strings, in [export display] pairs and alone) are
// listed as their text, as qpdf reads each /Opt entry.
TEST(PdfProbeFields, ChoiceOptionsInOtherScriptsAreListedAsText)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string path = DataFile("choice-greek-options.pdf");
    const JsonValue ours = RunJson(ToolPath("pdfprobe", "QV_PDFPROBE") + " --fields '" + path + "'");
    ASSERT_TRUE(ours["ok"].boolean);
    ASSERT_EQ(ours["fields"].items.size(), 2u);
    for (const auto& [key, object] : QpdfObjects(path)) {
        // Objects without /T are no named fields and are skipped. Any object that has /T must also
        // have /Opt in this fixture, because at() throws on a missing key.
        const auto t = object.members.find("/T");
        if (t == object.members.end())
            continue;
        std::vector<std::vector<std::string>> expected;
        // An entry standing alone is doubled, so "A" is expected as {"A", "A"}, the same shape as
        // an [export display] pair.
        for (const JsonValue& entry : object.members.at("/Opt").items)
            if (entry.kind == JsonValue::Array)
                expected.push_back({QpdfStringBytes(entry[0].text), QpdfStringBytes(entry[1].text)});
            else
                expected.push_back({QpdfStringBytes(entry.text), QpdfStringBytes(entry.text)});
        const std::string name = QpdfStringBytes(t->second.text);
        SCOPED_TRACE(name);
        // Without this flag, a name missing from pdfprobe's output would pass, as no options would
        // be compared.
        bool listed = false;
        for (const JsonValue& f : ours["fields"].items)
            if (f["name"].text == name) {
                listed = true;
                std::vector<std::vector<std::string>> options;
                for (const JsonValue& o : f["options"].items)
                    options.push_back({o[0].text, o[1].text});
                EXPECT_EQ(options, expected);
            }
        EXPECT_TRUE(listed);
    }
    // Compared as UTF-8 bytes, and by position: the field with this value has to be listed first.
    EXPECT_EQ(ours["fields"][0]["value"].text, "\xCE\x98\xCE\xB5\xCF\x83\xCF\x83\xCE\xB1\xCE\xBB\xCE\xBF\xCE\xBD\xCE\xAF\xCE\xBA\xCE\xB7");
}

TEST(PdfProbeFields, SignaturesAndVerifyGiveTheContractFields)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    // A null signedAt leaves the time unchecked. Times are compared as text, so the offset has to
    // appear as written here, "+01:00" or "Z", and not converted to another zone.
    const struct {
        const char* file;
        bool valid;
        const char* subfilter;
        const char* signedAt;
    } cases[] = {
        {"pdfjs-bug854315.pdf", true, "adbe.pkcs7.detached", "2011-01-17T23:52:39+01:00"},
        {"qpdf-digitally-signed.pdf", true, "adbe.pkcs7.detached", "2019-09-27T20:54:52+09:00"},
        {"pdfjs-signed_verified.pdf", false, "adbe.pkcs7.detached", nullptr},
        {"pdfjs-poppler-395-0-fuzzed.pdf", false, "adbe.pkcs7.sha1", "2014-07-24T22:37:56Z"},
    };
    for (const auto& c : cases) {
        const std::string path = CorpusFile(std::string("files/") + c.file);
        const JsonValue probe = RunJson(ToolPath("pdfprobe", "QV_PDFPROBE") + " --signatures '" + path + "'");
        const JsonValue verify = RunJson(ToolPath("pdfdoc", nullptr) + " verify '" + path + "'");
        // Both tools have to pass the same checks, so their outputs share one loop.
        for (const JsonValue* line : {&probe, &verify}) {
            // "ok" is expected even in the rows where valid is false: a signature that does not
            // verify is a result to report, not a failed run, and its signer and field must still
            // be given.
            ASSERT_TRUE((*line)["ok"].boolean) << c.file;
            ASSERT_EQ((*line)["signatures"].items.size(), 1u) << c.file;
            const JsonValue& s = (*line)["signatures"][0];
            EXPECT_EQ(s["valid"].boolean, c.valid) << c.file;
            EXPECT_EQ(s["subfilter"].text, c.subfilter) << c.file;
            EXPECT_FALSE(s["signer"].text.empty()) << c.file;
            EXPECT_FALSE(s["field"].text.empty()) << c.file;
            if (c.signedAt)
                EXPECT_EQ(s["signed_at"].text, c.signedAt) << c.file;
        }
    }
}

} // namespace
