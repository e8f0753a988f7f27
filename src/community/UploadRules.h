// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the upload, album and conflict dialogs, apart from their
// widgets: which controls are enabled, the texts they build (errors, summary,
// bar captions, the application title), the progress arithmetic, the
// questions asked before a run, and what the conflict dialog shows and
// writes back.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

class TImageCommunityAlbum;
class TImageCommunitySyncData;
class TImageCommunitySyncOptions;

// --- Privacy choices --------------------------------------------------------------
// The first service's four items: 0, 1, 2 give that level, any other item 3.
[[nodiscard]] int WuroPrivacyFromItem(int item);
[[nodiscard]] int WuroItemFromPrivacy(int privacy);
// The second service's two items: public (0) and private (3).
[[nodiscard]] int MaveloPrivacyFromItem(int item);
[[nodiscard]] int MaveloItemFromPrivacy(int privacy);

// --- Control states ---------------------------------------------------------------
struct TUploadControlInput {
    bool Busy = false;    // the client runs
    bool Running = false; // the progress bars are shown
    QString UserName;
    QString Password;
    QString AlbumName;
    // The album description waits for an album name (first service only).
    bool DescriptionNeedsAlbum = true;
};

struct TUploadControlStates {
    bool Account = false;  // user and password with their labels
    bool Remember = false; // "Remember Login Data"
    bool Link = false;     // the sign-up link
    bool Settings = false; // method, album, privacy, categories and Execute
    bool Description = false;
    bool Close = false; // the dialog's Cancel
};

[[nodiscard]] TUploadControlStates UploadControlStates(const TUploadControlInput &input);

// --- Questions before a run ---------------------------------------------------------
// First service: an existing album with photos would become more private.
[[nodiscard]] bool WuroAsksAlbumPrivacy(const TImageCommunityAlbum *album, int chosenPrivacy);
// Second service: an existing album with photos would change its privacy.
[[nodiscard]] bool MaveloAsksAlbumPrivacy(const TImageCommunityAlbum *album, int chosenPrivacy);

// --- Errors -------------------------------------------------------------------------
// The first service's text of an error code, "%s" filled with the value.
[[nodiscard]] QString WuroErrorText(int code, const QString &value);
// The message of the client's last error (the file's folder left out).
[[nodiscard]] QString WuroLastErrorMessage(int code, const QString &value, const QString &failedFileName);
[[nodiscard]] QString MaveloLastErrorMessage(int code, const QString &message, const QString &failedFileName);

// What a run's exception tells the user: the connection texts for network
// and HTTP failures, the message of anything else (Connection false: that
// one also goes into the error log).
struct TRunErrorMessage {
    QString Text;
    bool Connection = false;
};
[[nodiscard]] TRunErrorMessage RunErrorMessage(const std::exception_ptr &error);

// --- Summary --------------------------------------------------------------------------
struct TUploadCounters {
    int Uploaded = 0;
    int Replaced = 0;
    int UpdatedOnServer = 0;
    int UpdatedLocally = 0;
    int Ignored = 0;
};

// One line per counter above 0, in the order uploaded, replaced, updated on
// the server, updated locally, ignored; joined by CR LF.
[[nodiscard]] QString UploadSummaryLines(const TUploadCounters &counters);

enum class TUploadSummaryKind {
    AskToVisit,  // something reached the server: ask to open the site
    Information, // only local updates or ignored images
    NoActions,   // nothing happened, closed with OK
    Nothing,     // nothing happened, closed otherwise
};
[[nodiscard]] TUploadSummaryKind UploadSummaryKind(const TUploadCounters &counters, bool closedWithOk);

// --- Pages of the services ---------------------------------------------------------
// Only http and https addresses are fetched or opened.
[[nodiscard]] bool IsWebAddress(const QString &address);
// After a first-service run: the album's page for an album id longer than
// one character (percent-encoded), else the user's page.
[[nodiscard]] QString WuroPageAfterRun(const QString &webUrl, const QByteArray &albumId);

// --- Progress -------------------------------------------------------------------------
// The bar's percentage as the bar shows it: "%d%", whole percents, rounded down.
[[nodiscard]] QString PercentText(qint64 position, qint64 maximum);
// The current file's bar: "Aborting..." while cancelled, else the name with
// the percentage in parentheses (the name alone at "0%").
[[nodiscard]] QString FileBarCaption(bool cancelled, const QString &name, qint64 position, qint64 maximum);
// The run's bar: "File 2/3 (40%)", or "File 2/3" at "0%".
[[nodiscard]] QString AllFilesBarCaption(int index, int count, qint64 position, qint64 maximum);
// The application title while the run's bar moves: "Lodestamp 42%" (the
// percentage rounded half to even), the title alone at 0.
[[nodiscard]] QString ApplicationTitleAt(const QString &title, qint64 position, qint64 maximum);
// The first service's run bar counts ten steps per image.
[[nodiscard]] int WuroAllFilesPosition(int index, qint64 position, qint64 byteCount);

// The second service's run bar counts the kilobytes of the images' files.
class TMaveloProgress {
public:
    explicit TMaveloProgress(std::vector<qint64> sizes = {}) : FSizes(std::move(sizes)) {}
    [[nodiscard]] int Maximum() const;
    // While the image of the index is sent, at the position of its body.
    [[nodiscard]] int AtWork(int index, qint64 position) const;
    // When the image of the index is done.
    [[nodiscard]] int AtDone(int index) const;

private:
    [[nodiscard]] qint64 SizesBefore(int index) const;
    std::vector<qint64> FSizes;
};

// --- Album choice ----------------------------------------------------------------------
// "%s (%d)": the name and the photo count.
[[nodiscard]] QString AlbumEntryText(const TImageCommunityAlbum &album);

// --- Categories ------------------------------------------------------------------------
inline constexpr int MaxCategories = 3;
// The captions of the checked categories, in list order, joined by ",".
[[nodiscard]] QString CategoriesText(const QStringList &checkedCaptions);

// --- The conflict dialog ---------------------------------------------------------------
// Line breaks become ", "; a trailing ", " is cut.
[[nodiscard]] QString JoinLinesWithCommas(const QString &lines);
// The lines that other lacks (compared without regard to letter case) in
// their order, then the rest in theirs.
[[nodiscard]] QStringList MissingLinesFirst(const QStringList &lines, const QStringList &other);
// Whether a list holds the line, compared without regard to letter case.
[[nodiscard]] bool ContainsLine(const QStringList &lines, const QString &line);
// A field's row is shown when its option is enabled, asks, and the field differs.
[[nodiscard]] bool ConflictRowShown(const TImageCommunitySyncData &data, int field);
// The actions the row of a field offers, in order.
[[nodiscard]] QList<int> ConflictActions(int field);
// Rows whose action texts are long are wrapped over several lines.
[[nodiscard]] bool ConflictActionsWrapped(int field);
// Where an action's icon goes beside its text, and which of the three.
enum class TActionIconSide { None, Left, Right };
struct TActionIcon {
    TActionIconSide Side = TActionIconSide::None;
    int Index = -1; // 0 to the server, 1 to the local image, 2 both ways
};
[[nodiscard]] TActionIcon ConflictActionIcon(int action);
// The text's words on lines each narrower than maxWidth (a single word
// longer than that gets a line of its own).
[[nodiscard]] QStringList WrapWords(const QString &text, int maxWidth,
                                    const std::function<int(const QString &)> &width);
// The position as a row shows it: "%s; %s" of the formatted coordinates when
// formatted, else "%.8f; %.8f" in the user's number format; empty when unset.
[[nodiscard]] QString ConflictPositionText(double latitude, double longitude, bool formatted,
                                           const QString &languageCode, bool secondsMode);

// The choice of one shown row.
struct TConflictChoice {
    int Field = 0;
    int Action = 0;
};
// Writes the chosen actions into the run's options; every chosen field asks
// again unless the choice was for all images.
void AcceptConflictChoices(TImageCommunitySyncOptions &options, const QList<TConflictChoice> &choices, bool forAll);
