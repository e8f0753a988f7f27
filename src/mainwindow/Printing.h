// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing lives in the library lodestamp_printing.so beside the program,
// loaded when something is first printed, so that Qt's print support and
// the libraries it brings are no part of the start.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

struct TPrinting {
    // Asks where to print with the print dialog over parent (run shows it, as
    // QDialog::exec would) and, once it is accepted, prints the plain text
    // that text makes, in the system's fixed font; false when not accepted.
    bool (*PrintPlainText)(QWidget *parent, const std::function<int(QDialog &)> &run,
                           const std::function<QString()> &text);
};

inline constexpr char PrintingLibraryName[] = "lodestamp_printing.so";
inline constexpr char PrintingEntryName[] = "LodestampPrinting";
using TPrintingEntry = const TPrinting *(*)();

// The printing of the library at path; null, and the reason in error, when it
// cannot be loaded. The library stays loaded.
[[nodiscard]] const TPrinting *LoadPrinting(const QString &path, QString &error);
// The printing given to UsePrinting, else that of the library in the
// program's module folder, loaded once; null (and a line in the log) when it
// cannot be loaded.
[[nodiscard]] const TPrinting *Printing();
void UsePrinting(const TPrinting *printing);
// Why Printing() gave none, as a sentence for the user; empty otherwise.
[[nodiscard]] QString PrintingUnavailableReason();
