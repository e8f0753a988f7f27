// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SaveReportModel.h"

#include "foundation/Numbers.h"
#include "foundation/Translation.h"
#include "imagedata/ImageDataLogItems.h"

#include <QLocale>

namespace {

// Fills the printf-style markers of a translated text in order, one value each.
QString FillMarkers(QString text, std::initializer_list<QString> values)
{
    // Searching resumes behind each inserted value, so a percent sign inside a value is not taken
    // for the next marker. With 2 and 5, "%d of %d" becomes "2 of 5".
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = text.indexOf(QLatin1Char('%'), from);
        // Stops when the text has fewer markers than values, or ends in a lone percent sign that
        // has no type letter to replace.
        if (at < 0 || at + 1 >= text.size())
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace

// Keeps only a pointer to the log, and the rows point at its items, so the log must outlive the
// model. A null log gives an empty report.
TSaveReportModel::TSaveReportModel(const TImageDataLogItems *log) : FLog(log)
{
    Fill();
}

void TSaveReportModel::SetFilterErrorsAndWarnings(bool value)
{
    FFilter = value;
    Fill();
}

// Rebuilds the rows from the log. It runs at construction and when the filter is set, so entries
// logged later do not appear until the filter is set again.
void TSaveReportModel::Fill()
{
    FRows.clear();
    if (!FLog)
        return;
    for (int i = 0; i < FLog->GetCount(); ++i) {
        const TImageDataLogItem *item = FLog->GetItem(i);
        if (item->Error || item->Warning || !FFilter)
            FRows.push_back(item);
    }
}

QString TSaveReportModel::FormatSeconds(double seconds)
{
    return QLocale().toString(seconds, 'f', 2);
}

QString TSaveReportModel::FormatDuration(TDateTime duration)
{
    return FormatSeconds(TimeOfDayInSeconds(duration));
}

QString TSaveReportModel::GetMessage() const
{
    // Both counts cover the whole log, whatever the filter currently lists.
    const int count = FLog ? FLog->GetCount() : 0;
    const int problems = FLog ? FLog->GetProblemCount() : 0;
    if (problems > 0)
        return FillMarkers(GetText("ExifTool reported errors/warnings on %d of %d images.\r\n\r\n"
                            "If a file is marked with an error, its changes haven't been written."),
                    {QString::number(problems), QString::number(count)});
    return FillMarkers(GetText("The following %d images has been successfully saved:"), {QString::number(count)});
}

TSaveReportModel::TIcon TSaveReportModel::GetIcon() const
{
    // Only errors raise the warning icon; a run with mere warnings keeps the information icon
    // although GetMessage reports problems.
    return FLog && FLog->GetErrorCount() > 0 ? TIcon::Warning : TIcon::Information;
}

const TImageDataLogItem *TSaveReportModel::GetRow(int row) const
{
    // The one range check for row numbers: the other row methods call this and treat a null
    // pointer as no such row.
    return row >= 0 && row < GetRowCount() ? FRows[size_t(row)] : nullptr;
}

bool TSaveReportModel::IsErrorRow(int row) const
{
    const TImageDataLogItem *item = GetRow(row);
    return item && item->Error;
}

QString TSaveReportModel::GetRowText(int row, const std::function<QString(const QString &)> &shortenPath) const
{
    const TImageDataLogItem *item = GetRow(row);
    if (!item)
        return {};
    // An entry with both marks counts as an error.
    const char *head = item->Error ? "Error" : item->Warning ? "Warning" : "Saved";
    // The path is appended after arg() has run, so a "%1" in a file name stays as it is.
    return GetText(head) + QStringLiteral(" (%1s): ").arg(FormatDuration(item->Duration)) +
           (shortenPath ? shortenPath(item->FileName) : item->FileName);
}

QString TSaveReportModel::GetStatistics() const
{
    if (FRows.empty())
        return {};
    double listed = 0;
    for (const TImageDataLogItem *item : FRows)
        listed += TimeOfDayInSeconds(item->Duration);
    // The two times differ in scope: the first is the log's own duration, the average covers the
    // listed rows only. Three rows of 0.5, 1.0 and 1.5 seconds average 1.00 even if the run as a
    // whole took longer.
    return FillMarkers(GetText("%f seconds for %d images (%f seconds per image)"),
                {FormatDuration(FLog->GetDuration()), QString::number(FRows.size()),
                 FormatSeconds(listed / double(FRows.size()))});
}

QString TSaveReportModel::GetCommandLine(int row) const
{
    const TImageDataLogItem *item = GetRow(row);
    if (!item)
        return {};
    QString text = item->Program + QLatin1Char(' ') + QString::fromUtf8(item->CommandLine);
    // Arguments is optional; when present, the text of the argument file follows after an empty
    // line.
    if (item->Arguments)
        text += QStringLiteral("\r\n\r\n") + QString::fromUtf8(item->Arguments->GetArgFileText());
    return text;
}

QString TSaveReportModel::GetOutput(int row) const
{
    const TImageDataLogItem *item = GetRow(row);
    return item ? item->Output : QString();
}

namespace {

// Every line after the first indented; line ends become CR LF.
QString Indent(QString text, const QString &indent)
{
    // CR LF is reduced to LF first, otherwise the last step would produce a doubled CR. Trailing
    // line ends go too, so no line of bare indentation is left: "a\r\nb\r\n" with two spaces
    // becomes "a\r\n  b".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n") + indent);
    return text;
}

} // namespace

QString TSaveReportModel::GetCopyText(const std::vector<int> &rows) const
{
    QStringList lines;
    for (const int row : rows) {
        const TImageDataLogItem *item = GetRow(row);
        // Row numbers outside the list are skipped before the separator is added, so they leave no
        // stray empty lines.
        if (!item)
            continue;
        if (!lines.isEmpty())
            lines << QString();
        const QString seconds = FormatDuration(item->Duration);
        // These headings are fixed English, unlike the translated ones of GetRowText, and mark a
        // warning as a file that was still saved.
        const QString head = item->Error     ? QStringLiteral("Error: (%1s): ")
                             : item->Warning ? QStringLiteral("Saved but warning (%1s): ")
                                             : QStringLiteral("Saved (%1s): ");
        lines << head.arg(seconds) + item->FileName;
        if (!item->Output.isEmpty())
            lines << QStringLiteral("  ") + Indent(item->Output, QStringLiteral("  "));
        lines << QStringLiteral("  Params: ") + item->Program + QLatin1Char(' ') + QString::fromUtf8(item->CommandLine);
        if (item->Arguments)
            lines << QStringLiteral("  Arguments: \r\n    ") +
                         Indent(QString::fromUtf8(item->Arguments->GetArgFileText()), QStringLiteral("    "));
    }
    QString text;
    // Every line gets its line end, the last one included; the empty strings added above thus
    // become the empty lines between entries.
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString TSaveReportModel::GetCopyAllText() const
{
    // Numbers the listed rows, not the log's entries, so an active filter limits the copied text
    // as well.
    std::vector<int> rows(FRows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    return GetCopyText(rows);
}
