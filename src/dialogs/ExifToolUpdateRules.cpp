// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExifToolUpdateRules.h"

#include "foundation/StringRoutines.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <vector>

namespace {

using platform::DelphiFormat;

// How an installed version shows in the status texts.
QString ShownVersion(const QByteArray &installed)
{
    // An empty version stands for a program that was not found, a convention the functions below
    // share.
    return installed.isEmpty() ? GetText("not found") : QString::fromLatin1(installed);
}

// The three templates contain ASCII only. The first line resets the paragraph and sets a left
// margin of 284 twips with a first-line indent of -142; the further lines set no indents and rely
// on those still being in force.
constexpr char RtfHeader[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031\\deflangfe1031\\deftab708{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 "
    "Tahoma;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset2 Symbol;}}{\\*\\generator Msftedit "
    "5.41.15.1515;}\\viewkind4\\uc1\\pard\\lang2057\\fs20";
constexpr char RtfFirstLine[] = "\\b\\f0 %s \\b0(%s)\\par\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0"
                                "{\\pntxtb\\'B7}}\\fi-142\\li284 %s\\f1\\par";
constexpr char RtfFurtherLine[] = "\\f0{\\pntext\\f2\\'B7\\tab}%s\\f1\\par";

// Text as RTF: the three special characters escaped, everything beyond ASCII
// as a Unicode escape (with "?" for readers without Unicode), control
// characters as blanks.
QString RtfText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 32) {
            out += QLatin1Char(' ');
        } else if (u < 128) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(int(qint16(u)));
        }
    }
    return out;
}

struct TRtfRun
{
    QString Text;
    bool Bold = false;
};

struct TRtfParagraph
{
    std::vector<TRtfRun> Runs;
    int LeftTwips = 0;
    int FirstTwips = 0;
};

struct TRtfGroupState
{
    bool Bold = false;
    bool Skip = false;     // a destination whose text is not shown
    bool Bullet = false;   // the bullet text of a list paragraph
};

// Reads the small part of RTF needed to show the history: paragraphs, indents, bold and bullets.
// Read walks the bytes once and ControlAt handles each backslash. Bold and the skip flags belong
// to the group and are kept on a stack, while the indents are kept outside it. Read moves its
// result out, so a reader is good for one call.
class TRtfReader
{
public:
    explicit TRtfReader(const QByteArray &rtf) : FRtf(rtf) {}

    std::vector<TRtfParagraph> Read()
    {
        // A base state lies below all groups, so State always has an entry to return.
        FStack.push_back({});
        qsizetype i = 0;
        while (i < FRtf.size()) {
            const char c = FRtf[i];
            if (c == '{') {
                // A group starts with a copy of its parent's state, so text nested in a skipped
                // group is skipped too; the closing brace brings the old state back.
                FStack.push_back(FStack.back());
                ++i;
            } else if (c == '}') {
                // The base state is never popped, even if the text has more closing braces than
                // opening ones.
                if (FStack.size() > 1)
                    FStack.pop_back();
                ++i;
            } else if (c == '\\') {
                i = ControlAt(i + 1);
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks in RTF are not text; only \par ends a paragraph.
                ++i;
            } else {
                Text(QString(QLatin1Char(c)));
                ++i;
            }
        }
        // Text after the last \par still becomes a paragraph.
        if (!FParagraph.Runs.empty())
            EndParagraph();
        return std::move(FParagraphs);
    }

private:
    TRtfGroupState &State() { return FStack.back(); }

    void Text(const QString &text)
    {
        if (State().Skip || State().Bullet)
            return;
        // Neighbouring text of the same weight is joined into one run, since plain characters
        // arrive one at a time.
        if (!FParagraph.Runs.empty() && FParagraph.Runs.back().Bold == State().Bold)
            FParagraph.Runs.back().Text += text;
        else
            FParagraph.Runs.push_back({text, State().Bold});
    }

    void EndParagraph()
    {
        // The indents are taken when the paragraph ends, so \fi and \li also count if they follow
        // the bullet. They stay in force for later paragraphs until \pard resets them.
        FParagraph.LeftTwips = FLeft;
        FParagraph.FirstTwips = FFirst;
        FParagraphs.push_back(std::move(FParagraph));
        FParagraph = {};
    }

    // Reads the control after a backslash; returns the position after it.
    qsizetype ControlAt(qsizetype i)
    {
        if (i >= FRtf.size())
            return i;
        const char c = FRtf[i];
        if (c == '\\' || c == '{' || c == '}') {
            Text(QString(QLatin1Char(c)));
            return i + 1;
        }
        if (c == '\'') {
            const QByteArray hex = FRtf.mid(i + 1, 2);
            bool ok = false;
            const int byte = hex.toInt(&ok, 16);
            if (ok)
                Text(platform::fromAnsi(QByteArray(1, char(byte))));
            // Steps over the quote and two hex digits, whether or not they could be read.
            return i + 3;
        }
        if (c == '*') {
            // \* introduces a destination a reader may ignore; its text is dropped until the group
            // closes.
            State().Skip = true;
            return i + 1;
        }
        if (c == '~') {
            Text(QString(QChar(0xA0)));
            return i + 1;
        }
        if (!std::isalpha(uchar(c)))
            return i + 1; // "\-", "\_" and the like: nothing to show
        qsizetype end = i;
        while (end < FRtf.size() && std::isalpha(uchar(FRtf[end])))
            ++end;
        const QByteArray word = FRtf.mid(i, end - i);
        qsizetype numberEnd = end;
        if (numberEnd < FRtf.size() && FRtf[numberEnd] == '-')
            ++numberEnd;
        while (numberEnd < FRtf.size() && std::isdigit(uchar(FRtf[numberEnd])))
            ++numberEnd;
        bool hasNumber = false;
        const int number = FRtf.mid(end, numberEnd - end).toInt(&hasNumber);
        qsizetype next = numberEnd;
        if (next < FRtf.size() && FRtf[next] == ' ')
            ++next; // the delimiter belongs to the control word
        if (word == "par") {
            EndParagraph();
        } else if (word == "pard") {
            FLeft = 0;
            FFirst = 0;
        } else if (word == "b") {
            // \b without a number switches bold on, and \b0 switches it off.
            State().Bold = !hasNumber || number != 0;
        } else if (word == "li") {
            FLeft = number;
        } else if (word == "fi") {
            FFirst = number;
        } else if (word == "tab") {
            Text(QStringLiteral("\t"));
        } else if (word == "u" && hasNumber) {
            // Undoes the signed form: -3 turns back into 65533, which is U+FFFD.
            Text(QString(QChar(char16_t(quint16(qint16(number))))));
            // The one fallback character after it.
            if (next < FRtf.size() && FRtf[next] == '\\' && next + 1 < FRtf.size() && FRtf[next + 1] == '\'')
                next += 4;
            else if (next < FRtf.size() && FRtf[next] != '\\' && FRtf[next] != '{' && FRtf[next] != '}')
                ++next;
        } else if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") {
            State().Skip = true;
        } else if (word == "pntext") {
            // The bullet is added directly as U+2022, and the flag set next makes Text drop the
            // symbol-font character and tab that follow in this group.
            if (!State().Skip)
                FParagraph.Runs.push_back({QStringLiteral("\u2022 "), false});
            State().Bullet = true;
        }
        return next;
    }

    // Held by reference, so the bytes must outlive the reader.
    const QByteArray &FRtf;
    std::vector<TRtfGroupState> FStack;
    std::vector<TRtfParagraph> FParagraphs;
    TRtfParagraph FParagraph;
    int FLeft = 0;
    int FFirst = 0;
};

} // namespace

// A program that is not installed counts as older than any release; equal versions do not.
bool IsOlderExifTool(const QByteArray &installed, const QByteArray &release)
{
    return installed.isEmpty() || CompareVersionText(installed, release) < 0;
}

TExifToolUpdateStatus ExifToolUpdateStatus(const QByteArray &installed, const QByteArray &newest)
{
    TExifToolUpdateStatus status;
    const QString shown = ShownVersion(installed);
    // No newest version means the feed gave none: the text names only the installed version, and
    // neither FeedRead nor the install caption is set.
    if (newest.isEmpty()) {
        status.Text = DelphiFormat(GetUiText2(230), {shown});
        return status;
    }
    status.FeedRead = true;
    status.Newer = IsOlderExifTool(installed, newest);
    status.Text = status.Newer ? DelphiFormat(GetUiText2(222), {shown, QString::fromLatin1(newest)})
                               : DelphiFormat(GetUiText2(223), {shown});
    status.InstallNewestCaption = DelphiFormat(GetUiText2(228), {QString::fromLatin1(newest)});
    return status;
}

TExifToolUpdateStates ExifToolUpdateStates(bool installing, int releaseCount, const QByteArray &selected,
                                           const QByteArray &installed)
{
    TExifToolUpdateStates states;
    states.ControlsEnabled = !installing;
    states.ListEnabled = !installing && releaseCount > 0;
    // Any version other than the installed one can be installed, older ones included. An empty
    // selection or an empty list disables the button.
    states.InstallSelectedEnabled =
        states.ListEnabled && !selected.isEmpty() && (installed.isEmpty() || CompareVersionText(selected, installed) != 0);
    states.OkEnabled = !installing;
    return states;
}

TReleaseLook ReleaseLook(int index, const QByteArray &version, const QByteArray &installed, bool selected,
                         bool installing)
{
    TReleaseLook look;
    const bool isInstalled = !installed.isEmpty() && CompareVersionText(version, installed) == 0;
    // Relies on the releases being sorted with the newest first.
    const bool isNewest = index == 0;
    look.Bold = isInstalled || isNewest;
    // A selected row keeps the default colour. Otherwise the installed release is green if it is
    // also the newest and red if not, and during an installation all unselected rows are grey.
    if (!selected) {
        if (installing)
            look.Colour = TReleaseColour::Grey;
        else if (isInstalled)
            look.Colour = isNewest ? TReleaseColour::Green : TReleaseColour::Red;
    }
    // For a release that is both installed and newest, the installed note wins.
    if (isInstalled)
        look.Note = QStringLiteral("(%1)").arg(GetUiText2(219));
    else if (isNewest)
        look.Note = QStringLiteral("(%1)").arg(GetUiText2(220));
    return look;
}

bool NeedsOlderReleaseConfirmation(const QList<TExifToolVersionItem> &releases, int selected)
{
    // An index of -1 or 0 never asks, and neither does a later entry with the same version as the
    // first.
    return selected > 0 && selected < releases.size()
           && CompareVersionText(releases[selected].Version, releases.first().Version) < 0;
}

QString ReleaseNoteText(const QString &line)
{
    // Tags and entities are resolved, and simplified turns line breaks and runs of blanks into
    // single blanks, so each note stays on one line.
    return QTextDocumentFragment::fromHtml(line).toPlainText().simplified();
}

QList<THistoryEntry> HistoryEntries(const QList<TExifToolVersionItem> &releases, int selected,
                                    const QByteArray &installed, const std::function<QString(TDateTime)> &dateText)
{
    QList<THistoryEntry> entries;
    // A selection of -1 starts at the newest release.
    for (int i = std::max(0, selected); i < releases.size(); ++i) {
        const TExifToolVersionItem &release = releases[i];
        // The selected release is listed in any case; older ones follow only while they are newer
        // than the installed version. With releases 5, 4, 3, 2, version 3 installed and 4
        // selected, only 4 is listed; with 2 selected, only 2. Without an installed version the
        // list runs to the end.
        if (i != selected && !IsOlderExifTool(installed, release.Version))
            break;
        THistoryEntry entry{QString::fromLatin1(release.Version), dateText ? dateText(release.Date) : QString(), {}};
        for (const QString &line : release.Description)
            entry.Lines << ReleaseNoteText(line);
        entries << entry;
    }
    return entries;
}

QByteArray BuildHistoryRtf(const QList<THistoryEntry> &entries)
{
    QString rtf = QLatin1String(RtfHeader);
    for (const THistoryEntry &entry : entries) {
        const QString version = RtfText(entry.Version);
        const QString date = RtfText(entry.Date);
        if (entry.Lines.isEmpty()) {
            // Passing both values in one arg call keeps a "%2" inside the version from being taken
            // for a placeholder.
            rtf += QStringLiteral("\\b\\f0 %1 \\b0(%2)\\par").arg(version, date);
        } else {
            rtf += DelphiFormat(QLatin1String(RtfFirstLine), {version, date, RtfText(entry.Lines.first())});
            for (qsizetype i = 1; i < entry.Lines.size(); ++i)
                rtf += DelphiFormat(QLatin1String(RtfFurtherLine), {RtfText(entry.Lines[i])});
        }
        rtf += QLatin1String("\\pard\\par\r\n");
    }
    rtf += QLatin1Char('}');
    // RtfText has turned everything beyond ASCII into escapes, so the conversion loses nothing.
    return rtf.toLatin1();
}

void ReadHistoryRtf(const QByteArray &rtf, QTextDocument &document)
{
    document.clear();
    QTextCursor cursor(&document);
    bool first = true;
    for (const TRtfParagraph &paragraph : TRtfReader(rtf).Read()) {
        QTextBlockFormat block;
        // Twips to pixels at 96 dots per inch.
        block.setLeftMargin(paragraph.LeftTwips / 15.0);
        block.setTextIndent(paragraph.FirstTwips / 15.0);
        // The cleared document already has one block, which the first paragraph takes over;
        // inserting another would leave an empty line on top.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const TRtfRun &run : paragraph.Runs) {
            QTextCharFormat format;
            format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            cursor.insertText(run.Text, format);
        }
    }
}
