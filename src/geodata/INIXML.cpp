// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/INIXML.h"

#include "foundation/VuskLogger.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/XmlDepth.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <pugixml.hpp>

#include <cstring>

namespace {

// Keeps INI-style settings in an XML tree: the children of the root are sections, their children
// are entries, and a value is an attribute or a child element of its entry. The constructor loads
// the tree or starts a new one, and SetSection must then choose a section before entries are read
// or written. Lookups use normalised names, and text is converted between the caller's code page
// bytes and the UTF-8 of the tree. Changes stay in memory under FModified until Save, which the
// destructor also calls, writes them to disk.
constexpr char EmptySectionMessage[] = "Error: Empty Internal INI file!";
constexpr char VersionInfo[] = "version_info";
constexpr char CodePageName[] = "cp";

// Comments, processing instructions and the declaration of a loaded file are
// kept; blanks and line ends inside values are taken as they are (no
// normalisation), so that every byte written reads back.
constexpr unsigned ParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments |
                                  pugi::parse_declaration | pugi::parse_pi | pugi::parse_doctype |
                                  pugi::parse_ws_pcdata_single;

// Attribute and element texts through a code page: our table for 1252, iconv
// for any other.
QString DecodeWith(const QByteArray &bytes, int codePage)
{
    // 0 stands for the system's ANSI code page. It is resolved first, so that a system running on
    // 1252 also takes the table.
    if (codePage == 0)
        codePage = platform::systemAnsiCodePage();
    return codePage == 1252 ? TINIXML::BytesToText(bytes) : platform::decodeCodePage(bytes, codePage);
}

QByteArray EncodeWith(const QString &text, int codePage)
{
    if (codePage == 0)
        codePage = platform::systemAnsiCodePage();
    return codePage == 1252 ? TINIXML::TextToBytes(text) : platform::encodeCodePage(text, codePage);
}

std::string ToXml(const QString &text)
{
    return text.toStdString();
}

QString FromXml(const char *text)
{
    return QString::fromUtf8(text);
}

// Collects the output of pugixml in memory. A save may call write several times, so each piece is
// appended.
class ByteWriter : public pugi::xml_writer {
public:
    void write(const void *data, size_t size) override
    {
        Bytes.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }
    QByteArray Bytes;
};

// Finds the first child that is an element with exactly this name, case included. The type test
// matters because pugixml's own child(name) would also match a processing instruction. A null
// parent or no match gives a null node, which callers can test or pass on to another lookup.
pugi::xml_node FirstChildElement(pugi::xml_node parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            return child;
    return {};
}

} // namespace

struct TINIXML::Document {
    pugi::xml_document Xml;
};

QString TINIXML::BytesToText(const QByteArray &bytes)
{
    return platform::bytesToWindows1252Text(bytes);
}

QByteArray TINIXML::TextToBytes(const QString &text)
{
    return platform::windows1252TextToBytes(text);
}

TINIXML::TINIXML(const QString &fileName) : FFileName(fileName), FDocument(std::make_unique<Document>())
{
    if (QFileInfo::exists(fileName)) {
        QFile file(fileName);
        // A file that exists but cannot be read is an error and not a reason to start an empty
        // tree. Since the constructor throws here and below, the destructor does not run and Save
        // cannot replace the refused file.
        if (!file.open(QIODevice::ReadOnly))
            throw EINIXMLError(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        const pugi::xml_parse_result result =
            FDocument->Xml.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), ParseOptions);
        if (!result || !FDocument->Xml.document_element())
            throw EINIXMLError(QStringLiteral("%1 is not a well-formed XML file: %2 at offset %3")
                                   .arg(fileName, QString::fromUtf8(result.description()))
                                   .arg(result.offset)
                                   .toStdString());
        // Refused before anything walks or changes the tree.
        if (const platform::Status shallow = platform::checkXmlDepth(FDocument->Xml); !shallow)
            throw EINIXMLError(QStringLiteral("%1: %2").arg(fileName, shallow.error()).toStdString());
    } else {
        FDocument->Xml.append_child("Configuration");
    }
}

TINIXML::~TINIXML()
{
    // An exception leaving a destructor would end the program, so a failed save is only logged
    // here. A caller that must know about the failure has to call Save itself.
    try {
        Save();
    } catch (const std::exception &e) {
        LogWriteLine(lcError, QStringLiteral("Saving %1 failed").arg(FFileName), &e);
    }
}

// Gives the form in which sections, entries and values are looked up: lower case without spaces,
// so "Max Speed" and "maxspeed" name the same value. The detour through text lets letters beyond
// ASCII change case too.
QByteArray TINIXML::NormalizeName(const QByteArray &name)
{
    QByteArray lower = TextToBytes(BytesToText(name).toLower());
    lower.replace(' ', QByteArray());
    return lower;
}

void TINIXML::CheckSection() const
{
    if (FCurrentSection.trimmed().isEmpty())
        throw EINIXMLError(EmptySectionMessage);
}

namespace {

pugi::xml_node SectionNode(pugi::xml_document &xml, const QByteArray &section)
{
    return FirstChildElement(xml.document_element(), section.constData());
}

// Expects the section already normalised, as FCurrentSection is, and normalises only the entry. If
// the section is missing, the null node passes through and the result is null as well.
pugi::xml_node EntryNode(pugi::xml_document &xml, const QByteArray &section, const QByteArray &entry)
{
    return FirstChildElement(SectionNode(xml, section), TINIXML::NormalizeName(entry).constData());
}

// Returns the entry, appending it to the section when it is absent. The section element must exist
// already, which SetSection sees to; appending to a null node creates nothing.
pugi::xml_node EnsureEntry(pugi::xml_document &xml, const QByteArray &section, const QByteArray &entry)
{
    const QByteArray name = TINIXML::NormalizeName(entry);
    pugi::xml_node sectionNode = SectionNode(xml, section);
    pugi::xml_node node = FirstChildElement(sectionNode, name.constData());
    return node ? node : sectionNode.append_child(name.constData());
}

} // namespace

// Makes the section current and adds its element if needed. That alone does not set FModified, so
// merely choosing a new section causes no write.
void TINIXML::SetSection(const QByteArray &section)
{
    FCurrentSection = NormalizeName(section);
    pugi::xml_node root = FDocument->Xml.document_element();
    if (!FirstChildElement(root, FCurrentSection.constData()))
        root.append_child(FCurrentSection.constData());
    // The code page is stored per section and is used by ReadString from here on. Without a stored
    // number the system's code page applies.
    FCodePage = ReadInteger(VersionInfo, CodePageName, platform::systemAnsiCodePage());
}

bool TINIXML::EraseSection()
{
    CheckSection();
    pugi::xml_node root = FDocument->Xml.document_element();
    const bool deleted = root.remove_child(SectionNode(FDocument->Xml, FCurrentSection));
    // No section is current afterwards, so SetSection has to be called before the next access, and
    // before Save, which checks for a section too.
    FCurrentSection.clear();
    FModified = true;
    return deleted;
}

// Describes the first thing in the current section that a reader knowing only these names would
// miss, or returns an empty text when there is none. Attribute names are compared as they stand,
// so valueNames must hold normalised names, whereas repeatedName is normalised here.
QString TINIXML::FindUnread(const QList<QByteArray> &valueNames, const QByteArray &repeatedName) const
{
    CheckSection();
    const auto blank = [](const pugi::xml_node &node) {
        return node.type() == pugi::node_pcdata && QByteArray(node.value()).trimmed().isEmpty();
    };
    const QByteArray repeated = NormalizeName(repeatedName);
    for (const pugi::xml_node &entry : SectionNode(FDocument->Xml, FCurrentSection).children()) {
        if (blank(entry))
            continue;
        const QString where = QStringLiteral("in \"%1\"").arg(FromXml(entry.name()));
        // Comments and processing instructions are kept by the parser, so they turn up here and
        // are reported as well.
        if (entry.type() != pugi::node_element)
            return QStringLiteral("a node that is no entry");
        // Lookups normalise the name they search for, so an element called "Speed" would never be
        // found as "speed".
        if (NormalizeName(entry.name()) != entry.name())
            return QStringLiteral("the entry \"%1\"").arg(FromXml(entry.name()));
        const bool versionInfo = std::strcmp(entry.name(), VersionInfo) == 0;
        for (const pugi::xml_attribute &attribute : entry.attributes()) {
            const QByteArray name = attribute.name();
            if (versionInfo ? name != CodePageName : !valueNames.contains(name))
                return QStringLiteral("the value \"%1\" %2").arg(FromXml(attribute.name()), where);
        }
        for (const pugi::xml_node &value : entry.children()) {
            if (blank(value))
                continue;
            // The version entry may have no child nodes at all. Elsewhere only elements with the
            // repeated name and no attributes pass, and the loop below allows nothing but text
            // inside them.
            if (versionInfo || value.type() != pugi::node_element || repeated != value.name() || value.first_attribute())
                return QStringLiteral("the node \"%1\" %2").arg(FromXml(value.name()), where);
            for (const pugi::xml_node &text : value.children())
                if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)
                    return QStringLiteral("the node \"%1\" %2").arg(FromXml(text.name()), where);
        }
    }
    return {};
}

// Replaces the contents of the list with the entry names in document order. The version entry is
// listed too when the section has one.
void TINIXML::ReadEntries(QList<QByteArray> &entries)
{
    CheckSection();
    entries.clear();
    for (pugi::xml_node child : SectionNode(FDocument->Xml, FCurrentSection).children())
        if (child.type() == pugi::node_element)
            entries.append(QByteArray(child.name()));
}

// Looks for an attribute first and then for a child element. A value that is present but empty is
// returned as empty; the default, handed back unconverted, is only for a missing entry or value.
QByteArray TINIXML::ReadString(const QByteArray &entry, const QByteArray &name, const QByteArray &defaultValue)
{
    CheckSection();
    const pugi::xml_node node = EntryNode(FDocument->Xml, FCurrentSection, entry);
    if (!node)
        return defaultValue;
    const QByteArray valueName = NormalizeName(name);
    if (const pugi::xml_attribute attribute = node.attribute(valueName.constData()))
        return EncodeWith(FromXml(attribute.value()), FCodePage);
    if (const pugi::xml_node child = FirstChildElement(node, valueName.constData()))
        return EncodeWith(FromXml(child.child_value()), FCodePage);
    return defaultValue;
}

void TINIXML::WriteString(const QByteArray &entry, const QByteArray &name, const QByteArray &value)
{
    CheckSection();
    // An unchanged value leaves FModified alone, so it causes no save. An absent value also reads
    // as empty here, so writing an empty one creates neither the entry nor the value.
    if (ReadString(entry, name, QByteArray()) == value)
        return;
    const QByteArray valueName = NormalizeName(name);
    pugi::xml_node node = EnsureEntry(FDocument->Xml, FCurrentSection, entry);
    const std::string text = ToXml(BytesToText(value));
    // A value already held as a child element stays one; otherwise it goes into an attribute.
    if (pugi::xml_node child = FirstChildElement(node, valueName.constData()))
        child.text().set(text.c_str());
    else {
        pugi::xml_attribute attribute = node.attribute(valueName.constData());
        if (!attribute)
            attribute = node.append_attribute(valueName.constData());
        attribute.set_value(text.c_str());
    }
    FModified = true;
}

int TINIXML::ReadInteger(const QByteArray &entry, const QByteArray &name, int defaultValue)
{
    bool ok = false;
    const int value = ReadString(entry, name, QByteArray::number(defaultValue)).toInt(&ok, 10);
    // Text that is no whole decimal number, or one beyond the range of int, gives the default:
    // "12abc" does not become 12.
    return ok ? value : defaultValue;
}

void TINIXML::WriteInteger(const QByteArray &entry, const QByteArray &name, int value)
{
    WriteString(entry, name, QByteArray::number(value));
}

bool TINIXML::ReadBool(const QByteArray &entry, const QByteArray &name, bool defaultValue)
{
    // Only the low byte decides: 2 and -1 read as true, 256 as false.
    return (ReadInteger(entry, name, defaultValue ? 1 : 0) & 0xFF) != 0;
}

void TINIXML::WriteBool(const QByteArray &entry, const QByteArray &name, bool value)
{
    WriteString(entry, name, value ? "1" : "0");
}

double TINIXML::ReadFloat(const QByteArray &entry, const QByteArray &name, double defaultValue)
{
    bool ok = false;
    // When the value is absent, the default itself makes the trip through text and back; if that
    // fails to parse, it is returned unchanged.
    const double value = ReadString(entry, name, platform::FloatToStr(defaultValue).toLatin1()).toDouble(&ok);
    return ok ? value : defaultValue;
}

void TINIXML::WriteFloat(const QByteArray &entry, const QByteArray &name, double value)
{
    WriteString(entry, name, platform::FloatToStr(value).toLatin1());
}

// Appends to the list without clearing it and returns how many values were added, 0 when the entry
// is missing. Only child elements count, not an attribute of the same name.
int TINIXML::ReadValues(const QByteArray &entry, const QByteArray &name, QList<QByteArray> &values)
{
    CheckSection();
    const pugi::xml_node node = EntryNode(FDocument->Xml, FCurrentSection, entry);
    const QByteArray valueName = NormalizeName(name);
    int count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && valueName == child.name()) {
            // Repeated values use the system's code page, as in WriteValues, and not the FCodePage
            // of the section.
            values.append(EncodeWith(FromXml(child.child_value()), 0));
            ++count;
        }
    }
    return count;
}

void TINIXML::WriteValues(const QByteArray &entry, const QByteArray &name, const QList<QByteArray> &values)
{
    CheckSection();
    DeleteValue(entry, name);
    const QByteArray valueName = NormalizeName(name);
    pugi::xml_node node = EnsureEntry(FDocument->Xml, FCurrentSection, entry);
    // Each value becomes its own child element in list order, since an element cannot carry two
    // attributes of one name. With an empty list the entry is still created above.
    for (const QByteArray &value : values)
        node.append_child(valueName.constData()).text().set(ToXml(DecodeWith(value, 0)).c_str());
    FModified = true;
}

// Removes the first child element of that name, or the attribute if there is no such child. The
// entry itself stays, even when nothing is left in it.
bool TINIXML::DeleteValue(const QByteArray &entry, const QByteArray &name)
{
    CheckSection();
    pugi::xml_node node = EntryNode(FDocument->Xml, FCurrentSection, entry);
    if (!node)
        return false;
    const QByteArray valueName = NormalizeName(name);
    bool deleted = false;
    if (const pugi::xml_node child = FirstChildElement(node, valueName.constData()))
        deleted = node.remove_child(child);
    else
        deleted = node.remove_attribute(valueName.constData());
    if (deleted)
        FModified = true;
    return deleted;
}

void TINIXML::Save()
{
    // This comes before the section check, so an unchanged object can be destroyed without a
    // section ever having been chosen.
    if (!FModified)
        return;
    CheckSection();
    // WriteString turns bytes into text by the 1252 table, and this records that code page in the
    // current section for the next SetSection.
    WriteInteger(VersionInfo, CodePageName, 1252);

    // A loaded file keeps its declaration; it now tells the truth about the
    // encoding the file is written in.
    for (pugi::xml_node child : FDocument->Xml.children())
        if (child.type() == pugi::node_declaration && child.attribute("encoding"))
            child.attribute("encoding").set_value("UTF-8");
    ByteWriter writer;
    // The flag only stops pugixml from adding a declaration of its own; one that was loaded is a
    // node of the tree and is still written.
    FDocument->Xml.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);

    QFile old(FFileName);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == writer.Bytes) {
        // The same bytes are on disk already: neither the file nor its copy changes.
        FModified = false;
        return;
    }
    old.close();
    if (FMakeBackup && QFileInfo::exists(FFileName)) {
        const QString backup = FFileName + QStringLiteral(".bak");
        // QFile::copy does not overwrite an existing file, so the previous backup has to go first.
        QFile::remove(backup);
        QFile::copy(FFileName, backup);
    }
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed write
    // leaves the old settings in place. FModified is cleared only after that, so a later Save
    // tries again.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(writer.Bytes) != writer.Bytes.size() || !file.commit())
        throw EINIXMLError(QStringLiteral("Cannot write %1: %2").arg(FFileName, file.errorString()).toStdString());
    FModified = false;
}
