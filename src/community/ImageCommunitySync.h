// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The field-by-field synchronisation of one image with its photo on a
// service: which photo it is, each field's value on both sides, what each
// side is to get under the run's options, whether the image is uploaded, and
// the values written back into the image's record.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TimageData;
class TImageCommunity;
class TImageCommunityImage;

// Sides of a field.
enum : int { ssLocal = 0, ssServer = 1 };

// The synchronised fields, in the order of their settings keys.
enum : int {
    sfImage = 0,
    sfPrivacy = 1,
    sfPosition = 2,
    sfCaption = 3,
    sfDescription = 4,
    sfKeywords = 5,
    sfCategories = 6,
};
inline constexpr int SyncFieldCount = 7;

// Conflict actions.
enum : int {
    caSkip = 0,
    caReplaceOnServer = 1,
    caReplaceLocally = 2,
    caMergeBoth = 3,
    caMergeOnServer = 4,
    caMergeLocally = 5,
    caReplaceOnServerOnDifferentResolution = 6,
};

// The UI text of a conflict action ("Skip" ... ), empty outside 0..6.
[[nodiscard]] QString SyncActionText(int action);

class TImageCommunitySyncOption {
public:
    TImageCommunitySyncOption(bool enabled, int action) : Enabled(enabled), Action(action) {}
    bool Enabled = true;
    bool Ask = false;
    int Action = caReplaceOnServer;
};

// One option per field; a new set has each enabled with action 1, not asking.
class TImageCommunitySyncOptions {
public:
    TImageCommunitySyncOptions();
    // The option of a field (the index taken modulo 128); none from 7 on.
    [[nodiscard]] TImageCommunitySyncOption *Items(int field);
    [[nodiscard]] const TImageCommunitySyncOption *Items(int field) const;
    void Assign(const TImageCommunitySyncOptions &other);

private:
    std::array<TImageCommunitySyncOption, SyncFieldCount> FItems;
};

// One image of a run against its remote photo. Used by the run's worker; the
// conflict dialog changes Options on the UI thread while the worker waits.
class TImageCommunitySyncData {
public:
    // The options are copied; the categories are a comma list.
    TImageCommunitySyncData(TImageCommunity &community, bool dataOnly, const TImageCommunitySyncOptions &options,
                            const QString &categoriesText, int privacy);
    ~TImageCommunitySyncData();

    // Binds the next image and the file to upload for it: its digest, and
    // the remote photo found by that digest, else by the ids the image holds
    // for this service. Raises when the file cannot be read.
    void Prepare(TimageData &image, const QString &fileName);

    // The field's value on a side; empty for a field above 6.
    [[nodiscard]] QString GetValue(int side, int field) const;
    [[nodiscard]] bool IsEmpty(int side, int field) const;
    [[nodiscard]] bool IsDifferent(int field) const;
    [[nodiscard]] bool HasConflicts() const;
    [[nodiscard]] bool NeedsUpload();
    // The value the side is to have after synchronisation.
    [[nodiscard]] QString GetTargetValue(int side, int field) const;
    // Writes the local targets of the enabled fields into the image; true
    // when the record changed.
    bool ApplyToImage();
    // The pixel size of the file to upload, loaded on first use; -1 when it
    // cannot be determined.
    [[nodiscard]] int GetWidth();
    [[nodiscard]] int GetHeight();

    TImageCommunitySyncOptions Options;
    [[nodiscard]] bool DataOnly() const { return FDataOnly; }
    [[nodiscard]] int Privacy() const { return FPrivacy; }
    [[nodiscard]] TimageData *Image() const { return FImage; }
    [[nodiscard]] const QString &FileName() const { return FFileName; }
    [[nodiscard]] const QByteArray &ContentName() const { return FContentName; }
    // Owned by the client's image list, valid until its next photo query.
    [[nodiscard]] TImageCommunityImage *RemoteImage() const { return FRemoteImage; }
    [[nodiscard]] const QStringList &MergedKeywords() const { return FMergedKeywords; }

private:
    void LoadSize();
    [[nodiscard]] QString LocalCaptionFallback() const;
    [[nodiscard]] bool IsEnabled(int field) const;
    [[nodiscard]] int Action(int field) const;

    TImageCommunity &FCommunity;
    bool FDataOnly;
    int FPrivacy;
    QStringList FCategories;
    TimageData *FImage = nullptr;
    QString FFileName;
    int FWidth = 0;
    int FHeight = 0;
    QByteArray FContentName;
    TImageCommunityImage *FRemoteImage = nullptr;
    QStringList FMergedKeywords;
};
