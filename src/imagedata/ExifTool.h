// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The runner behind the image-information panel: runs the outside ExifTool
// program for the chosen view, parses its listing into items, lists
// ExifTool's groups and tags, loads its translated tag descriptions
// ("-listx") and reads the ExifTool release feed for the update check.
// The file of a run always reaches ExifTool as an argument of its own, as an
// absolute path, so no file name can ever be taken for an option. Everything
// runs on the calling thread and waits for ExifTool; one runner is not shared
// between threads.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/DateTime.h"

class THttpClient;

// One line of ExifTool's listing.
struct TExifToolItem {
    QString DisplayName;  // the tag's description, or "Error" / "Warning"
    QByteArray Group;     // the current "----" group of the output; empty without grouping
    QString Value;
    int TagId = -1;       // -1 when ExifTool prints "-"
    int SortKey = 0;

    [[nodiscard]] bool IsError() const { return DisplayName == QLatin1String("Error"); }
    [[nodiscard]] bool IsWarning() const { return DisplayName == QLatin1String("Warning"); }
};

// Items of equal kind: errors and warnings first, then by group, then by key.
[[nodiscard]] bool CompareExifToolItems(const TExifToolItem &a, const TExifToolItem &b);

struct TExifToolLanguageTag {
    QByteArray Name;
    QByteArray Id;
    QByteArray G0, G1, G2;
    QHash<QByteArray, QString> Descriptions; // by language code
};

struct TExifToolLanguageTable {
    QByteArray Name;
    QByteArray G0, G1, G2;
    QHash<QByteArray, QString> Descriptions;
    std::vector<TExifToolLanguageTag> Tags;
    QMultiHash<QByteArray, int> TagsByName; // indexes into Tags
};

// ExifTool's tag tables with their descriptions in every language.
class TExifToolLanguageItems {
public:
    // Loads the XML of "exiftool -listx"; a broken document keeps the tables
    // read until the fault.
    void LoadFromXml(const QByteArray &xml);
    [[nodiscard]] const std::vector<TExifToolLanguageTable> &Tables() const { return FTables; }
    // The tag's description in the language ("zh" meaning "zh_cn"), else in
    // English, else the tag name itself. An empty group matches any group.
    [[nodiscard]] QString GetDescription(const QByteArray &group, const QByteArray &tagName,
                                         const QByteArray &language) const;
    [[nodiscard]] bool HasIptcTag(const QByteArray &group, const QByteArray &tagName) const;

private:
    std::vector<TExifToolLanguageTable> FTables;
};

struct TExifToolVersionItem {
    QByteArray Version;
    TDateTime Date = 0;
    QStringList Description; // one line per change
    QByteArray DownloadUrl;  // the Perl distribution (".tar.gz")
    qint64 Size = 0;
};

// The releases of the ExifTool release feed, newest first as the feed lists
// them; a release without its Perl distribution is not listed. Only read:
// installing one is ExifToolUpdate.h's.
class TExifToolVersionInfo {
public:
    // Fetches and reads the feed; a failed request leaves no releases.
    TExifToolVersionInfo(const QByteArray &feedUrl, THttpClient &client);
    TExifToolVersionInfo() = default;
    // Reads a feed document; releases read before a fault stay.
    void LoadFromXml(const QByteArray &xml);
    [[nodiscard]] const QList<TExifToolVersionItem> &Items() const { return FItems; }

private:
    QList<TExifToolVersionItem> FItems;
};

// Where the release feed is read from unless the settings say otherwise.
inline constexpr char DefaultExifToolFeedUrl[] = "https://exiftool.org/rss.xml";
// The SHA-256 sums the release site publishes for its downloads.
inline constexpr char DefaultExifToolChecksumsUrl[] = "https://exiftool.org/checksums.txt";

class TExifTool {
public:
    using TEvent = std::function<void(TExifTool &)>;

    TExifTool(const QString &programPath, int iptcCodePage);
    ~TExifTool();
    TExifTool(const TExifTool &) = delete;
    TExifTool &operator=(const TExifTool &) = delete;

    void SetPath(const QString &path);
    [[nodiscard]] QString Path() const { return FPath; }
    void SetLanguage(const QByteArray &code) { FLanguage = code.toLower(); }
    [[nodiscard]] QByteArray Language() const { return FLanguage; }
    // 0 all tags, 1 the program's own field list, 2 EXIF, 3 XMP, 4 IPTC, 5 custom.
    void SetViewMode(quint8 mode);
    [[nodiscard]] quint8 ViewMode() const { return FViewMode; }
    // Names, each with true when it names a group; sets view 5.
    void SetCustomTags(const QList<QPair<QByteArray, bool>> &tags);
    // 0 none, 1 "-g0", 2 "-g1", 3 "-g2".
    quint8 GroupFamily = 0;
    bool RawValues = false;
    bool HtmlDump = false;
    bool DegMinSec = false;
    bool IptcLocalCodePage = false;
    bool ShowEmpty = false;
    bool ShowErrors = true;
    bool ShowWarnings = true;
    int IptcCodePage = 0;
    QByteArray FeedUrl = DefaultExifToolFeedUrl;
    QByteArray ChecksumsUrl = DefaultExifToolChecksumsUrl;
    // Milliseconds the release feed may take.
    int FeedTimeout = 5000;
    // Prepares the client of the release feed (proxy); the settings set it.
    std::function<void(THttpClient &client)> PrepareHttp;

    TEvent OnClear;
    TEvent OnExecuted;

    // What one run may write to each output: beyond it the ExifTool is
    // ended and the run fails with a line saying so (a flood).
    static constexpr qsizetype MaxOutput = 32 * 1024 * 1024;

    void ReadImageInfo(const QString &fileName);
    void Execute();
    // The option text of a run, without the file (which travels on its own).
    [[nodiscard]] QByteArray BuildParameters() const;
    [[nodiscard]] QByteArray GetLanguageOption() const;
    // Turns ExifTool's listing into items, sorts them and fires OnExecuted.
    void ParseOutput(const QByteArray &output);

    [[nodiscard]] QString FileName() const { return FFileName; }
    [[nodiscard]] int GetItemCount() const { return int(FItems.size()); }
    [[nodiscard]] const TExifToolItem *GetItem(int index) const;
    [[nodiscard]] QByteArray ErrorOutput() const { return FErrorOutput; }
    [[nodiscard]] bool HasError() const { return FError; }
    [[nodiscard]] QByteArray HtmlDumpText() const { return FHtmlDumpText; }

    const QStringList &GetGroupList(int family);
    const QStringList &GetTagList(const QByteArray &group);
    [[nodiscard]] QByteArray GetInstalledVersion();

    const TExifToolVersionInfo &GetVersionInfo();
    [[nodiscard]] QByteArray GetNewestVersion();
    [[nodiscard]] bool IsUpdateAvailable();
    void ClearVersionInfo() { FVersionInfo.reset(); }
    // The releases as read elsewhere (off the window's thread), in place of
    // fetching the feed at the next question.
    void SetVersionInfo(TExifToolVersionInfo info) { FVersionInfo = std::make_unique<TExifToolVersionInfo>(std::move(info)); }
    const TExifToolLanguageItems &GetLanguageItems();

private:
    bool Run(const QList<QByteArray> &arguments, QByteArray &output);
    void ClearItems();

    QString FPath;
    QString FFileName;
    quint8 FViewMode = 0;
    QList<QPair<QByteArray, bool>> FCustomTags;
    QByteArray FLanguage;
    std::vector<TExifToolItem> FItems;
    QByteArray FErrorOutput;
    bool FError = false;
    QByteArray FHtmlDumpText;
    QStringList FWorkList;
    std::unique_ptr<TExifToolLanguageItems> FLanguageItems;
    std::unique_ptr<TExifToolVersionInfo> FVersionInfo;
};
