#include "support/WriterSupport.h"

#include <fstream>

#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"
#include "support/XRefSupport.h"

using namespace qv;

namespace qvtest {

std::string TwoPagePdf(const std::string& EofTail)
{
    PdfBuilder b("%PDF-1.4\n");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    for (int n : {5, 6}) {
        const std::string text = std::string("BT /F1 24 Tf 20 100 Td (") + (n == 5 ? "Page one" : "Page two") + ") Tj ET";
        b.Object(n, "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.ClassicTable("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]");
    std::string data = b.Data();
    // PdfBuilder ends with "%%EOF\n".
    data.resize(data.size() - 1);
    return data + EofTail;
}

std::string SaveToBytes(TqvPDBaseDoc& Doc)
{
    TMemoryStream out;
    Doc.SaveDocument(&out);
    return std::string(out.Data().begin(), out.Data().end());
}

std::string TempFile(const std::string& Name, const std::string& Bytes)
{
    static const std::string dir = MakeTempDir();
    const std::string path = dir + "/" + Name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Bytes;
    return path;
}

std::string Run(const std::string& Command, int* Code)
{
    std::string out;
    const int rc = RunCommand("(" + Command + ") 2>&1", &out);
    if (Code)
        *Code = rc;
    return out;
}

bool QpdfCheckClean(const std::string& Path, const std::string& Password, std::string* Output)
{
    int rc = 0;
    std::string out = Run("qpdf --check --password='" + Password + "' '" + Path + "'", &rc);
    if (Output)
        *Output = out;
    // 0: clean, 3: warnings only.
    return (rc == 0 || rc == 3) && out.find("No syntax or stream encoding errors") != std::string::npos;
}

TqvPDDictionary* DictOf(TqvPDBaseDoc& Doc, uint32_t Number)
{
    TqvPDBaseObject* obj = Doc.GetObject(Number);
    return obj && obj->IsDict() ? static_cast<TqvPDDictionary*>(obj) : nullptr;
}

} // namespace qvtest
