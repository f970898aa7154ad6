// XFA form data: the level scans of the node operations, and a hybrid form edited, saved and
// checked with qpdf and xmllint.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "authoring/PDFormField.h"
#include "authoring/PDXFADocument.h"
#include "core/PDCatalog.h"
#include "core/PDDocument.h"
#include "core/PDWriter.h"
#include "graphics/PDPage.h"
#include "support/FormSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Copies the characters one for one, without a closing zero, so a packet is as long as its literal
// and an empty string gives an empty packet.
Bytes B(const std::string& S)
{
    return Bytes(S.begin(), S.end());
}

// The packet (root element and all) without spaces between tags, for comparing shapes.
std::string Shape(TXmlNode Root)
{
    // The comparison is of text, so an expectation has to be spelled as Serialize writes it: an
    // element emptied by a deletion comes back self-closed, not as an opening and a closing tag.
    return Root.Serialize();
}

TEST(XFAScans, LevelScansTreatTheFirstMatchOfEachLevel)
{
    struct Case {
        const char* what;
        const char* xml;
        std::function<void(TqvPDXFADocument&, TXmlNode)> op;
        const char* expect;
    };
    // Scans run in document order, and a match ends the scan of its own level only. With A before
    // s, the first A goes and s is not entered, so the inner A stays. With s before A, s is
    // entered first and loses its A, then the outer level goes on to its own A and loses that too.
    // A field is a leaf to the template delete, so Y inside X survives.
    const std::vector<Case> cases = {
        {"template delete takes the named field only",
         "<t><subform><field name=\"A\"/><field name=\"B\"/></subform></t>",
         [](TqvPDXFADocument& X, TXmlNode R) { X.DeleteNodeInTemplate(R, "B"); },
         "<t><subform><field name=\"A\"/></subform></t>"},
        {"data delete: the first A of the level only",
         "<d><A>1</A><s><A>2</A></s></d>", [](TqvPDXFADocument& X, TXmlNode R) { X.DeleteNodeInDataSets(R, "A"); },
         "<d><s><A>2</A></s></d>"},
        {"data delete: an earlier subtree is searched too",
         "<d><s><A>2</A></s><A>1</A></d>", [](TqvPDXFADocument& X, TXmlNode R) { X.DeleteNodeInDataSets(R, "A"); },
         "<d><s/></d>"},
        {"set value", "<d><x><A>1</A></x></d>", [](TqvPDXFADocument& X, TXmlNode R) { X.SetNodeValue(R, "A", "9"); },
         "<d><x><A>9</A></x></d>"},
        {"update at keeps the position",
         "<d><a/><Old>1</Old><c/></d>", [](TqvPDXFADocument& X, TXmlNode R) { X.UpdateNodeAt(R, "Old", "New", "5"); },
         "<d><a/><New>5</New><c/></d>"},
        {"rename a field and an exclusion group of that name",
         "<t><s><field name=\"Amount\"/></s><exclGroup name=\"Amount\"/></t>",
         [](TqvPDXFADocument& X, TXmlNode R) { X.SetNodeName(R, "Amount", "Total"); },
         "<t><s><field name=\"Total\"/></s><exclGroup name=\"Total\"/></t>"},
        {"fields are not searched inside",
         "<t><field name=\"X\"><field name=\"Y\"/></field></t>",
         [](TqvPDXFADocument& X, TXmlNode R) { X.DeleteNodeInTemplate(R, "Y"); },
         "<t><field name=\"X\"><field name=\"Y\"/></field></t>"},
        {"attributes", "<t><field name=\"A\" w=\"1\"/><field name=\"B\" w=\"1\"/></t>",
         [](TqvPDXFADocument& X, TXmlNode R) { X.SetAttributes(R, "w", "1", "2"); },
         "<t><field name=\"A\" w=\"2\"/><field name=\"B\" w=\"1\"/></t>"},
        {"no match changes nothing", "<d><A>1</A></d>",
         [](TqvPDXFADocument& X, TXmlNode R) { X.DeleteNodeInDataSets(R, "Z"); }, "<d><A>1</A></d>"},
    };
    for (const Case& c : cases) {
        // The same XML goes in as both packets, so the template operations can run from the data
        // root too: an operation works on the node it is handed.
        TqvPDXFADocument xfa(nullptr, nullptr, B(c.xml), B(c.xml));
        c.op(xfa, xfa.GetDataRootNode());
        EXPECT_EQ(Shape(xfa.GetDataRootNode()), c.expect) << c.what;
    }
    // The A inside s is deeper but comes first in the document, so "early" is the value found. A
    // name that is not there gives an empty string, not an error.
    TqvPDXFADocument xfa(nullptr, nullptr, B("<d><s><A>early</A></s><x><y/></x><A>late</A></d>"), B("<t/>"));
    EXPECT_EQ(xfa.GetNodeValue(xfa.GetDataRootNode(), "A"), "early");
    EXPECT_EQ(xfa.GetNodeValue(xfa.GetDataRootNode(), "Q"), "");
    // A packet that is no XML has no root; every operation on it is a no-op.
    TqvPDXFADocument bad(nullptr, nullptr, B("<d><unclosed>"), B(""));
    EXPECT_TRUE(bad.GetDataRootNode().IsNull());
    bad.DeleteNodeInDataSets(bad.GetDataRootNode(), "d");
    // The cut is at the bracket only: the dots of a qualified name stay, and a name without the
    // bracket comes back whole.
    EXPECT_EQ(TqvPDFormField::StripIndexSuffix("a.b[0]", '['), "a.b");
    EXPECT_EQ(TqvPDFormField::StripIndexSuffix("plain", '['), "plain");
}

// The length counts the data alone, not the line break before endstream: the postamble, 10
// characters, gets /Length 10.
std::string Stream(const std::string& Data)
{
    return "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

TEST(XFAHybridForm, EditsReachTheSavedPacketsAndTheRestStays)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "xmllint"}));
    // The root element is opened here and closed in the postamble, so neither packet can be parsed
    // alone and both have to be carried through as bytes, the CRLF included.
    const std::string preamble = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
    const std::string templ =
        "<template xmlns=\"http://www.xfa.org/schema/xfa-template/2.8/\"><subform name=\"form1\">"
        "<field name=\"A\"/><field name=\"B\"/><field name=\"Amount\"/></subform></template>";
    const std::string datasets =
        "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1><A>1</A><B>2</B>"
        "<Amount>3</Amount></form1></xfa:data></xfa:datasets>";
    const std::string postamble = "</xdp:xdp>";
    // An object's number is its place in this list, counted from 1, and the references rely on it:
    // the widgets are 4 and 5, the packets 6 to 9. Amount has no widget, so it exists in the XFA
    // packets alone.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] "
        "/XFA [(preamble) 6 0 R (template) 7 0 R (datasets) 8 0 R (postamble) 9 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (A) /Rect [0 0 50 20] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [0 30 50 50] /P 3 0 R >>",
        Stream(preamble), Stream(templ), Stream(datasets), Stream(postamble)};
    const std::string dir = qvtest::MakeTempDir();
    const std::string pdf = qvtest::PdfOfObjects(objects);
    qvtest::WriteFileBytes(dir + "/objects.pdf", B(pdf));
    // The fixture as qpdf lays it out (QDF), so the packets are read from a file of another writer.
    ASSERT_EQ(qvtest::RunCommand("qpdf --qdf --object-streams=disable '" + dir + "/objects.pdf' '" + dir +
                                 "/hybrid.pdf' 2>&1"),
              0);
    {
        TqvPDDocument doc;
        doc.LoadDocument(dir + "/hybrid.pdf");
        TqvPDXFADocument* xfa = doc.GetPDXFADoc();
        ASSERT_NE(xfa, nullptr);
        EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "Amount"), "3");
        // One call on the page, with no edit of the packets by hand; the last checks want B gone
        // from the template and the datasets alike.
        doc.GetPage(1)->RemoveFormField("B");
        // Template and data hold the name separately, so a rename takes one call for each; the one
        // for the data also puts in the new value.
        xfa->SetNodeName(xfa->GetTempRootNode(), "Amount", "Total");
        xfa->UpdateNodeAt(xfa->GetDataRootNode(), "Amount", "Total", "30");
        xfa->SetNodeValue(xfa->GetDataRootNode(), "A", "42");
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(dir + "/out.pdf", flags);
    }
    std::string check;
    // qpdf exits with 3 for warnings and 2 for errors, so a file it merely had to repair fails
    // here as well.
    EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + dir + "/out.pdf' 2>&1", &check), 0) << check;
    // The packets after the save, through qpdf.
    const auto objs = qvtest::QpdfObjects(dir + "/out.pdf");
    // The trailer gives the root as a reference such as "1 0 R", and the objects are keyed by that
    // text after "obj:".
    const qvtest::JsonValue& root = objs.at("trailer")["/Root"];
    const qvtest::JsonValue& catalog = objs.at("obj:" + root.text);
    // The form may be written inside the catalog or as an object of its own; a string here is a
    // reference to follow.
    const qvtest::JsonValue* form = &catalog["/AcroForm"];
    if (form->kind == qvtest::JsonValue::String)
        form = &objs.at("obj:" + form->text);
    const qvtest::JsonValue& array = (*form)["/XFA"];
    ASSERT_EQ(array.items.size(), 8u);
    std::map<std::string, std::string> packets;
    for (size_t i = 0; i + 1 < array.items.size(); i += 2) {
        const std::string name = qvtest::QpdfStringBytes(array[i].text);
        const std::string ref = array[i + 1].text;
        std::string data;
        // qpdf wants the bare object number, so "7 0 R" is cut at its first space to "7". Its
        // error output is not merged in, as it would end up in the packet.
        ASSERT_EQ(qvtest::RunCommand("qpdf --show-object='" + ref.substr(0, ref.find(' ')) +
                                         "' --filtered-stream-data '" + dir + "/out.pdf'",
                                     &data),
                  0);
        packets[name] = data;
    }
    EXPECT_EQ(packets["preamble"], preamble);
    EXPECT_EQ(packets["postamble"], postamble);
    for (const char* name : {"template", "datasets"}) {
        const std::string file = dir + "/" + name + ".xml";
        qvtest::WriteFileBytes(file, B(packets[name]));
        std::string lint;
        EXPECT_EQ(qvtest::RunCommand("xmllint --noout '" + file + "' 2>&1", &lint), 0) << name << lint;
        // Searching backwards from position 0 tests for a prefix. These packets follow the
        // preamble, which has the XML declaration already, and XML allows one only at the very
        // start.
        EXPECT_EQ(packets[name].rfind("<?xml", 0), std::string::npos) << name;
    }
    EXPECT_EQ(packets["template"].rfind("<template", 0), 0u);
    EXPECT_EQ(packets["template"].find("name=\"B\""), std::string::npos);
    EXPECT_NE(packets["template"].find("<field name=\"Total\""), std::string::npos);
    EXPECT_EQ(packets["datasets"].rfind("<xfa:datasets", 0), 0u);
    EXPECT_NE(packets["datasets"].find("<A>42</A>"), std::string::npos);
    EXPECT_EQ(packets["datasets"].find("<B>"), std::string::npos);
    EXPECT_NE(packets["datasets"].find("<Total>30</Total>"), std::string::npos);
}

} // namespace
