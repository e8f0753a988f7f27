// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/PicasaContacts.h"

#include "foundation/FileRoutines.h"
#include "foundation/VuskLogger.h"
#include "platform/IniFile.h"
#include "platform/XmlDepth.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <pugixml.hpp>

namespace {

// One entry of FContacts, keyed by the contact id that the base class holds. GetContactName casts
// a found item straight back to this type without a check, so the list may hold nothing else.
class TPicasaContact : public TStringObject {
public:
    TPicasaContact(const QByteArray &id, const QString &name) : TStringObject(id), DisplayName(name) {}
    QString DisplayName;
};

// One entry of FFiles, keyed by the image's full path. The faces keep the order of the ini value,
// and that order is the index GetFace takes. FacesOf casts without a check, so only this type
// belongs in FFiles.
class TPicasaFile : public TStringObject {
public:
    TPicasaFile(const QByteArray &path, std::vector<TPicasaFace> faces) : TStringObject(path), Faces(std::move(faces)) {}
    std::vector<TPicasaFace> Faces;
};

} // namespace

TPicasaFace ParsePicasaFace(const QByteArray &entry)
{
    TPicasaFace face;
    const int comma = entry.indexOf(',');
    // An entry without a comma yields an empty id and a zero rectangle. LoadFolder still stores
    // it, so it counts as a face.
    if (comma < 0)
        return face;
    // The id is set before the rectangle is looked at, so an entry with an unreadable rectangle
    // still names its contact.
    face.ContactId = entry.mid(comma + 1).trimmed();
    // The first seven characters ("rect64(") are skipped unchecked; leading
    // zeros left out of the number make it too short to decode.
    const int close = entry.indexOf(')');
    // A missing bracket gives -1, which fails the test too and leads to an empty number rather
    // than a negative length.
    const QByteArray hex = close > 7 ? entry.mid(7, close - 7) : QByteArray();
    if (hex.size() != 16)
        return face;
    double parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = hex.mid(i * 4, 4).toUInt(&ok, 16);
        if (!ok)
            return TPicasaFace{face.ContactId};
        // Four hex digits make one edge, with FFFF as the far side: "00003333ffff6666" gives 0,
        // 0.2, 1 and 0.4, hence Left 0, Top 0.2, Width 1 and Height 0.2.
        parts[i] = value / 65535.0;
    }
    face.Left = parts[0];
    face.Top = parts[1];
    face.Width = parts[2] - face.Left;
    face.Height = parts[3] - face.Top;
    return face;
}

QString TPicasaContacts::DefaultContactsFileName()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The generic location carries no application name of this program, so another program's
    // folder can be found below it.
    return QDir(base).filePath(QStringLiteral("Google/Picasa2/contacts/contacts.xml"));
}

void TPicasaContacts::LoadContacts(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened is passed on as empty data, which clears the contacts loaded
    // before.
    LoadContactsFromData(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

void TPicasaContacts::LoadContactsFromData(const QByteArray &data)
{
    std::lock_guard guard(FLock);
    // Cleared before parsing, so data without contacts leaves an empty list. The lock is held to
    // the end, and readers never see a half-filled one.
    FContacts.Clear();
    pugi::xml_document doc;
    // pugixml expands no external entities; a broken file keeps what was
    // parsed before the fault.
    (void)doc.load_buffer(data.constData(), size_t(data.size()));
    if (const platform::Status shallow = platform::checkXmlDepth(doc); !shallow) {
        LogWriteLine(lcError, QStringLiteral("Picasa contacts not read: %1").arg(shallow.error()));
        return;
    }
    // The root's name is not checked. With empty data the root is a null node, whose children are
    // null as well, so the loop does not run.
    const pugi::xml_node root = doc.first_child();
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        const pugi::xml_attribute id = node.attribute("id");
        const pugi::xml_attribute name = node.attribute("name");
        if (id && name)
            FContacts.Add(std::make_unique<TPicasaContact>(QByteArray(id.value()), QString::fromUtf8(name.value())));
    }
}

QString TPicasaContacts::FolderFileName(const QString &folder)
{
    const QDir dir(folder);
    // The order matters: when a folder has both files, the one with the leading dot wins.
    for (const char *name : {".picasa.ini", "picasa.ini"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

void TPicasaContacts::LoadFolder(const QString &folder)
{
    const QString iniName = FolderFileName(folder);
    if (iniName.isEmpty())
        return;
    // Read the file before taking the lock: readers of faces never wait for the disk.
    platform::IniFile ini(iniName);
    std::vector<std::pair<QString, std::vector<TPicasaFace>>> loaded;
    const QDir dir(folder);
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &section : sections) {
        std::vector<TPicasaFace> faces;
        // A section without a "faces" value still becomes an image entry, with no faces. Splitting
        // an empty value gives one empty piece, and a trailing ";" gives another; both are skipped
        // below.
        const QByteArray value = ini.ReadString(section, QStringLiteral("faces"), QString()).toUtf8();
        for (const QByteArray &entry : value.split(';')) {
            if (!entry.isEmpty())
                faces.push_back(ParsePicasaFace(entry));
        }
        // Images are later found by the text of this path, so callers must spell it the same way:
        // folder "C:/a" and section "b.jpg" make "C:/a/b.jpg".
        loaded.emplace_back(dir.filePath(section), std::move(faces));
    }
    std::lock_guard guard(FLock);
    for (auto &[path, faces] : loaded)
        FFiles.Add(std::make_unique<TPicasaFile>(path.toUtf8(), std::move(faces)));
    // Taken from the whole list, not from this folder, because entries of folders loaded earlier
    // remain.
    FAnyFiles.store(FFiles.GetCount() > 0);
}

void TPicasaContacts::ClearFiles()
{
    std::lock_guard guard(FLock);
    FFiles.Clear();
    FAnyFiles.store(false);
}

void TPicasaContacts::RenameFile(const QString &oldPath, const QString &newPath)
{
    {
        std::lock_guard guard(FLock);
        // An image that was never loaded ends the call here, and its folder file is not touched
        // either.
        if (FFiles.IndexOf(oldPath.toUtf8()) < 0)
            return;
        FFiles.Delete(newPath.toUtf8());
        FFiles.Rename(oldPath.toUtf8(), newPath.toUtf8());
        FAnyFiles.store(FFiles.GetCount() > 0);
    }
    // The lock is released by now, so readers of faces do not wait while the ini file is read and
    // written.
    const QString iniName = FolderFileName(QFileInfo(oldPath).absolutePath());
    if (iniName.isEmpty())
        return;
    // Picasa's file in the user's folder: it keeps the permissions it has.
    platform::IniFile ini(iniName, platform::IniFile::Mode::Buffered, platform::SafeFileWriter::Access::Shared);
    // Sections are named by the bare file name, unlike the entries in memory, which use the full
    // path.
    RenameIniSection(ini, QFileInfo(oldPath).fileName(), QFileInfo(newPath).fileName());
    ini.UpdateFile();
}

// Takes no lock: the caller must hold FLock, which cannot be locked twice by one thread. The
// pointer is good only until the caller lets go of it.
const std::vector<TPicasaFace> *TPicasaContacts::FacesOf(const QString &imagePath) const
{
    const auto *file = static_cast<const TPicasaFile *>(FFiles.GetItem(FFiles.IndexOf(imagePath.toUtf8())));
    return file ? &file->Faces : nullptr;
}

int TPicasaContacts::GetFaceCount(const QString &imagePath) const
{
    // Answers without the lock when no folder has faces. A load that is just finishing may be
    // missed by this call and is seen by the next.
    if (!FAnyFiles.load())
        return 0;
    std::lock_guard guard(FLock);
    const std::vector<TPicasaFace> *faces = FacesOf(imagePath);
    return faces ? int(faces->size()) : 0;
}

std::optional<TPicasaFace> TPicasaContacts::GetFace(const QString &imagePath, int index) const
{
    std::lock_guard guard(FLock);
    const std::vector<TPicasaFace> *faces = FacesOf(imagePath);
    // The index is checked again because the list may have changed since the caller asked
    // GetFaceCount, which held the lock only for its own call.
    if (!faces || index < 0 || index >= int(faces->size()))
        return std::nullopt;
    return (*faces)[size_t(index)];
}

QString TPicasaContacts::GetContactName(const QByteArray &contactId) const
{
    std::lock_guard guard(FLock);
    const auto *contact = static_cast<const TPicasaContact *>(FContacts.GetItem(FContacts.IndexOf(contactId)));
    return contact ? contact->DisplayName : QString();
}

int TPicasaContacts::GetContactCount() const
{
    std::lock_guard guard(FLock);
    return FContacts.GetCount();
}

TPicasaContacts &GPicasaContacts()
{
    static TPicasaContacts contacts;
    static std::once_flag loaded;
    // The first caller reads the file on its own thread; others that arrive meanwhile wait until
    // the contacts are there.
    std::call_once(loaded, [] { contacts.LoadContacts(TPicasaContacts::DefaultContactsFileName()); });
    return contacts;
}
