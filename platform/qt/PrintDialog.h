// The print dialog's settings (range, copies, collation) kept between runs, and the dialog itself:
// a QPrintDialog shown through UiServices(), so tests drive or answer it without blocking.
#pragma once

#include <cstdint>

class QPrintDialog;
class QPrinter;

namespace qv {

enum TPrintRange { prAllPages, prSelection, prPageNums };

// Options as a set of flags.
enum TPrintDialogOption : unsigned {
    poPrintToFile = 1,
    poPageNums = 2,
    poSelection = 4,
    poWarning = 8,
    poHelp = 16,
    poDisablePrintToFile = 32
};
using TPrintDialogOptions = unsigned;

class TPrintDialog {
public:
    virtual ~TPrintDialog() = default;

    // Shows the dialog on the printer's QPrinter (a PDF one when the printer has none) with these
    // settings; when accepted, reads the range, copies and collation back. False when cancelled.
    virtual bool Execute();

    bool Collate = false;
    int Copies = 0;
    int FromPage = 0;
    int ToPage = 0;
    int MinPage = 0;
    int MaxPage = 0;
    TPrintDialogOptions Options = 0;
    TPrintRange PrintRange = prAllPages;
    bool PrintToFile = false;
};

} // namespace qv
