// The print dialog through the UI service seam.
#include "platform/qt/PrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <memory>

#include "platform/qt/Printer.h"
#include "platform/qt/UiServices.h"

namespace qv {

// Settings travel from the fields to the QPrinter, through the dialog, and back into the fields
// only when it is accepted; a cancelled dialog leaves the fields as they were.
bool TPrintDialog::Execute()
{
    // QV_PRINT_FILE answers the dialog with what it holds, unshown (see Printer()).
    if (!qEnvironmentVariableIsEmpty("QV_PRINT_FILE"))
        return true;
    QPrinter* printer = Printer().GetQPrinter();
    // Declared before the dialog so that it is destroyed after it: the dialog works on this
    // printer through a plain pointer.
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>();
        own->setOutputFormat(QPrinter::PdfFormat);
        printer = own.get();
    }
    // Copies starts at 0, which is raised to 1 here.
    printer->setCopyCount(std::max(1, Copies));
    printer->setCollateCopies(Collate);
    printer->setPrintRange(PrintRange == prSelection ? QPrinter::Selection
                           : PrintRange == prPageNums ? QPrinter::PageRange
                                                      : QPrinter::AllPages);
    // Pages count from 1, so the initial 0 and 0, or a reversed range, set nothing.
    if (FromPage >= 1 && ToPage >= FromPage)
        printer->setFromTo(FromPage, ToPage);
    QPrintDialog dialog(printer);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    // The upper limit never falls below the lower one: MinPage 1 with MaxPage 0 gives 1 to 1.
    dialog.setMinMax(MinPage, std::max(MinPage, MaxPage));
    QAbstractPrintDialog::PrintDialogOptions options;
    if (Options & poPageNums)
        options |= QAbstractPrintDialog::PrintPageRange;
    if (Options & poSelection)
        options |= QAbstractPrintDialog::PrintSelection;
    if (!(Options & poDisablePrintToFile))
        options |= QAbstractPrintDialog::PrintToFile;
    options |= QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    dialog.setOptions(options);
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::PageRange:
        PrintRange = prPageNums;
        FromPage = dialog.fromPage();
        ToPage = dialog.toPage();
        break;
    case QAbstractPrintDialog::Selection: PrintRange = prSelection; break;
    default: PrintRange = prAllPages; break;
    }
    // The dialog stores copies and collation in the QPrinter it was given, so they are read from
    // there.
    Copies = printer->copyCount();
    Collate = printer->collateCopies();
    // PDF format alone is not enough, since the fallback printer above has it from the start; a
    // file name must be set too.
    PrintToFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    return true;
}

} // namespace qv
