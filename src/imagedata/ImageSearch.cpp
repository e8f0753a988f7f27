// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageSearch.h"

#include "foundation/VuskLogger.h"
#include "platform/DelphiFormat.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <algorithm>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace {

int CompareNames(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

// The compact text is bytes (ASCII with UTF-8 inside quotes). In the file each
// byte becomes the character of the same number, so that every byte comes back
// unchanged whatever the code page, including bytes a code page leaves
// undefined.
QString ConditionToFileText(const QByteArray &condition)
{
    return QString::fromLatin1(condition);
}

QByteArray ConditionFromFileText(const QString &text)
{
    return text.toLatin1();
}

} // namespace

TImageSearch::TImageSearch() : FCurrent(std::make_unique<TImageSearchItemsGroup>()) {}

TImageSearch::~TImageSearch() = default;

int TImageSearch::IndexOf(const QString &name) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), name,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.Name, key) < 0; });
    return it != FItems.end() && CompareNames(it->Name, name) == 0 ? int(it - FItems.begin()) : -1;
}

TImageSearch::TNamedGroup &TImageSearch::Add(const QString &name)
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), name,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.Name, key) < 0; });
    return *FItems.insert(it, TNamedGroup{name, std::make_unique<TImageSearchItemsGroup>(), {}, {}});
}

void TImageSearch::AddFromFile(const QString &name, const QByteArray &condition, const QString &fileName)
{
    TNamedGroup &entry = Add(name);
    if (entry.Group->ReadStoredText(condition))
        return;
    // Saving what was read would lose what was not: the text stays as it is
    // until the search is stored anew.
    entry.StoredText = condition;
    entry.ReadAs = entry.Group->GetAsText();
    LogWriteLine(lcError, QStringLiteral("The search \"%1\" in %2 cannot be read whole; it is kept as it stands: %3")
                              .arg(name, fileName, QString::fromUtf8(condition)));
}

QByteArray TImageSearch::TextToSave(const TNamedGroup &entry)
{
    const QByteArray text = entry.Group->GetAsText();
    return !entry.StoredText.isEmpty() && text == entry.ReadAs ? entry.StoredText : text;
}

QString TImageSearch::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].Name : QString();
}

TImageSearchItemsGroup *TImageSearch::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].Group.get() : nullptr;
}

TImageSearchItemsGroup *TImageSearch::FindByName(const QString &name) const
{
    return GetItem(IndexOf(name));
}

void TImageSearch::Clear()
{
    FItems.clear();
}

void TImageSearch::Delete(const QString &name)
{
    if (const int index = IndexOf(name); index >= 0)
        FItems.erase(FItems.begin() + index);
}

void TImageSearch::Rename(const QString &oldName, const QString &newName)
{
    const int index = IndexOf(oldName);
    if (index < 0)
        return;
    TNamedGroup entry = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    Delete(newName);
    entry.Name = newName;
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), newName,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.Name, key) < 0; });
    FItems.insert(it, std::move(entry));
}

void TImageSearch::StoreCurrentAs(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const int index = IndexOf(trimmed);
    TNamedGroup &entry = index >= 0 ? FItems[size_t(index)] : Add(trimmed);
    entry.Group->SetAsText(FCurrent->GetAsText());
    entry.StoredText.clear(); // what the user stores is what is saved
    entry.ReadAs.clear();
}

void TImageSearch::SelectByName(const QString &name)
{
    if (const TImageSearchItemsGroup *group = FindByName(name))
        FCurrent->Assign(*group);
}

QString TImageSearch::GetCurrentName() const
{
    return FindNameByCondition(FCurrent->GetAsText());
}

QString TImageSearch::FindNameByCondition(const QByteArray &condition) const
{
    for (const TNamedGroup &entry : FItems)
        if (entry.Group->GetAsText() == condition)
            return entry.Name;
    return {};
}

void TImageSearch::AssignList(const std::vector<TNamedGroup> &list)
{
    Clear();
    for (const TNamedGroup &source : list) {
        if (IndexOf(source.Name) >= 0 || !source.Group)
            continue;
        TNamedGroup &entry = Add(source.Name);
        entry.Group->Assign(*source.Group);
        entry.StoredText = source.StoredText;
        entry.ReadAs = source.ReadAs;
    }
}

void TImageSearch::Assign(const TImageSearch &other)
{
    if (&other == this)
        return;
    FCurrent->Assign(*other.FCurrent);
    AssignList(other.FItems);
}

void TImageSearch::SaveToFile(const QString &fileName) const
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("searchitems");
    for (const TNamedGroup &entry : FItems) {
        pugi::xml_node item = root.append_child("item");
        item.append_child("name").text().set(entry.Name.toUtf8().constData());
        item.append_child("condition").text().set(ConditionToFileText(TextToSave(entry)).toUtf8().constData());
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    const std::string data = out.str();
    const platform::Status written = platform::writeFileSafely(fileName, QByteArrayView(data.data(), qsizetype(data.size())));
    if (!written)
        throw std::runtime_error(written.error().toStdString());
}

// Far more than any user's searches: a larger file is not one of ours.
constexpr qint64 MaxSearchFileSize = 64 * 1024 * 1024;

void TImageSearch::LoadFromFile(const QString &fileName, bool merge)
{
    QFile file(fileName);
    if (!file.exists())
        return;
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(MaxSearchFileSize + 1) : QByteArray();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!parsed || bytes.size() > MaxSearchFileSize || file.error() != QFileDevice::NoError) {
        // The next save would replace the damaged file by the searches read
        // before the damage: its bytes are kept beside it first.
        const QString backup = fileName + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(fileName, backup))
            throw std::runtime_error(
                QStringLiteral("%1 is damaged and no copy could be kept in %2").arg(fileName, backup).toStdString());
        if (bytes.size() > MaxSearchFileSize)
            return;
    }
    for (pugi::xml_node item = document.document_element().first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element)
            continue;
        // An item cut short by a damaged end is no search.
        if (!item.child("name") || !item.child("condition"))
            continue;
        const QString name = QString::fromUtf8(item.child("name").text().get());
        const QByteArray condition = ConditionFromFileText(QString::fromUtf8(item.child("condition").text().get()));
        if (const int index = IndexOf(name); index < 0) {
            AddFromFile(name, condition, fileName);
            continue;
        } else if (!merge || TextToSave(FItems[size_t(index)]) == condition) {
            continue;
        }
        for (int n = 1;; ++n) {
            const QString numbered = platform::DelphiFormat(QStringLiteral("%s_%d"), {name, n});
            if (IndexOf(numbered) < 0) {
                AddFromFile(numbered, condition, fileName);
                break;
            }
        }
    }
}
