// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageSearch.h"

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
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.first, key) < 0; });
    return it != FItems.end() && CompareNames(it->first, name) == 0 ? int(it - FItems.begin()) : -1;
}

TImageSearchItemsGroup *TImageSearch::Add(const QString &name)
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), name,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.first, key) < 0; });
    return FItems.insert(it, TNamedGroup(name, std::make_unique<TImageSearchItemsGroup>()))->second.get();
}

QString TImageSearch::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].first : QString();
}

TImageSearchItemsGroup *TImageSearch::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].second.get() : nullptr;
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
    std::unique_ptr<TImageSearchItemsGroup> group = std::move(FItems[size_t(index)].second);
    FItems.erase(FItems.begin() + index);
    Delete(newName);
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), newName,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.first, key) < 0; });
    FItems.insert(it, TNamedGroup(newName, std::move(group)));
}

void TImageSearch::StoreCurrentAs(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    TImageSearchItemsGroup *group = FindByName(trimmed);
    if (!group)
        group = Add(trimmed);
    group->SetAsText(FCurrent->GetAsText());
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
    for (const auto &[name, group] : FItems)
        if (group->GetAsText() == condition)
            return name;
    return {};
}

void TImageSearch::AssignList(const std::vector<TNamedGroup> &list)
{
    Clear();
    for (const auto &[name, group] : list)
        if (IndexOf(name) < 0 && group)
            Add(name)->Assign(*group);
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
    for (const auto &[name, group] : FItems) {
        pugi::xml_node item = root.append_child("item");
        item.append_child("name").text().set(name.toUtf8().constData());
        item.append_child("condition").text().set(ConditionToFileText(group->GetAsText()).toUtf8().constData());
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
        if (IndexOf(name) < 0) {
            Add(name)->SetAsText(condition);
            continue;
        }
        if (!merge || FindByName(name)->GetAsText() == condition)
            continue;
        for (int n = 1;; ++n) {
            const QString numbered = platform::DelphiFormat(QStringLiteral("%s_%d"), {name, n});
            if (IndexOf(numbered) < 0) {
                Add(numbered)->SetAsText(condition);
                break;
            }
        }
    }
}
