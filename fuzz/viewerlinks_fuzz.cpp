// Names and addresses a PDF hands the viewer's link and attachment widgets: a cleaned attachment
// name always stays inside the attachment folder, and only http, https and mailto addresses pass.
#include <QDir>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "viewer/qvAnnotWidget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const QString clean = qv::CleanAttachmentName(text);
    if (clean.isEmpty() || clean == QLatin1String(".") || clean.contains(QLatin1String("..")) ||
        clean.contains(QLatin1Char('/')) || clean.contains(QLatin1Char('\\')) || clean.startsWith(QLatin1Char('-')))
        std::abort();
    for (QChar c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            std::abort();
    const QString folder = QStringLiteral("/run/user/1/velquor-attachments");
    const QString joined = QDir::cleanPath(folder + QStringLiteral("/PDFAttachment_") + clean);
    if (!joined.startsWith(folder + QLatin1Char('/')) || joined.mid(folder.size() + 1).contains(QLatin1Char('/')))
        std::abort();
    if (qv::IsOpenableUrl(text)) {
        const QString scheme = QUrl(text).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
            std::abort();
    }
    return 0;
}
