// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/StringObjectList.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

// One face that the photo organiser recognised: the contact and the
// rectangle in fractions of the image's width and height.
struct TPicasaFace {
    QByteArray ContactId;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// Parses one entry "rect64(H),ID" of a "faces" value.
[[nodiscard]] TPicasaFace ParsePicasaFace(const QByteArray &entry);

// The organiser's contacts (from its contacts file) and the faces of the
// images whose folder files were loaded. The UI thread loads, clears and
// renames folder entries while the refresh thread asks for faces: one lock
// guards everything, and faces are handed out as copies so that no reader
// holds a reference into a list that may change.
class TPicasaContacts {
public:
    TPicasaContacts() = default;
    TPicasaContacts(const TPicasaContacts &) = delete;
    TPicasaContacts &operator=(const TPicasaContacts &) = delete;

    // The contacts file below the user's local data folder.
    [[nodiscard]] static QString DefaultContactsFileName();
    // Replaces the contacts by those of the file; a missing or broken file
    // leaves what was read so far, without a message.
    void LoadContacts(const QString &fileName);
    // The same for the bytes of a contacts file.
    void LoadContactsFromData(const QByteArray &data);

    // Adds an entry for every image section of the folder's ".picasa.ini"
    // (or "picasa.ini"); entries loaded before stay.
    void LoadFolder(const QString &folder);
    void ClearFiles();
    void RenameFile(const QString &oldPath, const QString &newPath);

    [[nodiscard]] int GetFaceCount(const QString &imagePath) const;
    [[nodiscard]] std::optional<TPicasaFace> GetFace(const QString &imagePath, int index) const;
    [[nodiscard]] QString GetContactName(const QByteArray &contactId) const;
    [[nodiscard]] int GetContactCount() const;

    // The folder file of a folder, empty when it has none.
    [[nodiscard]] static QString FolderFileName(const QString &folder);

private:
    [[nodiscard]] const std::vector<TPicasaFace> *FacesOf(const QString &imagePath) const;

    mutable std::mutex FLock;
    // Contacts by id, images by full path (UTF-8); both compare ignoring the
    // case of A to Z.
    TStringObjectList FContacts{true};
    TStringObjectList FFiles{true};
    // Whether FFiles holds any image, set with it under the lock: most
    // folders have no faces, and every worker asks for each file it reads.
    std::atomic<bool> FAnyFiles{false};
};

// The process-wide instance, made (and the contacts file read) at first use.
[[nodiscard]] TPicasaContacts &GPicasaContacts();
