// SPDX-License-Identifier: GPL-3.0-or-later
// The library lodestamp_printing.so: Qt's print dialog and printer.
#include "mainwindow/Printing.h"

#include <QFontDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace {

// Prints a plain text in the system's fixed-width font after the user accepts the print dialog,
// and offers this through a constant table behind one C-named function.
bool PrintPlainText(QWidget *parent, const std::function<int(QDialog &)> &run, const std::function<QString()> &text)
{
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    if ((run ? run(dialog) : dialog.exec()) != QDialog::Accepted)
        return false;
    QTextDocument document;
    document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The text is asked for only after acceptance, so cancelling never builds it.
    document.setPlainText(text());
    document.print(&printer);
    return true;
}

constexpr TPrinting Table{PrintPlainText};

} // namespace

extern "C" Q_DECL_EXPORT const TPrinting *LodestampPrinting() { return &Table; }
