// SPDX-License-Identifier: GPL-3.0-or-later
// Tag copying, data templates, foreign keys and keyword operations of a record.
#include "foundation/ConsoleRunner.h"
#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "imagedata/ExifToolArguments.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"
#include "platform/CodePage.h"
#include "platform/DelphiFormat.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Deletes the temporary files of one call in every case.
struct TTempFiles {
    // A name belongs in here as soon as its file is created, so that an early return or an
    // exception removes it too. A listed file that does not exist does no harm.
    QStringList Files;
    ~TTempFiles()
    {
        for (const QString &file : Files)
            QFile::remove(file);
    }
};

// The path ExifTool gets for a file: the file itself when the command line
// can carry its name, else a temporary copy (empty when that fails).
QString CommandLinePath(const QString &path, const QString &pattern, bool copy, TTempFiles &temps)
{
    if (IsCodePageSafe(path, GetCommandLineCodePage()))
        return path;
    try {
        // The temporary name keeps the suffix, so the kind of file can still be told from it: a
        // JPEG becomes "qvcpy*.jpg".
        const QString temp = CreateUniqueTempFile(pattern + QFileInfo(path).suffix());
        temps.Files << temp;
        // A path that does not exist is no failure: the temporary name is returned with nothing
        // copied into it. Only a copy that was tried and failed gives the empty path.
        if (copy && QFileInfo::exists(path) && !CopyFileOver(path, temp))
            return {};
        return temp;
    } catch (const ETempFileError &) {
        return {};
    }
}

// Meant for names that passed CommandLinePath; characters outside the code page would not survive
// the encoding.
QByteArray Path8(const QString &path) { return platform::encodeCodePage(path, GetCommandLineCodePage()); }

// Only for the command text that is logged. RunExifTool gets a list of separate arguments, which
// need no quotes.
QByteArray Quoted(const QByteArray &text) { return '"' + text + '"'; }

// The first word of a foreign-key line and what follows its blank.
bool SplitKeyLine(const QString &line, const QString &service, QString &rest)
{
    // For the service "wuro", the line "wuro bob:12" leaves "bob:12" in rest. The service must
    // match in exact case; on false, rest keeps its old value.
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0 || line.left(blank) != service)
        return false;
    rest = line.mid(blank + 1);
    return true;
}

} // namespace

// The record's own file is the source and target receives the tags. The command is built twice, as
// the argument list that runs and as the text for the log, so a change to one needs the same
// change in the other.
void TimageData::CopyMetadataFromFile(const QString &target, const QString &exifToolPath, bool resetOrientation,
                                      TImageDataLogItems *log)
{
    TTempFiles temps;
    const QString source = CommandLinePath(GetFileName(), QStringLiteral("qvcpy*."), true, temps);
    const QString targetPath = CommandLinePath(target, QStringLiteral("qvcpy*."), true, temps);

    // The order counts: the tags named after -TagsFromFile are the ones taken from the source, and
    // the file to write comes last. -overwrite_original keeps ExifTool from leaving a backup
    // beside the target.
    QList<QByteArray> arguments{"-m", "-overwrite_original", "-TagsFromFile", Path8(source)};
    QByteArray parameters = "-m -overwrite_original -TagsFromFile " + Quoted(Path8(source)) + ' ';
    if (QFileInfo(target).suffix().compare(u"xmp", Qt::CaseInsensitive) != 0) {
        QList<QByteArray> copy{"-iptc:all", "-xmp:all", "-exif:all"};
        // "#=": the number, not a printed value; ExifTool would match "1"
        // against the printed names and could pick "Rotate 180".
        if (resetOrientation)
            copy << "-exif:orientation#=1";
        arguments << copy;
        parameters += copy.join(' ');
    } else {
        // An XMP file holds no IPTC or EXIF blocks to copy into, so this branch lists explicit XMP
        // assignments instead of copying whole groups.
        TExifToolParams params(GetIptcCodePage());
        params.InsertXmpCopyArgs(false, false, true);
        if (resetOrientation)
            params.Add(0, "EXIF:Orientation#", "=", QStringLiteral("1"), true);
        for (int i = 0; i < params.GetCount(); ++i) {
            const TExifToolParam *param = params.GetParam(i);
            arguments << '-' + param->Tag + param->Operator + param->GetEncodedValue();
        }
        parameters += params.GetCommandLineText();
    }
    arguments << Path8(targetPath);
    parameters += ' ' + Quoted(Path8(targetPath));

    TExifToolRun run;
    // An empty path means that no usable temporary copy could be made. ExifTool is not started,
    // and the failure is dressed as a run with exit code 1 so that it reaches the log the same
    // way.
    if (source.isEmpty() || targetPath.isEmpty()) {
        run.ErrorOutput = "Error: Execution of ExifTool failed...";
        run.ExitCode = 1;
    } else {
        run = RunExifTool(exifToolPath, arguments);
        // ExifTool worked on the temporary copy, so the result has to go back to the real target.
        // When the target's own name was usable, it was written directly.
        if (run.Ran && targetPath != target)
            CopyFileOver(targetPath, target);
    }
    // The method returns nothing, so without a log the caller does not learn how the run ended.
    // The entry names the path ExifTool saw, which may be the temporary one.
    if (log)
        log->Add(targetPath, exifToolPath, 0, platform::decodeCodePage(run.ErrorOutput, GetCommandLineCodePage()),
                 int(run.ExitCode), nullptr, parameters);
}

// Builds the template in a temporary file and copies it over templateFileName only after ExifTool
// succeeded, so a failed run leaves an existing template alone. If the method returns before
// ExifTool runs, message keeps what the caller put in.
bool TimageData::SaveAsTemplate(const QString &templateFileName, const QByteArray &exifToolPath, QByteArray &message,
                                const std::bitset<64> &fields)
{
    TTempFiles temps;
    QString templateCopy, argFile;
    try {
        templateCopy = CreateUniqueTempFile(QStringLiteral("qv_template*.xmp"));
        // ExifTool's backup too, should a command keep one after all.
        temps.Files << templateCopy << templateCopy + QStringLiteral("_original");
        argFile = CreateUniqueTempFile(QStringLiteral("et*.arg"));
        temps.Files << argFile;
    } catch (const ETempFileError &) {
        return false;
    }
    // ExifTool must create the template itself.
    QFile::remove(templateCopy);

    TExifToolParams params(GetIptcCodePage());
    TExifToolBuildOptions options;
    options.WriteEmbedded = options.WriteXmp = true;
    options.ExtraFields = fields;
    BuildExifToolParams(params, *this, etkTemplate, options);
    params.Finish(true, false, true);
    // The field values travel in a file that "-@" reads, so they need neither quoting nor room on
    // the command line.
    if (!SaveStringToFile(params.GetArgFileText(), QFile::encodeName(argFile)))
        return false;

    const QByteArray copy8 = QFile::encodeName(templateCopy);
    const QByteArray arg8 = QFile::encodeName(argFile);
    // Three commands: create the file (ExifTool needs one tag for that), write
    // the fields, take the helper tag away again. Each writes the copy in
    // place: a backup of it would stay in the temporary folder.
    const QList<QByteArray> arguments{"-o", copy8, "-orientation=1", "-execute", "-@", arg8, copy8,
                                      "-execute", "-overwrite_original", "-orientation=", copy8};
    // Readable form of the list above for message alone; it is not what runs, so both must be
    // changed together.
    const QByteArray parameters = platform::DelphiFormatA(
        "-o \"%s\" -orientation=1 -execute -@ \"%s\" \"%s\" -execute -overwrite_original -orientation= \"%s\"",
        {templateCopy, argFile, templateCopy, templateCopy});
    const QString program = QFile::decodeName(exifToolPath);
    const TExifToolRun run = RunExifTool(program, arguments);
    // Made only to judge the run by the same rules as a logged save; it is not added to any log.
    const TImageDataLogItem outcome(templateFileName, program, 0, QString::fromUtf8(run.ErrorOutput),
                                    int(run.ExitCode), nullptr, parameters);
    // An error-free run is not enough: the file must be there as well, since it was removed before
    // the start.
    bool result = !outcome.Error && QFileInfo::exists(templateCopy);
    QByteArray failure;
    if (result && !CopyFileOver(templateCopy, templateFileName)) {
        result = false;
        failure = platform::DelphiFormatA("Failed to copy file \"%s\" -> \"%s\"", {templateCopy, templateFileName})
                  + "\r\n\r\n";
    }
    // Filled on success too: a copy failure first, if there was one, then ExifTool's errors, the
    // command and its normal output.
    message = failure + run.ErrorOutput + "\r\n\r\n" + parameters + "\r\n\r\n" + run.StandardOutput;
    return result;
}

// --- Foreign keys ---------------------------------------------------------------

namespace {

// Replaces one user's id for a service. Keys are stored one per line, as "service user:id" or
// "service id". With "wuro bob:12" and "wuro amy:7", setting 15 for bob leaves "wuro amy:7" and
// adds "wuro bob:15". An empty photoId only removes.
void SetServiceId(TimageData &image, QStringList &users, const QString &service, const QByteArray &photoId,
                  const QByteArray &user8)
{
    const QString user = QString::fromUtf8(user8).toLower();
    QStringList kept;
    const QString keys = ImageDataVariantText(image.GetItemValue(fiForeignKeys));
    for (const QString &line : ImageDataSplitLines(keys, Qt::SkipEmptyParts)) {
        QString rest;
        // The colon is -1 for another service's line and for a key without a user, so both are
        // kept below, as is a line with nothing after its colon.
        const qsizetype colon = SplitKeyLine(line, service, rest) ? rest.indexOf(u':') : -1;
        if (colon >= 0 && colon + 1 < rest.size() && rest.left(colon).trimmed().compare(user, Qt::CaseInsensitive) == 0)
            continue;
        kept << line;
    }
    // The shortened list is stored first, because AddToList works on the record's stored value and
    // would otherwise add to the old keys.
    image.SetItemValue(fiForeignKeys, kept.join(QStringLiteral("\r\n")));
    if (!photoId.isEmpty()) {
        const QString id = QString::fromUtf8(photoId);
        image.AddToList(fiForeignKeys, user.isEmpty() ? service + u' ' + id : service + u' ' + user + u':' + id);
        if (!users.contains(user, Qt::CaseInsensitive))
            users << user;
    } else {
        // removeAll compares in exact case, which fits because user was lower-cased above and
        // names are added here in that form.
        users.removeAll(user);
    }
}

// Collects the ids of one user, or those of all users when user8 is empty. Earlier contents of ids
// are dropped even when nothing matches.
void GetServiceIds(const QString &keys, const QString &service, const QByteArray &user8, QList<QByteArray> &ids)
{
    ids.clear();
    const QString user = QString::fromUtf8(user8);
    for (const QString &line : ImageDataSplitLines(keys, Qt::SkipEmptyParts)) {
        QString rest;
        if (!SplitKeyLine(line, service, rest))
            continue;
        const qsizetype colon = rest.indexOf(u':');
        // "wuro bob:12" gives "12" to bob or to an empty user, and nothing to amy.
        if (colon >= 0 && colon + 1 < rest.size()) {
            if (user.isEmpty() || rest.left(colon).trimmed().compare(user, Qt::CaseInsensitive) == 0)
                ids << rest.mid(colon + 1).toUtf8();
        } else {
            // A key that names no user belongs to everyone: "wuro 12" gives "12" whoever asks, and
            // so does "wuro 12:", whose colon has nothing behind it.
            ids << (colon >= 0 ? rest.left(colon) : rest).toUtf8();
        }
    }
}

} // namespace

void TimageData::SetWuroImageId(const QByteArray &photoId, const QByteArray &user)
{
    // Held from reading the keys to writing them back, so that another thread taking this lock
    // cannot change them in between.
    std::lock_guard guard(FLock);
    // A read on demand starts from a cleared record: it comes before the
    // users are taken.
    EnsureRead(TDemand::Queue);
    SetServiceId(*this, Rare().WuroUsers, QStringLiteral("wuro"), photoId, user);
}

void TimageData::SetMaveloImageId(const QByteArray &photoId, const QByteArray &user)
{
    std::lock_guard guard(FLock);
    // A read on demand starts from a cleared record: it comes before the
    // users are taken.
    EnsureRead(TDemand::Queue);
    SetServiceId(*this, Rare().MaveloUsers, QStringLiteral("mavelo"), photoId, user);
}

// The empty photo id makes SetServiceId drop the user's key without adding a new one.
void TimageData::DeleteWuroImageId(const QByteArray &user) { SetWuroImageId({}, user); }

void TimageData::DeleteMaveloImageId(const QByteArray &user) { SetMaveloImageId({}, user); }

void TimageData::GetWuroImageIds(const QByteArray &user, QList<QByteArray> &ids)
{
    GetServiceIds(ImageDataVariantText(GetItemValue(fiForeignKeys)), QStringLiteral("wuro"), user, ids);
}

void TimageData::GetMaveloImageIds(const QByteArray &user, QList<QByteArray> &ids)
{
    GetServiceIds(ImageDataVariantText(GetItemValue(fiForeignKeys)), QStringLiteral("mavelo"), user, ids);
}

bool TimageData::SaveForeignKeys(const QByteArray &exifToolPath, const TFileFormatOptions *options,
                                 TImageDataLogItems &log)
{
    // False also means that there was nothing to write; in that case log gets no entry.
    if (!GetItemChanged(fiForeignKeys))
        return false;
    TImageDataSaveRequest request;
    request.DropUnencodable = true;
    request.RefreshAfterSave = true;
    request.ForeignKeysOnly = true;
    request.ExifToolPath = QFile::decodeName(exifToolPath);
    request.Options = options;
    // The save's own result: a failed write must not pass for a stored key.
    return Save(request, log);
}

// --- Keywords ---------------------------------------------------------------------

void TimageData::AddGeoTagKeywords()
{
    std::lock_guard guard(FLock);
    QStringList keywords = ImageDataSplitLines(ImageDataVariantText(GetItemValue(fiKeywords)), Qt::SkipEmptyParts);
    SetGeoTagKeywords(keywords, GetLatitude(0), GetLongitude(0));
    // The edited list replaces the whole field, joined with the line breaks at which
    // ImageDataSplitLines takes it apart again.
    SetItemValue(fiKeywords, keywords.join(QStringLiteral("\r\n")));
}

void TimageData::RemoveGeoTagKeywords()
{
    std::lock_guard guard(FLock);
    QStringList keywords = ImageDataSplitLines(ImageDataVariantText(GetItemValue(fiKeywords)), Qt::SkipEmptyParts);
    // 1000 lies outside every latitude and longitude, so no real place is passed to the function
    // that AddGeoTagKeywords calls with the record's position.
    SetGeoTagKeywords(keywords, 1000, 1000);
    SetItemValue(fiKeywords, keywords.join(QStringLiteral("\r\n")));
}

void TimageData::UpdateLocationKeywords(const std::bitset<64> &fields)
{
    std::lock_guard guard(FLock);
    // Bit numbers are field ids; bits outside this range are ignored.
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        if (!fields.test(size_t(id)))
            continue;
        // Two old keywords may be present: the one from the field's original value and the one
        // added by an earlier call. With original "Rome", last keyword "Milan" and current
        // "Turin", both old ones go and "Turin" comes in. Removing must come first, or an
        // unchanged value would lose the keyword just added.
        RemoveFromList(fiKeywords, ImageDataVariantText(GetItemOriginalValue(id)));
        RemoveFromList(fiKeywords, LocationKeywordUnlocked(id));
        const QString current = ImageDataVariantText(GetItemValue(id));
        AddToList(fiKeywords, current);
        // Remembered so that the next call can remove this keyword after the field has changed
        // again.
        SetLocationKeywordUnlocked(id, current);
    }
}

void TimageData::SetPositionFromGeoTagKeywords()
{
    std::lock_guard guard(FLock);
    const double lat = GetLatitude(0), lon = GetLongitude(0);
    // A position already set is not overwritten, except 0/0, which is treated like none.
    if (IsPositionSet(lat, lon) && !IsSamePosition(lat, 0, lon, 0))
        return;
    double newLat = 1000, newLon = 1000;
    const QString keywords = ImageDataVariantText(GetItemValue(fiKeywords));
    // Without usable geotag keywords the record stays as it is.
    if (!ReadGeoTagKeywords(ImageDataSplitLines(keywords, Qt::SkipEmptyParts), newLat, newLon))
        return;
    // The direction and the second coordinate pair are passed back with their present values, so
    // that only the first pair is new.
    SetPosition(false, GetDirectionRef(), newLat, newLon, GetDirection(), GetLatitude(1), GetLongitude(1), true);
}

QString TimageData::GetLocationKeyword(int fieldId) const
{
    std::lock_guard guard(FLock);
    // The variant without a lock serves methods such as UpdateLocationKeywords, which already hold
    // FLock; callers from outside come through here.
    return LocationKeywordUnlocked(fieldId);
}

void TimageData::SetLocationKeyword(int fieldId, const QString &keyword)
{
    std::lock_guard guard(FLock);
    SetLocationKeywordUnlocked(fieldId, keyword);
}
