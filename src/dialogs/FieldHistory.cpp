// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FieldHistory.h"

#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include <QFile>

namespace {

// The sections of taken, created and release date written by old versions.
constexpr int ObsoleteDateSections[] = {3, 36, 37};

// Keeps the recent texts of image-data fields in an INI file, one section per field, and supports
// editing them as plain text. Loading reads the file's bytes once and uses them twice: parsed for
// current entries, raw for old ANSI ones. Saving replaces the sections of the given fields in one
// batch. TFieldHistoryEditor holds one text per field; SelectField stores the text being left
// before it shows the next, and Result turns the texts back into clean lists.
QString HistorySectionName(int number)
{
    return QStringLiteral("Edit\\History\\") + QString::number(number);
}

// The raw value bytes of a key in a section, found in the file's bytes by the
// same rules as the INI reader (names trimmed and compared ignoring case).
// The INI reader takes every line that is valid UTF-8 as UTF-8, but an old
// entry (a key without "u") is always in the ANSI code page, even where its
// bytes happen to form UTF-8 ("\xC3\xA9" is "Ã©", not "é").
QByteArray RawIniValue(const QByteArray &bytes, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            // Without a closing bracket the rest of the line is the name; "[abc]" has it at 4, so
            // 3 characters are taken.
            const QByteArray name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = QString::fromUtf8(name).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Skips lines outside the section, without "=" or with nothing before it.
        if (!inSection || eq <= 0)
            continue;
        // The first matching key wins.
        if (QString::fromUtf8(line.left(eq).trimmed()).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

bool FieldHasHistory(int fieldId)
{
    switch (fieldId) {
    case fiCountryCode:
    case fiCountry:
    case fiTakenDate:
    case fiCreatedDate:
    case fiReleaseDate:
        return false;
    default:
        // The persistent number names the section, so a field without a positive one has nowhere
        // to keep a history.
        return GetFieldPersistentNumber(fieldId) > 0;
    }
}

QString FieldHistorySection(int fieldId)
{
    return HistorySectionName(GetFieldPersistentNumber(fieldId));
}

QString FieldHistoryKey(int position)
{
    // Position 7 gives "007u". The zeros make text order equal number order up to 999, which
    // ReadFieldHistory needs when it sorts the keys; the "u" marks an entry that is not in the
    // ANSI code page.
    return QStringLiteral("%1u").arg(position, 3, 10, QLatin1Char('0'));
}

QString AddTextToFieldHistory(QStringList &history, const QString &text)
{
    // The newest spelling wins: " paris " added to Rome, Paris gives paris, Rome. Blank text
    // leaves the history unchanged and returns empty.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].compare(trimmed, Qt::CaseInsensitive) == 0) {
            history.removeAt(i);
            break;
        }
    }
    history.prepend(trimmed);
    while (history.size() > MaxFieldHistory)
        history.removeAt(MaxFieldHistory - 1);
    return trimmed;
}

// The bytes must be those the INI object was filled from, since old entries are listed by the one
// and read from the other.
QStringList ReadFieldHistory(const platform::IniFile &ini, const QByteArray &fileBytes, int fieldId)
{
    QStringList items;
    if (!FieldHasHistory(fieldId))
        return items;
    const QString section = FieldHistorySection(fieldId);
    QStringList keys = ini.keys(section);
    // The order comes from the key names, not from the lines' places in the file.
    keys.sort(Qt::CaseInsensitive);
    for (const QString &key : keys) {
        const QString text = key.endsWith(QLatin1Char('u'), Qt::CaseInsensitive)
                                 ? ini.ReadString(section, key, QString()).trimmed()
                                 : platform::fromAnsi(RawIniValue(fileBytes, section, key)).trimmed();
        if (!text.isEmpty())
            items.append(text);
    }
    return items;
}

void WriteFieldHistory(platform::IniFile &ini, int fieldId, const QStringList &items)
{
    if (!FieldHasHistory(fieldId))
        return;
    const QString section = FieldHistorySection(fieldId);
    // Erased first, or a history cut from 10 entries to 3 would keep the old entries 4 to 10. This
    // also drops old keys without "u".
    ini.EraseSection(section);
    for (qsizetype i = 0; i < items.size(); ++i)
        ini.WriteString(section, FieldHistoryKey(int(i) + 1), items[i]);
}

void EraseObsoleteDateHistories(platform::IniFile &ini)
{
    for (const int number : ObsoleteDateSections)
        ini.EraseSection(HistorySectionName(number));
}

void LoadFieldHistories(const QString &settingsFileName, TFieldHistories &histories)
{
    QFile file(settingsFileName);
    // If the file cannot be opened, the histories stay as the caller passed them.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    platform::IniFile ini(settingsFileName, platform::IniFile::Mode::Buffered);
    // Parses the bytes just read, so both views of the file agree even if it changes meanwhile.
    ini.SetBytes(bytes);
    // The caller chooses the fields by the entries it puts in the map; what is read is added after
    // items already there.
    for (auto &[fieldId, items] : histories)
        items.append(ReadFieldHistory(ini, bytes, fieldId));
}

void SaveFieldHistories(const QString &settingsFileName, const TFieldHistories &histories)
{
    platform::IniFile ini(settingsFileName, platform::IniFile::Mode::WriteThrough);
    ini.Batch([&histories](platform::IniFile &changes) {
        EraseObsoleteDateHistories(changes);
        // Fields missing from the map keep their sections, apart from the obsolete date ones.
        for (const auto &[fieldId, items] : histories)
            WriteFieldHistory(changes, fieldId, items);
    });
}

QStringList CleanHistoryLines(const QStringList &lines)
{
    QStringList items;
    for (const QString &line : lines) {
        const QString text = line.trimmed();
        // The first spelling stays in its place: "Rome", "", "rome" gives only "Rome".
        if (!text.isEmpty() && !items.contains(text, Qt::CaseInsensitive))
            items.append(text);
    }
    return items;
}

TFieldHistoryEditor::TFieldHistoryEditor(const std::vector<std::pair<int, QStringList>> &histories)
{
    // One entry per line, so an entry holding a newline comes back as two.
    for (const auto &[fieldId, items] : histories)
        m_copies.emplace_back(fieldId, items.join(QLatin1Char('\n')));
}

QString TFieldHistoryEditor::SelectField(int fieldId, const QString &shownText)
{
    QString next;
    for (auto &[id, text] : m_copies) {
        // The shown text is saved before the switch; otherwise edits to the field being left would
        // be lost.
        if (id == m_shown)
            text = shownText;
    }
    // Stays 0, meaning no field is shown, when the new id has no history here; the returned text
    // is then empty.
    m_shown = 0;
    for (const auto &[id, text] : m_copies) {
        if (id == fieldId) {
            m_shown = id;
            next = text;
            break;
        }
    }
    return next;
}

bool TFieldHistoryEditor::HasText(int fieldId, const QString &shownText) const
{
    // The stored copy of the shown field may be out of date, so the editor's text decides.
    if (fieldId == m_shown)
        return !shownText.trimmed().isEmpty();
    for (const auto &[id, text] : m_copies)
        if (id == fieldId)
            return !text.trimmed().isEmpty();
    return false;
}

std::vector<std::pair<int, QStringList>> TFieldHistoryEditor::Result(const QString &shownText) const
{
    std::vector<std::pair<int, QStringList>> result;
    // Uses the editor's text for the shown field without storing it. Fields keep the order given
    // to the constructor, and one whose text was emptied stays with an empty list, so saving can
    // clear its section.
    for (const auto &[id, text] : m_copies)
        result.emplace_back(id, CleanHistoryLines((id == m_shown ? shownText : text).split(QLatin1Char('\n'))));
    return result;
}
