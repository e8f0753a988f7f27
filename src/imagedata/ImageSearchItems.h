// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/FileFormat.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// Search and filter conditions: a tree of groups (AND / OR) whose leaves are
// typed conditions on one image. Each condition has a text form, which is how
// conditions are stored, compared, shown and edited; texts are 8-bit (ASCII
// keywords, quoted values in UTF-8).

class TimageData;
class TImageSearchItemsGroup;
class TCustomLocationFavorites;
struct TConditionReading;

enum TImageSearchItemKind : int {
    skGroup = 0,
    skFileType = 1,
    skCoordinate = 2,
    skDate = 3,
    skText = 4,
    skNumeric = 5,
    skWuroUser = 6,
};

// Operators of text and community-user items.
enum : int { toEqual = 0, toNotEqual, toHas, toHasNot, toIsEmpty, toIsNotEmpty };
// Operators of coordinate items.
enum : int { coEqual = 0, coNotEqual, coNearby, coIsEmpty, coIsNotEmpty };
// Operators of date and numeric items.
enum : int { cmpEqual = 0, cmpNotEqual, cmpLess, cmpLessEqual, cmpGreater, cmpGreaterEqual, cmpIsEmpty, cmpIsNotEmpty };

[[nodiscard]] QByteArray GetTextOperatorText(int op);
[[nodiscard]] QByteArray GetCoordinateOperatorText(int op);
[[nodiscard]] QByteArray GetCompareOperatorText(int op);
// Ignoring case; an unknown word gives 0.

// Where a typed condition's text could not be read: the 1-based byte position
// in the text and a message for the user that names it.
struct TSearchParseError {
    int Position = 0;
    QString Description; // what was expected or wrong
    QString Message;     // the description with the position, for the user
};

// What position conditions compare with besides the image: the favourites
// (may be null), the map's position and the focused image's (1000 = none).
struct TImageSearchContext {
    const TCustomLocationFavorites *Favorites = nullptr;
    double MapLatitude = 1000, MapLongitude = 1000;
    double FocusedLatitude = 1000, FocusedLongitude = 1000;
};

class TCustomImageSearchItem {
public:
    explicit TCustomImageSearchItem(TImageSearchItemsGroup *parent);
    // Takes the item out of its parent's list.
    virtual ~TCustomImageSearchItem();
    TCustomImageSearchItem(const TCustomImageSearchItem &) = delete;
    TCustomImageSearchItem &operator=(const TCustomImageSearchItem &) = delete;

    [[nodiscard]] virtual QByteArray GetAsText() const = 0;
    [[nodiscard]] virtual QByteArray GetAsIndentedText() const { return GetAsText(); }
    // Parses the text into the item. With an error to answer, the text is the
    // user's typing: a condition whose text cannot be read keeps its previous
    // condition and answers false with the error. Without one, the text is a
    // stored condition (search.xml, the settings) and is read the way files
    // written before rely on: an unknown operator word reads as "=", a value
    // that is not quoted as empty, what is not understood is skipped; the
    // answer is then always true.
    bool SetAsText(const QByteArray &text, TSearchParseError *error = nullptr);
    [[nodiscard]] virtual int GetKind() const = 0;
    [[nodiscard]] virtual bool NeedsImageData() const = 0;
    virtual void ClearValue() = 0;
    virtual void Clear() = 0;
    virtual void AssignFromImage(TimageData *image) = 0;
    [[nodiscard]] virtual bool Matches(TimageData *image) const = 0;
    // Copies the condition of an item of the same class (a group deeply).
    virtual void CopyFrom(const TCustomImageSearchItem &other) = 0;

    [[nodiscard]] TImageSearchItemsGroup *GetParent() const { return FParent; }
    [[nodiscard]] int GetIndex() const;
    [[nodiscard]] int GetLevel() const;

protected:
    // Parses the text as the reading asks (typed or stored).
    virtual bool ReadText(const QByteArray &text, TConditionReading &reading) = 0;

private:
    friend class TImageSearchItemsGroup;
    TImageSearchItemsGroup *FParent;
};

class TImageSearchItemsGroup : public TCustomImageSearchItem {
public:
    explicit TImageSearchItemsGroup(TImageSearchItemsGroup *parent = nullptr);
    ~TImageSearchItemsGroup() override;

    [[nodiscard]] QByteArray GetAsText() const override;
    [[nodiscard]] QByteArray GetAsIndentedText() const override;
    // Reads a stored condition as SetAsText without an error does; false
    // when something in the text was skipped or read as a default, so that
    // printing the group would not give back all the text says.
    bool ReadStoredText(const QByteArray &text);
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skGroup; }
    [[nodiscard]] bool NeedsImageData() const override;
    void ClearValue() override {}
    void Clear() override;
    void AssignFromImage(TimageData *) override {}
    [[nodiscard]] bool Matches(TimageData *image) const override;

    [[nodiscard]] bool Evaluate(TimageData *image, const TImageSearchContext &context) const;
    [[nodiscard]] bool MatchesFileName(const QString &fileName) const;

    // Creates an item of the kind (0..6) before the index, or at the end when
    // the index is past the last item; null (nothing added) for another kind.
    TCustomImageSearchItem *InsertNewItem(int index, int kind);
    TCustomImageSearchItem *AddNewItem(int kind);
    void DeleteItem(int index);
    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] TCustomImageSearchItem *GetItem(int index) const;
    void Assign(const TImageSearchItemsGroup &other);

    [[nodiscard]] bool IsEnabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    [[nodiscard]] bool IsActive() const { return FEnabled && !FItems.empty(); }
    [[nodiscard]] bool IsOr() const { return FOr; }
    void SetOr(bool orGroup) { FOr = orGroup; }

    // The main window's quick filters.
    void SetFileTypeItem(int group);
    void SetEmptyCoordinatesItem(bool on);
    void SetFilledCoordinatesItem(bool on);
    void SetRatingItem(double value, int op);
    [[nodiscard]] bool HasFileTypeItem(int group) const;
    [[nodiscard]] bool HasEmptyCoordinatesItem() const;
    [[nodiscard]] bool HasFilledCoordinatesItem() const;
    [[nodiscard]] bool HasRatingItem(double value, int op) const;

protected:
    // Parses the whole condition; when a typed condition in it cannot be read,
    // the group keeps its previous condition and the error is answered.
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;

private:
    friend class TCustomImageSearchItem;
    void RemoveItem(TCustomImageSearchItem *item);
    void ParseInto(const QByteArray &text, TConditionReading &reading);
    [[nodiscard]] QByteArray IndentedText(int level) const;
    void SetCoordinateItem(int op, bool on);

    bool FEnabled = true;
    std::vector<TCustomImageSearchItem *> FItems;
    bool FOr = false;
};

class TImageSearchItemFiletype : public TCustomImageSearchItem {
public:
    explicit TImageSearchItemFiletype(TImageSearchItemsGroup *parent);
    [[nodiscard]] QByteArray GetAsText() const override;
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skFileType; }
    [[nodiscard]] bool NeedsImageData() const override { return false; }
    void ClearValue() override { SetFileFormatGroup(0); }
    void Clear() override { ClearValue(); }
    void AssignFromImage(TimageData *) override {}
    [[nodiscard]] bool Matches(TimageData *image) const override;
    [[nodiscard]] bool MatchesFileName(const QString &fileName) const;

    [[nodiscard]] int GetFileFormatGroup() const { return FGroup; }
    void SetFileFormatGroup(int group);

private:
    int FGroup = 0;
    TFileFormatGroups FGroups;

private:
    template <class T> friend bool ParseKeepingPrevious(T &, const QByteArray &, TConditionReading &);
    bool Parse(const QByteArray &text, TConditionReading &reading);
};

class TImageSearchItemCoordinate : public TCustomImageSearchItem {
public:
    enum TReference : int { crCurrentImage = 0, crMapPosition = 1, crFavorite = 2 };
    enum TUnit : int { cuMetres = 0, cuKilometres = 1, cuMiles = 2, cuFeet = 3 };

    explicit TImageSearchItemCoordinate(TImageSearchItemsGroup *parent);
    [[nodiscard]] QByteArray GetAsText() const override;
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skCoordinate; }
    [[nodiscard]] bool NeedsImageData() const override { return true; }
    void ClearValue() override;
    void Clear() override { ClearValue(); }
    void AssignFromImage(TimageData *) override {}
    [[nodiscard]] bool Matches(TimageData *image) const override;
    [[nodiscard]] bool Evaluate(TimageData *image, const TImageSearchContext &context) const;

    int Operator = coEqual;
    int Reference = crCurrentImage;
    QString FavoriteName;
    double Distance = 100;
    int DistanceUnit = cuMetres;
    bool Destination = false;

private:
    template <class T> friend bool ParseKeepingPrevious(T &, const QByteArray &, TConditionReading &);
    bool Parse(const QByteArray &text, TConditionReading &reading);
};

class TImageSearchItemDate : public TCustomImageSearchItem {
public:
    enum TDateMode : int { dmTime = 0, dmDay, dmMonth, dmYear, dmThisWeek, dmThisMonth, dmThisYear };

    explicit TImageSearchItemDate(TImageSearchItemsGroup *parent);
    [[nodiscard]] QByteArray GetAsText() const override;
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skDate; }
    [[nodiscard]] bool NeedsImageData() const override { return true; }
    void ClearValue() override;
    void Clear() override;
    void AssignFromImage(TimageData *image) override;
    [[nodiscard]] bool Matches(TimageData *image) const override;

    [[nodiscard]] int GetDateMode() const { return DateMode; }
    void SetDateMode(int mode);

    int FieldId = 0;
    int Operator = cmpEqual;
    int DateMode = dmDay;
    int OtherFieldId = 0;
    uint16_t Year = 0;
    int Month = 1;
    TDateTime DateTime = 0;

private:
    template <class T> friend bool ParseKeepingPrevious(T &, const QByteArray &, TConditionReading &);
    bool Parse(const QByteArray &text, TConditionReading &reading);
};

class TImageSearchItemText : public TCustomImageSearchItem {
public:
    explicit TImageSearchItemText(TImageSearchItemsGroup *parent);
    [[nodiscard]] QByteArray GetAsText() const override;
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skText; }
    [[nodiscard]] bool NeedsImageData() const override { return !FileName; }
    void ClearValue() override;
    void Clear() override;
    void AssignFromImage(TimageData *image) override;
    [[nodiscard]] bool Matches(TimageData *image) const override;
    [[nodiscard]] bool MatchesFileName(const QString &fileName) const;
    [[nodiscard]] bool MatchesText(const QString &subject, int op) const;

    [[nodiscard]] const QString &GetValue() const { return FValue; }
    void SetValue(const QString &value);

    int FieldId = 0;
    bool FileName = false;
    bool AllTextFields = false;
    int Operator = toEqual;

private:
    QString FValue;
    QString FUpperValue; // the value as matching needs it, kept in step

private:
    template <class T> friend bool ParseKeepingPrevious(T &, const QByteArray &, TConditionReading &);
    bool Parse(const QByteArray &text, TConditionReading &reading);
};

class TImageSearchItemNumeric : public TCustomImageSearchItem {
public:
    explicit TImageSearchItemNumeric(TImageSearchItemsGroup *parent);
    [[nodiscard]] QByteArray GetAsText() const override;
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skNumeric; }
    [[nodiscard]] bool NeedsImageData() const override { return true; }
    void ClearValue() override;
    void Clear() override;
    void AssignFromImage(TimageData *image) override;
    [[nodiscard]] bool Matches(TimageData *image) const override;

    int FieldId = 0;
    int Operator = cmpEqual;
    double Value = 0;

private:
    template <class T> friend bool ParseKeepingPrevious(T &, const QByteArray &, TConditionReading &);
    bool Parse(const QByteArray &text, TConditionReading &reading);
};

class TImageSearchItemWuroUser : public TCustomImageSearchItem {
public:
    explicit TImageSearchItemWuroUser(TImageSearchItemsGroup *parent);
    [[nodiscard]] QByteArray GetAsText() const override;
    bool ReadText(const QByteArray &text, TConditionReading &reading) override;
    void CopyFrom(const TCustomImageSearchItem &other) override;
    [[nodiscard]] int GetKind() const override { return skWuroUser; }
    [[nodiscard]] bool NeedsImageData() const override { return true; }
    void ClearValue() override;
    void Clear() override { ClearValue(); }
    void AssignFromImage(TimageData *image) override;
    [[nodiscard]] bool Matches(TimageData *image) const override;

    QString UserName;
    int Operator = toIsNotEmpty;

private:
    template <class T> friend bool ParseKeepingPrevious(T &, const QByteArray &, TConditionReading &);
    bool Parse(const QByteArray &text, TConditionReading &reading);
};

// The users of the first photo community that the image's foreign keys name,
// in the order of the lines, each once (ignoring case).
[[nodiscard]] QStringList GetWuroUsersOfImage(TimageData *image);
