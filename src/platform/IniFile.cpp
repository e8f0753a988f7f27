// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QStringDecoder>

#include <ctime>
#include <list>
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

// Indexes a name that is not yet known: the first of two equal names is the
// one that counts.
void indexFirst(QHash<QString, size_t> &index, const QString &name, size_t position)
{
    if (!index.contains(name))
        index.insert(name, position);
}

// The form names are indexed under: two names that compare equal without
// regard to letter case fold to the same text.
QString folded(const QString &name)
{
    return name.toCaseFolded();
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

QByteArray fileStamp(const QString &fileName, bool *settled = nullptr)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    if (settled) {
        // A file changed within the last seconds may change again within the
        // clock's granularity and keep this stamp (git's "racy" files): only
        // a settled version is worth sharing with later readers.
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        *settled = now.tv_sec - st.st_mtim.tv_sec > 2;
    }
    // Every save renames a new file into place, so the inode changes with it;
    // size and times catch edits made in place by other programs.
    return QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' + QByteArray::number(static_cast<qulonglong>(st.st_ino))
        + ':' + QByteArray::number(static_cast<qlonglong>(st.st_size)) + ':'
        + QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec)) + ':'
        + QByteArray::number(static_cast<qlonglong>(st.st_ctim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qlonglong>(st.st_ctim.tv_nsec));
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

// The files read last, by name and stamp, so that the objects that read one
// settings file at start (the settings, the histories, the templates, ...)
// parse it once between them.
template <typename Contents>
class ParsedFiles {
public:
    std::shared_ptr<const Contents> find(const QString &fileName, const QByteArray &stamp)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if (it->fileName == fileName) {
                if (it->stamp != stamp) {
                    m_files.erase(it);
                    return {};
                }
                m_files.splice(m_files.begin(), m_files, it);
                return it->contents;
            }
        }
        return {};
    }
    void keep(const QString &fileName, const QByteArray &stamp, std::shared_ptr<const Contents> contents)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_files.remove_if([&](const File &f) { return f.fileName == fileName; });
        m_files.push_front(File{fileName, stamp, std::move(contents)});
        if (m_files.size() > MaxFiles)
            m_files.pop_back();
    }

private:
    static constexpr size_t MaxFiles = 8;
    struct File {
        QString fileName;
        QByteArray stamp;
        std::shared_ptr<const Contents> contents;
    };
    std::mutex m_lock;
    std::list<File> m_files;
};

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

IniFile::IniFile(QString fileName, Mode mode, SafeFileWriter::Access access)
    : m_fileName(std::move(fileName)), m_mode(mode), m_access(access)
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
    auto contents = std::make_shared<Contents>();
    contents->sections.push_back(Section{});
    bool lineEndKnown = false;
    const QByteArrayView view(bytes);
    size_t current = 0;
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
            contents->lineEnd = view.sliced(end, next - end).toByteArray();
            lineEndKnown = true;
        }
        const QByteArray raw = view.sliced(pos, end - pos).toByteArray();
        pos = next;
        const QString trimmed = trimLine(decodeLine(raw));
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
            const QString name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated section header continues the first section of that name.
            const auto known = contents->sectionIndex.constFind(folded(name));
            if (known != contents->sectionIndex.cend()) {
                current = *known;
            } else {
                addSection(*contents, Section{name, raw, {}, {}});
                current = contents->sections.size() - 1;
            }
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        const QString key = eq > 0 ? trimmed.left(eq).trimmed() : QString();
        Section &section = contents->sections[current];
        if (trimmed.startsWith(QLatin1Char(';')) || key.isEmpty()) {
            section.entries.push_back(Entry{QString(), QString(), raw});
        } else {
            section.entries.push_back(Entry{decodeKey(key), trimmed.mid(eq + 1).trimmed(), raw});
            // The first of two equal keys is the one read.
            indexFirst(section.keyIndex, folded(section.entries.back().key), section.entries.size() - 1);
        }
    }
    m_contents = std::move(contents);
    m_ownContents = true;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    const QByteArray &lineEnd = m_contents->lineEnd;
    const auto line = [&](const QByteArray &bytes) { out += bytes + lineEnd; };
    for (const Section &section : m_contents->sections) {
        if (&section != &m_contents->sections.front()) {
            if (!section.raw.isEmpty()) {
                line(section.raw);
            } else {
                // A new section stands apart from what comes before it.
                if (!out.isEmpty() && !out.endsWith(lineEnd + lineEnd))
                    out += lineEnd;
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

void IniFile::readFile()
{
    static ParsedFiles<Contents> parsed;
    bool settled = false;
    const QByteArray stamp = fileStamp(m_fileName, &settled);
    if (auto known = parsed.find(m_fileName, stamp)) {
        m_contents = std::move(known);
        m_ownContents = false;
        m_stamp = stamp;
        return;
    }
    parse(readFileBytes(m_fileName));
    // The file may have changed while it was read: share it only when it
    // still is the version that was stamped.
    if (settled && fileStamp(m_fileName) == stamp) {
        parsed.keep(m_fileName, stamp, m_contents);
        m_ownContents = false;
    }
    m_stamp = stamp;
}

void IniFile::refreshFromDisk() const
{
    if (m_contents && fileStamp(m_fileName) == m_stamp)
        return;
    const_cast<IniFile *>(this)->readFile();
}

void IniFile::Reload()
{
    if (m_mode == Mode::WriteThrough) {
        std::lock_guard<std::mutex> guard(writeThroughLock());
        m_stamp.clear();
        refreshFromDisk();
        return;
    }
    readFile();
    m_modified = false;
}

// Objects share what they read; the first change makes the object a copy of
// its own.
IniFile::Contents &IniFile::edit()
{
    if (!m_ownContents) {
        m_contents = std::make_shared<Contents>(*m_contents);
        m_ownContents = true;
    }
    return const_cast<Contents &>(*m_contents);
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
    const Status written = writeFileSafely(m_fileName, toBytes(), m_access);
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

const IniFile::Section *IniFile::findSection(const Contents &contents, const QString &name)
{
    const auto at = contents.sectionIndex.constFind(folded(name));
    return at == contents.sectionIndex.cend() ? nullptr : &contents.sections[*at];
}

IniFile::Section *IniFile::findSection(Contents &contents, const QString &name)
{
    return const_cast<Section *>(findSection(std::as_const(contents), name));
}

const IniFile::Entry *IniFile::findEntry(const Section &section, const QString &key)
{
    const auto at = section.keyIndex.constFind(folded(key));
    return at == section.keyIndex.cend() ? nullptr : &section.entries[*at];
}

IniFile::Section &IniFile::addSection(Contents &contents, Section section)
{
    contents.sectionIndex.insert(folded(section.name), contents.sections.size());
    contents.sections.push_back(std::move(section));
    return contents.sections.back();
}

void IniFile::indexKeys(Section &section)
{
    section.keyIndex.clear();
    for (size_t i = 0; i < section.entries.size(); ++i)
        if (!section.entries[i].key.isEmpty())
            indexFirst(section.keyIndex, folded(section.entries[i].key), i);
}

void IniFile::indexSections(Contents &contents)
{
    contents.sectionIndex.clear();
    for (size_t i = 1; i < contents.sections.size(); ++i)
        indexFirst(contents.sectionIndex, folded(contents.sections[i].name), i);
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
    return findSection(*m_contents, section) != nullptr;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    const auto guard = lockForRead();
    const Section *s = findSection(*m_contents, section);
    return s && findEntry(*s, key);
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto guard = lockForRead();
    const Section *s = findSection(*m_contents, section);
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
        if (const Section *known = findSection(*m_contents, name))
            if (const Entry *e = findEntry(*known, k); e && e->value == v)
                return false;
        Contents &contents = edit();
        Section *s = findSection(contents, name);
        if (!s)
            s = &addSection(contents, Section{name, {}, {}, {}});
        if (Entry *e = const_cast<Entry *>(findEntry(*s, k))) {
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
    if (at == section.entries.end()) {
        indexFirst(section.keyIndex, folded(entry.key), section.entries.size());
        section.entries.push_back(std::move(entry));
        return;
    }
    section.entries.insert(at, std::move(entry));
    indexKeys(section);
}

QByteArray IniFile::ReadBytes(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    const auto guard = lockForRead();
    const Section *s = findSection(*m_contents, section);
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
        if (const Section *known = findSection(*m_contents, name))
            if (const Entry *e = findEntry(*known, k); e && e->raw == line)
                return false;
        Contents &contents = edit();
        Section *s = findSection(contents, name);
        if (!s)
            s = &addSection(contents, Section{name, {}, {}, {}});
        // Kept as the line's raw bytes, which are written as they are.
        Entry entry{k, trimLine(decodeLine(bytes)), line};
        if (Entry *e = const_cast<Entry *>(findEntry(*s, k))) {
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
    for (size_t i = 1; i < m_contents->sections.size(); ++i)
        sections.append(m_contents->sections[i].name);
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
    if (const Section *s = findSection(*m_contents, section))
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
        const auto at = m_contents->sectionIndex.constFind(folded(section));
        if (at == m_contents->sectionIndex.cend())
            return false;
        const size_t i = *at;
        Contents &contents = edit();
        contents.sections.erase(contents.sections.begin() + static_cast<std::ptrdiff_t>(i));
        indexSections(contents);
        return true;
    });
}

void IniFile::DeleteKey(const QString &section, const QString &key)
{
    change([&] {
        const Section *known = findSection(*m_contents, section);
        if (!known || !findEntry(*known, key))
            return false;
        Section &s = *findSection(edit(), section);
        s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(s.keyIndex.value(folded(key))));
        indexKeys(s);
        return true;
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
