// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataLogItems.h"

#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "imagedata/ImageDataItem.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <algorithm>

namespace {

// Parts the fixed wording from the errors with CR LF, so the errors start on a line of their own.
// AddCodePageError passes 288, AddCodePageWarning 289.
QString CodePageText(quint16 textId, const QString &errors)
{
    return GetUiText2(textId) + GetUiText(909) + QStringLiteral("\r\n") + errors;
}

// Every line after the first gets the indent.
QByteArray Indented(QByteArray text, const QByteArray &indent)
{
    // Callers put the indent before the first line themselves: with two blanks, "a\r\nb" becomes
    // "a\r\n  b" here. A bare LF is not matched, so the line after it gets no indent.
    return text.replace("\r\n", "\r\n" + indent);
}

} // namespace

TImageDataLogItem::TImageDataLogItem(const QString &fileName, const QString &program, double duration,
                                     const QString &output, int exitCode, std::unique_ptr<TExifToolParams> arguments,
                                     const QByteArray &commandLine)
    : Arguments(std::move(arguments)), CommandLine(commandLine), FileName(fileName), Program(program),
      ExitCode(exitCode), Output(ImageDataTrim(output)), Duration(duration)
{
    // A failed run is an error whatever it printed; the output is not looked at, so Warning stays
    // false.
    if (exitCode != 0) {
        Error = true;
        return;
    }
    // Tests the trimmed member, not the parameter: output of nothing but blanks and line ends
    // leaves both flags false.
    if (Output.isEmpty())
        return;
    for (const QString &line : ImageDataSplitLines(Output)) {
        if (line.startsWith(QStringLiteral("Error"))) {
            Error = true;
            break;
        }
        // A warning line does not end the search, as an error may follow. "Warning: x" and then
        // "Error: y" leave both flags set; with "Error: y" first, Error alone is set.
        Warning = true;
    }
}

std::unique_ptr<TImageDataLogItem> TImageDataLogItem::CreateCodePageEntry(const QString &fileName,
                                                                          const QString &text,
                                                                          const TimageData *image)
{
    // Empty output and exit code 0 make the constructor set no flag; the lines below then fill in
    // the outcome by hand. ExitCode therefore stays 0 although Error is true.
    auto item = std::make_unique<TImageDataLogItem>(fileName, QString(), 0, QString(), 0, nullptr, QByteArray());
    item->Output = text;
    item->Error = true;
    item->CodePageEntry = true;
    // Not owned. AddCodePageError compares this address to find the entry of the same image again.
    item->Image = image;
    return item;
}

QByteArray TImageDataLogItem::GetText() const
{
    // Error is tested first, so an entry with both flags is reported as an error.
    const QString head = Error     ? QStringLiteral("Error: (%fs): ")
                         : Warning ? QStringLiteral("Saved but warning (%fs): ")
                                   : QStringLiteral("Saved (%fs): ");
    QList<QByteArray> lines;
    lines << platform::DelphiFormat(head, {TimeOfDayInSeconds(Duration)}, platform::userFormatSettings()).toUtf8()
                 + FileName.toUtf8();
    if (!Output.isEmpty())
        lines << "  " + Indented(platform::toAnsi(Output), "  ");
    lines << "  Params: " + Program.toUtf8() + ' ' + CommandLine;
    // Code-page entries are created without arguments and leave this block out.
    if (Arguments) {
        lines << "  Arguments: ";
        lines << "    " + Indented(Arguments->GetArgFileText(), "    ");
    }
    return lines.join("\r\n");
}

// The log owns the entry. Each one is a heap object of its own, so the returned pointer stays
// valid while the list grows or TakeItemsFrom moves it to another log; Clear ends it.
TImageDataLogItem *TImageDataLogItems::Add(const QString &fileName, const QString &program, double duration,
                                           const QString &output, int exitCode,
                                           std::unique_ptr<TExifToolParams> arguments, const QByteArray &commandLine)
{
    FItems.push_back(std::make_unique<TImageDataLogItem>(fileName, program, duration, output, exitCode,
                                                         std::move(arguments), commandLine));
    return FItems.back().get();
}

// Keeps one error entry per image: a repeated check replaces the text in place, so the entry keeps
// its position and the file name of the first call.
TImageDataLogItem *TImageDataLogItems::AddCodePageError(const QString &fileName, const QString &errors,
                                                        const TimageData *image)
{
    const QString text = CodePageText(288, errors);
    for (const auto &item : FItems) {
        // Entries made by Add have a null Image; without the flag, a null image would match one of
        // them and overwrite its output.
        if (item->CodePageEntry && item->Image == image) {
            item->Output = text;
            return item.get();
        }
    }
    FItems.push_back(TImageDataLogItem::CreateCodePageEntry(fileName, text, image));
    return FItems.back().get();
}

TImageDataLogItem *TImageDataLogItems::AddCodePageWarning(const QString &fileName, const QString &errors)
{
    // The constructor classifies this entry: with exit code 0 it is a warning, and an error too if
    // one of the text's lines begins with "Error".
    return Add(fileName, QString(), 0, CodePageText(289, errors), 0, nullptr, QByteArray());
}

void TImageDataLogItems::TakeItemsFrom(TImageDataLogItems &other)
{
    // Appending to the vector being walked would invalidate the loop's iterators.
    if (&other == this)
        return;
    for (auto &item : other.FItems)
        FItems.push_back(std::move(item));
    // The moved-from pointers are null; left in place, they would be dereferenced by the counts
    // and by FindByFileName.
    other.FItems.clear();
}

void TImageDataLogItems::Clear()
{
    FItems.clear();
    FDuration = 0;
}

TImageDataLogItem *TImageDataLogItems::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].get() : nullptr;
}

int TImageDataLogItems::GetErrorCount() const
{
    return int(std::count_if(FItems.cbegin(), FItems.cend(), [](const auto &item) { return item->Error; }));
}

int TImageDataLogItems::GetWarningCount() const
{
    return int(std::count_if(FItems.cbegin(), FItems.cend(), [](const auto &item) { return item->Warning; }));
}

int TImageDataLogItems::GetProblemCount() const
{
    // An entry with both flags counts once here but in both other counts, so the sum of those can
    // be higher than this.
    return int(std::count_if(FItems.cbegin(), FItems.cend(),
                             [](const auto &item) { return item->Error || item->Warning; }));
}

TImageDataLogItem *TImageDataLogItems::FindByFileName(const QString &fileName) const
{
    // The earliest entry wins when a file was logged more than once.
    for (const auto &item : FItems) {
        if (item->FileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}
