// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageSearch.h"

#include "foundation/VuskLogger.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"
#include "platform/SafeFile.h"
#include "platform/XmlDepth.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace {

// The one order of the list. Insertion and binary search must both use it, or IndexOf misses
// entries; names that differ only in case count as the same search.
int CompareNames(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

// The compact text is bytes (ASCII with UTF-8 inside quotes). In the file each
// byte becomes its character in Windows-1252, as in the program's other XML
// files, and every byte comes back unchanged, including those 1252 leaves
// undefined; a text written through Latin-1 reads back the same.
QString ConditionToFileText(const QByteArray &condition)
{
    return platform::bytesToWindows1252Text(condition);
}

QByteArray ConditionFromFileText(const QString &text)
{
    return platform::windows1252TextToBytes(text);
}

bool IsBlank(const pugi::xml_node &node)
{
    return node.type() == pugi::node_pcdata && QByteArray(node.value()).trimmed().isEmpty();
}

// An item is read whole when it holds its name and its condition once each,
// as plain texts, and nothing else.
bool IsPlainItem(const pugi::xml_node &item)
{
    // An attribute makes the item not plain because SaveToFile writes none, so it would be lost on
    // saving.
    if (item.type() != pugi::node_element || std::strcmp(item.name(), "item") != 0 || item.first_attribute())
        return false;
    int names = 0;
    int conditions = 0;
    for (const pugi::xml_node &child : item.children()) {
        if (IsBlank(child))
            continue;
        if (child.type() != pugi::node_element || child.first_attribute())
            return false;
        for (const pugi::xml_node &text : child.children())
            if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)
                return false;
        if (std::strcmp(child.name(), "name") == 0)
            ++names;
        else if (std::strcmp(child.name(), "condition") == 0)
            ++conditions;
        else
            return false;
    }
    // Counting catches repeats: an item with two names ends with names == 2 and is refused, as is
    // one that lacks its condition.
    return names == 1 && conditions == 1;
}

} // namespace

// The current condition exists from the start, as GetCurrent and the other methods use FCurrent
// without testing it.
TImageSearch::TImageSearch() : FCurrent(std::make_unique<TImageSearchItemsGroup>()) {}

TImageSearch::~TImageSearch() = default;

// The binary search gives the first entry not less than the name, which need not be the name
// itself: in "Alps", "Sea" a search for "beach" stops at "Sea", the comparison fails and the
// result is -1. GetItem turns that into a null pointer.
int TImageSearch::IndexOf(const QString &name) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), name,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.Name, key) < 0; });
    return it != FItems.end() && CompareNames(it->Name, name) == 0 ? int(it - FItems.begin()) : -1;
}

// Does not look for an existing entry, so callers ask IndexOf first. The reference points into the
// vector and is good only until the list changes.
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
    // Taken right after reading, so that TextToSave can tell later whether the group was changed.
    entry.ReadAs = entry.Group->GetAsText();
    LogWriteLine(lcError, QStringLiteral("The search \"%1\" in %2 cannot be read whole; it is kept as it stands: %3")
                              .arg(name, fileName, QString::fromUtf8(condition)));
}

// Suppose a stored text joins a file name condition with one on an unknown field. The group holds
// only the first, and while it still prints as ReadAs the full stored text is written. Once the
// group is edited its text differs from ReadAs and the edited condition is written instead.
QByteArray TImageSearch::TextToSave(const TNamedGroup &entry)
{
    const QByteArray text = entry.Group->GetAsText();
    return !entry.StoredText.isEmpty() && text == entry.ReadAs ? entry.StoredText : text;
}

QString TImageSearch::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].Name : QString();
}

// The store keeps ownership; the pointer dies with the entry, for example through Delete, Clear or
// a rename onto its name.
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
    // A search that already has the new name is replaced. The renamed entry was taken out
    // beforehand, so a change of case alone, "sea" to "Sea", does not delete the search itself. It
    // then goes in again at its new place in the order.
    Delete(newName);
    entry.Name = newName;
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), newName,
                                     [](const TNamedGroup &item, const QString &key) { return CompareNames(item.Name, key) < 0; });
    FItems.insert(it, std::move(entry));
}

// The name is trimmed and a blank one is ignored. Storing over an existing search keeps the
// spelling of its name: "SEA" stored over "Sea" changes only the condition.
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

// Compares byte for byte with the text each group prints, so the condition has to be in that
// printed form. When several searches have the same condition, the first in name order is
// returned.
QString TImageSearch::FindNameByCondition(const QByteArray &condition) const
{
    for (const TNamedGroup &entry : FItems)
        if (entry.Group->GetAsText() == condition)
            return entry.Name;
    return {};
}

// Clears first, so the list must not be the store's own items; Assign guards against that. Of
// names that repeat the first wins, and entries without a group are left out. The stored text goes
// along, so a condition not read whole survives the copying.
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
    if (!FUnsavedFile.isEmpty() && fileName == FUnsavedFile) {
        // Returns without an exception: the caller learns that nothing was written only from the
        // log.
        LogWriteLine(lcError, QStringLiteral("The searches are not saved over %1: it could not be read whole").arg(fileName));
        return;
    }
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("searchitems");
    for (const TNamedGroup &entry : FItems) {
        pugi::xml_node item = root.append_child("item");
        item.append_child("name").text().set(entry.Name.toUtf8().constData());
        // The condition's bytes become characters before the XML text is encoded: an "é" inside
        // quotes is the two bytes C3 A9, becomes the two characters "Ã©" and takes four bytes in
        // the file. LoadFromFile undoes the two steps in reverse order. The name is encoded only
        // once.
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

// Items already in the store stay. Outside merging an empty store is expected, since a name
// already present is taken for one the file repeats.
void TImageSearch::LoadFromFile(const QString &fileName, bool merge)
{
    // A fresh load judges the store's file anew. A merge leaves the mark alone, as it reads some
    // other file.
    if (!merge)
        FUnsavedFile.clear();
    QFile file(fileName);
    if (!file.exists())
        return;
    // One byte more than allowed is asked for, so a file that is too large shows by its size
    // without being read to its end.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(MaxSearchFileSize + 1) : QByteArray();
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxSearchFileSize) {
        if (merge)
            return;
        // The reason is fetched before close, which resets the error text; the file is closed
        // before it is moved, since Windows may refuse to rename an open file.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                  : QStringLiteral("larger than %1 bytes").arg(MaxSearchFileSize);
        file.close();
        const platform::Result<QString> moved = platform::moveAside(fileName);
        // Once moved aside, the old content is out of the way and the path may be written again.
        // Only when the move fails must SaveToFile be kept from it.
        if (!moved)
            FUnsavedFile = fileName;
        LogWriteLine(lcError, moved ? QStringLiteral("%1 could not be read (%2); it is kept as %3").arg(fileName, why, moved.value())
                                    : QStringLiteral("%1 could not be read (%2) and is not saved over: %3")
                                          .arg(fileName, why, moved.error()));
        return;
    }
    pugi::xml_document document;
    // Comments and instructions are parsed only to see that a save would drop them.
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                               pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    // Why the file is not read whole; empty while it is.
    QString problem;
    bool walk = true;
    // The depth is checked before anything walks the tree, and a document that is too deep is not
    // walked at all. A damaged one still is, as far as the parser got.
    if (const platform::Status shallow = platform::checkXmlDepth(document); !shallow) {
        problem = shallow.error();
        walk = false;
    } else if (!parsed) {
        problem = QString::fromUtf8(parsed.description()); // the searches before the damage are read
    }
    const pugi::xml_node root = walk ? document.document_element() : pugi::xml_node();
    // Only the first problem is kept for the log; later ones do not replace it.
    const auto note = [&problem](const QString &what) {
        if (problem.isEmpty())
            problem = what;
    };
    if (root && (std::strcmp(root.name(), "searchitems") != 0 || root.first_attribute()))
        note(QStringLiteral("its root is no plain \"searchitems\""));
    for (const pugi::xml_node &node : document.children())
        if (walk && node != root && node.type() != pugi::node_declaration)
            note(QStringLiteral("it holds more than its searches"));
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (IsBlank(item))
            continue;
        // A note does not stop the reading: an item with an extra attribute still gives its
        // search, and the note makes sure the file is kept before a save drops the attribute.
        if (!IsPlainItem(item))
            note(QStringLiteral("it holds elements that are no searches"));
        if (item.type() != pugi::node_element)
            continue;
        // An item cut short by a damaged end is no search.
        if (!item.child("name") || !item.child("condition"))
            continue;
        const QString name = QString::fromUtf8(item.child("name").text().get());
        const QByteArray condition = ConditionFromFileText(QString::fromUtf8(item.child("condition").text().get()));
        // A new name is simply added. Outside merging a repeated name loses to the one already
        // there, and the note keeps the file. In a merge an equal condition needs nothing more,
        // and only a different one goes on to get a numbered name.
        if (const int index = IndexOf(name); index < 0) {
            AddFromFile(name, condition, fileName);
            continue;
        } else if (!merge) {
            note(QStringLiteral("it names the search \"%1\" twice").arg(name));
            continue;
        } else if (TextToSave(FItems[size_t(index)]) == condition) {
            continue;
        }
        // With "Sea" taken by another condition the new one becomes "Sea_1", or "Sea_2" when that
        // is taken too. The list is finite, so a free number is found.
        for (int n = 1;; ++n) {
            const QString numbered = platform::DelphiFormat(QStringLiteral("%s_%d"), {name, n});
            if (IndexOf(numbered) < 0) {
                AddFromFile(numbered, condition, fileName);
                break;
            }
        }
    }
    // A file merged in is never written. The store's own file is written
    // with what was read, so what was not is kept beside it first; when no
    // copy can be kept, the file is not saved over.
    if (merge || problem.isEmpty() || bytes.isEmpty())
        return;
    // Reached only with a problem and with bytes to keep: an empty file does not parse either, but
    // holds nothing that a save could lose.
    const platform::Result<QString> copy = platform::keepCopyBeside(fileName, bytes);
    if (copy) {
        LogWriteLine(lcError, QStringLiteral("%1 could not be read whole (%2); it is kept as %3")
                                  .arg(fileName, problem, copy.value()));
        return;
    }
    FUnsavedFile = fileName;
    LogWriteLine(lcError, QStringLiteral("%1 could not be read whole (%2) and no copy could be kept (%3): it is not saved over")
                              .arg(fileName, problem, copy.error()));
}
