// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QStringDecoder>

#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace platform {

namespace {

// One lock for every write-through file of the process: a change reads,
// modifies and saves the file as one step.
std::mutex &writeThroughLock()
{
    static std::mutex lock;
    return lock;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value or name written into the file must stay on its line.
QString oneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString result = text;
    result.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

QByteArray fileStamp(const QString &fileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    // Every save renames a new file into place, so the inode changes with it;
    // size and time catch edits made in place by other programs.
    return QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' + QByteArray::number(static_cast<qulonglong>(st.st_ino))
        + ':' + QByteArray::number(static_cast<qlonglong>(st.st_size)) + ':'
        + QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}

// A settings file's bytes as its lines are read. A file saved as UTF-16
// (Windows editors call it "Unicode": with its byte-order mark, or plainly so
// by the zero bytes of its first characters) is read as the UTF-8 it becomes,
// so a save writes it back whole in one encoding, never as lines of UTF-8
// among UTF-16 ones. Only a regular file is read: a FIFO in its place would
// hold the reader for ever.
QByteArray readFileBytes(const QString &fileName)
{
    Result<QByteArray> read = readRegularFile(fileName);
    if (!read)
        return {};
    QByteArray bytes = std::move(read).value();
    const auto at = [&bytes](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0x100; };
    std::optional<QStringConverter::Encoding> utf16;
    if (at(0) == 0xFF && at(1) == 0xFE)
        utf16 = QStringConverter::Utf16LE;
    else if (at(0) == 0xFE && at(1) == 0xFF)
        utf16 = QStringConverter::Utf16BE;
    else if (bytes.size() >= 4 && at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0)
        utf16 = QStringConverter::Utf16LE;
    else if (bytes.size() >= 4 && at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0)
        utf16 = QStringConverter::Utf16BE;
    if (!utf16)
        return bytes;
    QStringDecoder decoder(*utf16, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.toUtf8();
}

// Blanks and byte-order marks (the file's own, or one of a file pasted into
// it) around a line are not part of it.
QString trimLine(const QString &line)
{
    const auto ignorable = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && ignorable(line[begin]))
        ++begin;
    while (end > begin && ignorable(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

// A line in UTF-8, or else in the system ANSI code page, as files written
// by older programs hold it.
QString decodeLine(const QByteArray &raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    return utf8.hasError() ? decodeCodePage(raw, 0) : text;
}

// The characters a key escapes, by their "%XX" code.
bool isEscapeCode(QStringView hex)
{
    static const char *const codes[] = {"3D", "0D", "0A", "5B", "3B", "20", "09", "25"};
    for (const char *code : codes)
        if (hex.compare(QLatin1String(code), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Characters of a key that would not survive the way back from the file.
bool needsEscape(const QString &key, qsizetype i)
{
    const QChar c = key[i];
    if (c == QLatin1Char('=') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
        return true;
    if (i == 0 && (c == QLatin1Char('[') || c == QLatin1Char(';')))
        return true;
    if ((i == 0 || i == key.size() - 1) && (c == QLatin1Char(' ') || c == QLatin1Char('\t')))
        return true;
    // A "%" only where it would read as an escape.
    return c == QLatin1Char('%') && i + 2 < key.size() && isEscapeCode(QStringView(key).sliced(i + 1, 2));
}

QString encodeKey(const QString &key)
{
    QString result;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (needsEscape(key, i))
            result += QStringLiteral("%%1").arg(key[i].unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            result += key[i];
    }
    return result;
}

QString decodeKey(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < text.size() && isEscapeCode(QStringView(text).sliced(i + 1, 2))) {
            result += QChar(QStringView(text).sliced(i + 1, 2).toUShort(nullptr, 16));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

bool parseInteger(QString text, int &result)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        return false;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -value : value;
    // Hexadecimal texts may spell a negative number in 32 bits ("$FFFFFFFF").
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL) {
        result = static_cast<int>(static_cast<quint32>(value));
        return true;
    }
    if (signedValue < INT_MIN || signedValue > INT_MAX)
        return false;
    result = static_cast<int>(signedValue);
    return true;
}

} // namespace

IniFile::IniFile(QString fileName, Mode mode)
    : m_fileName(std::move(fileName)), m_mode(mode)
{
    if (m_mode == Mode::WriteThrough) {
        std::lock_guard<std::mutex> guard(writeThroughLock());
        refreshFromDisk();
    } else {
        Reload();
    }
}

IniFile::~IniFile() = default;

void IniFile::parse(const QByteArray &bytes)
{
    m_sections.clear();
    m_sections.push_back(Section{});
    m_lineEnd = "\r\n";
    bool lineEndKnown = false;
    const QByteArrayView view(bytes);
    Section *current = &m_sections.front();
    qsizetype pos = 0;
    while (pos < view.size()) {
        // A line ends at CR LF, LF or a lone CR (old Mac files).
        qsizetype end = pos;
        while (end < view.size() && view[end] != '\n' && view[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < view.size())
            next += (view[next] == '\r' && next + 1 < view.size() && view[next + 1] == '\n') ? 2 : 1;
        if (!lineEndKnown && end < view.size()) {
            m_lineEnd = view.sliced(end, next - end).toByteArray();
            lineEndKnown = true;
        }
        const QByteArray raw = view.sliced(pos, end - pos).toByteArray();
        pos = next;
        const QString trimmed = trimLine(decodeLine(raw));
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
            const QString name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated section header continues the first section of that name.
            current = findSection(name);
            if (!current) {
                m_sections.push_back(Section{name, raw, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        const QString key = eq > 0 ? trimmed.left(eq).trimmed() : QString();
        if (trimmed.startsWith(QLatin1Char(';')) || key.isEmpty())
            current->entries.push_back(Entry{QString(), QString(), raw});
        else
            current->entries.push_back(Entry{decodeKey(key), trimmed.mid(eq + 1).trimmed(), raw});
    }
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    const auto line = [&](const QByteArray &bytes) { out += bytes + m_lineEnd; };
    for (const Section &section : m_sections) {
        if (&section != &m_sections.front()) {
            if (!section.raw.isEmpty()) {
                line(section.raw);
            } else {
                // A new section stands apart from what comes before it.
                if (!out.isEmpty() && !out.endsWith(m_lineEnd + m_lineEnd))
                    out += m_lineEnd;
                line('[' + section.name.toUtf8() + ']');
            }
        }
        for (const Entry &e : section.entries) {
            if (e.key.isEmpty() || !e.raw.isEmpty())
                line(e.raw);
            else
                line((encodeKey(e.key) + QLatin1Char('=') + e.value).toUtf8());
        }
    }
    return out;
}

void IniFile::refreshFromDisk() const
{
    const QByteArray stamp = fileStamp(m_fileName);
    if (stamp == m_stamp && !m_sections.empty())
        return;
    const_cast<IniFile *>(this)->parse(readFileBytes(m_fileName));
    m_stamp = stamp;
}

void IniFile::Reload()
{
    if (m_mode == Mode::WriteThrough) {
        std::lock_guard<std::mutex> guard(writeThroughLock());
        m_stamp.clear();
        refreshFromDisk();
        return;
    }
    parse(readFileBytes(m_fileName));
    m_modified = false;
}

void IniFile::SetBytes(const QByteArray &bytes)
{
    change([&] {
        parse(bytes);
        return true;
    });
}

void IniFile::save()
{
    const Status written = writeFileSafely(m_fileName, toBytes(), SafeFileWriter::Access::Private);
    if (!written)
        throw IniFileError(written.error().toStdString());
}

template <typename Change>
void IniFile::change(Change &&apply)
{
    if (m_mode == Mode::Buffered) {
        if (apply())
            m_modified = true;
        return;
    }
    std::lock_guard<std::mutex> guard(writeThroughLock());
    m_stamp.clear(); // always start from what is on disk now
    refreshFromDisk();
    if (!apply())
        return;
    try {
        save();
    } catch (...) {
        m_stamp.clear(); // the next read must not see the change that failed
        throw;
    }
    m_stamp = fileStamp(m_fileName);
}

void IniFile::UpdateFile()
{
    if (m_mode == Mode::WriteThrough || !m_modified)
        return;
    save();
    m_modified = false;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (sameName(m_sections[i].name, name))
            return &m_sections[i];
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Entry *IniFile::findEntry(const Section &section, const QString &key)
{
    for (const Entry &e : section.entries)
        if (!e.key.isEmpty() && sameName(e.key, key))
            return &e;
    return nullptr;
}

// Reads run on a fresh copy of the file in write-through mode.
std::unique_lock<std::mutex> IniFile::lockForRead() const
{
    if (m_mode == Mode::Buffered)
        return {};
    std::unique_lock<std::mutex> guard(writeThroughLock());
    refreshFromDisk();
    return guard;
}

bool IniFile::SectionExists(const QString &section) const
{
    const auto guard = lockForRead();
    return findSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    const auto guard = lockForRead();
    const Section *s = findSection(section);
    return s && findEntry(*s, key);
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto guard = lockForRead();
    const Section *s = findSection(section);
    const Entry *e = s ? findEntry(*s, key) : nullptr;
    return e ? e->value : defaultValue;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    return parseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    QString text = ReadString(section, key, QString()).trimmed();
    if (!text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : defaultValue;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString name = oneLine(section.trimmed());
    const QString k = key.trimmed(); // escaped as needed when written
    const QString v = oneLine(value.trimmed());
    if (k.isEmpty())
        return; // no line could hold it
    change([&] {
        Section *s = findSection(name);
        if (!s) {
            m_sections.push_back(Section{name, {}, {}});
            s = &m_sections.back();
        }
        if (Entry *e = const_cast<Entry *>(findEntry(*s, k))) {
            if (e->value == v)
                return false;
            e->value = v;
            e->raw.clear();
        } else {
            appendEntry(*s, Entry{k, v, {}});
        }
        return true;
    });
}

void IniFile::appendEntry(Section &section, Entry entry)
{
    // After the section's last line that is not blank, so that the blank
    // line before the next section stays where it is.
    auto at = section.entries.end();
    while (at != section.entries.begin() && (at - 1)->key.isEmpty() && (at - 1)->raw.trimmed().isEmpty())
        --at;
    section.entries.insert(at, std::move(entry));
}

QByteArray IniFile::ReadBytes(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    const auto guard = lockForRead();
    const Section *s = findSection(section);
    const Entry *e = s ? findEntry(*s, key) : nullptr;
    if (!e)
        return defaultValue;
    if (e->raw.isEmpty())
        return e->value.toUtf8();
    // The key never holds a bare "=" (it is written as "%3D"), so the first
    // one ends it.
    return e->raw.mid(e->raw.indexOf('=') + 1).trimmed();
}

void IniFile::WriteBytes(const QString &section, const QString &key, const QByteArray &value)
{
    const QString name = oneLine(section.trimmed());
    const QString k = key.trimmed();
    QByteArray bytes = value.trimmed();
    bytes.replace('\r', ' ').replace('\n', ' ');
    if (k.isEmpty())
        return;
    const QByteArray line = encodeKey(k).toUtf8() + '=' + bytes;
    change([&] {
        Section *s = findSection(name);
        if (!s) {
            m_sections.push_back(Section{name, {}, {}});
            s = &m_sections.back();
        }
        // Kept as the line's raw bytes, which are written as they are.
        Entry entry{k, trimLine(decodeLine(bytes)), line};
        if (Entry *e = const_cast<Entry *>(findEntry(*s, k))) {
            if (e->raw == line)
                return false;
            *e = std::move(entry);
        } else {
            appendEntry(*s, std::move(entry));
        }
        return true;
    });
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FloatToStr(value, invariantFormatSettings()));
}

void IniFile::ReadSections(QStringList &sections) const
{
    const auto guard = lockForRead();
    sections.clear();
    for (size_t i = 1; i < m_sections.size(); ++i)
        sections.append(m_sections[i].name);
}

QStringList IniFile::sections() const
{
    QStringList result;
    ReadSections(result);
    return result;
}

void IniFile::ReadSection(const QString &section, QStringList &keys) const
{
    const auto guard = lockForRead();
    keys.clear();
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.key.isEmpty())
                keys.append(e.key);
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    ReadSection(section, result);
    return result;
}

void IniFile::EraseSection(const QString &section)
{
    change([&] {
        for (size_t i = 1; i < m_sections.size(); ++i) {
            if (sameName(m_sections[i].name, section)) {
                m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    });
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    change([&] {
        Section *s = findSection(section);
        if (!s)
            return false;
        for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
            if (!it->key.isEmpty() && sameName(it->key, key)) {
                s->entries.erase(it);
                return true;
            }
        }
        return false;
    });
}

void IniFile::Batch(const std::function<void(IniFile &)> &changes)
{
    if (m_mode == Mode::Buffered) {
        changes(*this);
        return;
    }
    // Inside, the object works as a buffered copy of what change() just read,
    // so the function's own reads and writes take no lock.
    change([&] {
        m_mode = Mode::Buffered;
        m_modified = false;
        try {
            changes(*this);
        } catch (...) {
            m_mode = Mode::WriteThrough;
            m_modified = false;
            m_stamp.clear(); // forget the half-made changes
            throw;
        }
        m_mode = Mode::WriteThrough;
        return std::exchange(m_modified, false);
    });
}

} // namespace platform
