// SPDX-License-Identifier: GPL-3.0-or-later
// The image-data editor's wiring, offscreen: loading and applying, range
// checks, navigation, mirrored coordinate edits, look-up runs against a fake
// GeoNames server, line lists and marks, the custom view and its stored order.
#include "dialogs/ufrmEditLocation.h"

#include "dialogs/FieldControls.h"
#include "dialogs/ufrmDataTemplates.h"
#include "dialogs/ufrmEditDataCustomView.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/OlsonTZData.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/ViewsFixtures.h"

#include "FakeGeoNamesServer.h"
#include "common/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLayout>
#include <QRadioButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts the given properties into a complete XMP packet. The exif, photoshop and dc prefixes are
// bound on the description element, so a body can use them without declaring them itself.
QByteArray Packet(const QByteArray &body)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' "
           "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The tests rely on these exact values: 48,30.5N reads as 48 + 30.5/60 = 48.50833333 degrees and
// 11,30.0E as 11.5. The keywords stand in the order b, a on purpose, so that a list shown as "a;
// b" proves the sorting.
const QByteArray Positioned = Packet("<exif:GPSLatitude>48,30.5N</exif:GPSLatitude>"
                                     "<exif:GPSLongitude>11,30.0E</exif:GPSLongitude>"
                                     "<photoshop:City>Bern</photoshop:City>"
                                     "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Old caption</rdf:li>"
                                     "</rdf:Alt></dc:description>"
                                     "<dc:subject><rdf:Bag><rdf:li>b</rdf:li><rdf:li>a</rdf:li></rdf:Bag>"
                                     "</dc:subject>");
// Has a city but neither a position nor keywords, so look-ups find no coordinates in it and
// keyword lists start out empty.
const QByteArray Unpositioned = Packet("<photoshop:City>Rome</photoshop:City>");

// Image records of the editor, read from small XMP files.
struct Images {
    // Declared before the records, so the folder is removed only after they are destroyed.
    QTemporaryDir Dir;
    // The editor gets plain pointers to these records. Growing the vector moves the unique_ptrs
    // but not the records, so such pointers stay valid. The Images object has to outlive every
    // editor made from it, so the tests declare it first.
    std::vector<std::unique_ptr<TimageData>> Records;

    // The record is read from a real .xmp file and then named after a .jpg that is not written. A
    // test that needs a picture writes that .jpg itself, as the preview test does.
    void Add(const QString &name, const QByteArray &packet)
    {
        const QString path = Dir.filePath(name + QStringLiteral(".xmp"));
        testsupport::writeFile(path, packet);
        auto record = std::make_unique<TimageData>();
        record->LoadFromXmpFile(path);
        record->SetFileName(Dir.filePath(name + QStringLiteral(".jpg")));
        Records.push_back(std::move(record));
    }
    // Keeps the order of the Add calls, so the editor's CurrentIndex and the index into Records
    // mean the same image.
    [[nodiscard]] std::vector<TimageData *> List() const
    {
        std::vector<TimageData *> list;
        for (const auto &record : Records)
            list.push_back(record.get());
        return list;
    }
    // One settings file per Images object: two editors opened one after the other on the same
    // images share it, while separate tests do not.
    [[nodiscard]] QString Config() const { return Dir.filePath(QStringLiteral("config.ini")); }
};

// The base settings, returned by value so that a test can change single members before it opens
// the editor. The settings file and the data folder both lie in the temporary folder, which is
// also where the template test puts its templates folder.
TEditLocationSettings Settings(const Images &images)
{
    TEditLocationSettings settings;
    settings.ConfigFileName = images.Config();
    settings.DataFolder = images.Dir.path() + QLatin1Char('/');
    settings.LanguageCode = QStringLiteral("en");
    return settings;
}

// The constructor receives the whole list, and the first record is then loaded by a separate call.
// At least one image must have been added, because front() on an empty vector is undefined.
std::unique_ptr<TfrmEditLocation> Editor(const Images &images, TEditLocationSettings settings)
{
    auto editor = std::make_unique<TfrmEditLocation>(nullptr, images.List(), settings);
    editor->LoadImageData(images.Records.front().get());
    return editor;
}

// Sends key events one by one, so the box emits textEdited as it does for a user; setText alone
// would not. No editingFinished follows, so a test that needs the end of an edit emits that signal
// itself.
void Type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// The names of the window's tab stops in focus order.
QStringList TabStops(QWidget *window)
{
    // Qt's focus chain is a ring, so the walk starts at the window and ends when it comes round to
    // it again.
    QStringList names;
    QWidget *widget = window;
    do {
        // The object name stands for the widget in the result, so unnamed widgets are left out.
        // Widgets whose window() is another top-level window are skipped too.
        if (widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty())
            names.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
    return names;
}

class EditLocation : public ::testing::Test {
protected:
    // The code page is a setting of the whole process, so it is set again before each test of this
    // fixture and does not depend on which test ran earlier.
    void SetUp() override { platform::setSystemAnsiCodePage(1252); }
};

// A small time-zone database in the look-up cache for one test; an empty one
// again afterwards, as the other tests expect.
struct TestZones {
    TestZones()
    {
        // Tab-separated rules in the tz source format. Berlin has a base offset of 1:00, and the
        // EU rule adds 1:00 from the last Sunday in March to the last Sunday in October, which
        // gives 2 hours in July and 1 hour in January. Kolkata has no rule and stays at 5:30 all
        // year.
        testsupport::writeFile(Dir.filePath("zones"), "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                                                     "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                                                     "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n"
                                                     "Zone\tAsia/Kolkata\t5:30\t-\tIST\n");
        GCoordinateInfoItems->GetTimeZoneDatabase().LoadFromFolder(QFile::encodeName(Dir.path()));
    }
    // The body of a destructor runs before the members are destroyed, so the folder Empty still
    // exists while it is read.
    ~TestZones() { GCoordinateInfoItems->GetTimeZoneDatabase().LoadFromFolder(QFile::encodeName(Empty.path())); }
    QTemporaryDir Dir, Empty;
};

// Every value of a record with all its digits, the offsets, the shift and the
// changed state: what must come out of an editor the user did not touch.
std::string Everything(TimageData &record)
{
    QStringList values;
    // Seventeen significant digits are enough to tell any two different doubles apart, so even a
    // change in the last bit shows in the text.
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    for (int fieldId = ImageDataFieldFirst; fieldId <= ImageDataFieldLast; ++fieldId) {
        const TVariant value = record.GetItemValue(fieldId);
        // A null value is written as a word of its own, so a field that turns from null into an
        // empty text is noticed as a change.
        values << QString::fromLatin1(GetFieldKey(fieldId)) + u'=' +
                      (value.IsNull() ? QStringLiteral("null") : value.IsNumeric() ? number(value.AsDouble()) : value.AsText());
    }
    // Positions, offsets and the shift are read through their own getters, in addition to the
    // field values gathered above.
    for (int point : {0, 1})
        values << number(record.GetLatitude(point)) << number(record.GetLongitude(point));
    // The modified flag belongs to the comparison: writing back an equal value that still marks
    // the record as changed would otherwise go unnoticed.
    values << number(record.GetDirectionRef()) << number(record.GetTakenDateOffset())
           << number(record.GetCreatedDateOffset()) << number(record.GetReleaseDateOffset())
           << number(record.GetTakenDateShift()) << QString::number(record.IsModified());
    return values.join(u'\n').toStdString();
}

// Values the editor shows with fewer digits than the record holds, or can
// only show by an entry of a list that lacks them.
struct TUntouchedCase {
    // Used in the failure messages, to tell which case of the loop went wrong.
    const char *Name;
    QByteArray Properties;
    // Runs on the record after the packet was loaded and before its values are noted down, for
    // states the packet does not supply. It is null where the packet is enough, so callers test it
    // before the call.
    std::function<void(TimageData &)> AlsoRead;
    // Only the test that opens one editor per case honours this; the test that walks through all
    // images in one editor uses metres throughout.
    bool Imperial = false;
};

// Ten decimals of minutes are more than the boxes show. 57.1234567891/60 makes the latitude
// 46.952057613..., of which a box with eight decimals keeps 46.95205761, so reading the box back
// would change the record.
const QByteArray AtBern = "<exif:GPSLatitude>46,57.1234567891N</exif:GPSLatitude>"
                          "<exif:GPSLongitude>7,26.9876543219E</exif:GPSLongitude>";

std::vector<TUntouchedCase> UntouchedCases()
{
    // Each case loses something if the editor stores what it displays. An altitude of 66068/100 is
    // 660.68 m: shown as 660.7 it would come back 2 cm higher, and shown as 2167.59 ft it would
    // come back as about 660.6814 m. An offset of +05:45 matches neither of the two test zones.
    return {
        {"altitude", AtBern + "<exif:GPSAltitude>66068/100</exif:GPSAltitude><exif:GPSAltitudeRef>0</exif:GPSAltitudeRef>",
         nullptr},
        {"altitude in feet",
         AtBern + "<exif:GPSAltitude>66068/100</exif:GPSAltitude><exif:GPSAltitudeRef>0</exif:GPSAltitudeRef>", nullptr,
         true},
        {"position and magnetic direction",
         AtBern + "<exif:GPSImgDirection>123456/1000</exif:GPSImgDirection><exif:GPSImgDirectionRef>M</exif:GPSImgDirectionRef>",
         nullptr},
        {"destination and direction", AtBern + "<exif:GPSDestLatitude>46,57.2222222222N</exif:GPSDestLatitude>"
                                               "<exif:GPSDestLongitude>7,27.3333333333E</exif:GPSDestLongitude>"
                                               "<exif:GPSImgDirection>45678/1000</exif:GPSImgDirection>"
                                               "<exif:GPSImgDirectionRef>T</exif:GPSImgDirectionRef>",
         nullptr},
        {"taken date with an offset no zone has",
         "<exif:DateTimeOriginal>2024-06-01T10:00:00+05:45</exif:DateTimeOriginal>", nullptr},
        {"taken date without offset", "<exif:DateTimeOriginal>2024-06-01T10:00:00</exif:DateTimeOriginal>", nullptr},
        {"taken date with a pending shift below a second",
         "<exif:DateTimeOriginal>2024-06-01T10:00:00+02:00</exif:DateTimeOriginal>",
         [](TimageData &record) { record.SetTakenDateShift(0.4 / 86400); }},
        {"created date with milliseconds and an offset",
         "<photoshop:DateCreated>2024-06-01T10:00:00.5+05:45</photoshop:DateCreated>", nullptr},
        {"created date without offset", "<photoshop:DateCreated>2024-01-15T08:30:00</photoshop:DateCreated>", nullptr},
        {"release date without offset", "",
         [](TimageData &record) {
             // This date arrives as an IPTC source value instead of through the packet. The record
             // has already been loaded at this point, so InitGpsAndDateValues is called once more
             // after the value was added.
             record.AddSourceValue(fiReleaseDate, srcIptc, TVariant::FromDateTime(45444.25));
             record.InitGpsAndDateValues();
         }},
        {"country code the list lacks", "<Iptc4xmpCore:CountryCode>ZZZ</Iptc4xmpCore:CountryCode>", nullptr},
        {"country code in small letters", "<Iptc4xmpCore:CountryCode>che</Iptc4xmpCore:CountryCode>", nullptr},
    };
}

TEditLocationSettings UntouchedSettings(const Images &images, bool imperial)
{
    // A default zone is set on purpose: it is a value the editor could put into records whose
    // dates have no offset, and the tests prove that it does not. A TestZones object has to be
    // alive for Europe/Berlin to be in the database.
    TEditLocationSettings settings = Settings(images);
    settings.Imperial = imperial;
    settings.TimeZoneConsiderDst = true;
    settings.DefaultTimeZoneID = QStringLiteral("Europe/Berlin");
    return settings;
}

} // namespace

// The checks use isHidden because the editor is never shown here: isVisible would be false for
// each widget, whereas isHidden tells whether the widget itself was hidden.
TEST_F(EditLocation, OneImageShowsNoListNavigationOrSetForAll)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    auto editor = Editor(images, Settings(images));
    EXPECT_EQ(editor->HelpContext(), 1510);
    EXPECT_TRUE(editor->pnlPreview2->isHidden());
    EXPECT_TRUE(editor->View().CurrentFileName().isEmpty()) << "a hidden preview loads nothing";
    EXPECT_TRUE(editor->btnSetForAll->isHidden());
    EXPECT_TRUE(editor->btnNext->isHidden());
    EXPECT_EQ(editor->edLatitudeDecimal->text(), QStringLiteral("48.50833333"));
    EXPECT_EQ(editor->edCity->currentText(), QStringLiteral("Bern"));
    // The record holds the keywords as b, a; the list shows them sorted.
    EXPECT_EQ(GetFieldControlText(editor.get(), fiKeywords), QStringLiteral("a; b"));
}

TEST_F(EditLocation, StatusNavigationAndNextWithoutDataWrapping)
{
    Images images;
    images.Add(QStringLiteral("a"), Unpositioned);
    images.Add(QStringLiteral("b"), Positioned);
    images.Add(QStringLiteral("c"), Positioned);
    auto editor = Editor(images, Settings(images));
    EXPECT_EQ(editor->HelpContext(), 1520);
    editor->acLastExecute();
    EXPECT_EQ(editor->CurrentIndex(), 2);
    // The status counts from one while CurrentIndex counts from zero, so index 2 of three images
    // reads 3/3.
    EXPECT_EQ(editor->lblStatus->text(), QStringLiteral("c.jpg (3/3)"));
    // Plain navigation stops at the last image, unlike the search for missing data below, which
    // goes on from the start.
    EXPECT_FALSE(editor->acNext->isEnabled());
    // From the last image the search wraps to the first, which lacks a position.
    editor->GotoWithoutData(true);
    EXPECT_EQ(editor->CurrentIndex(), 0);
    // Every other image has its data: nothing moves.
    editor->GotoWithoutData(true);
    EXPECT_EQ(editor->CurrentIndex(), 0);
}

TEST_F(EditLocation, PreviewFollowsTheCurrentImage)
{
    using namespace viewsfixtures;
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    images.Add(QStringLiteral("b"), Positioned);
    WriteFile(images.Dir.filePath(QStringLiteral("a.jpg")), JpegWithExif(Solid(160, 120, qRgb(0, 0, 220)), 0));
    WriteFile(images.Dir.filePath(QStringLiteral("b.jpg")), JpegWithExif(Solid(160, 120, qRgb(0, 200, 0)), 6));
    TEditLocationSettings settings = Settings(images);
    // Runs the same steps with and without the transition, each time in a new editor, because the
    // setting is handed over when the editor is made.
    for (const bool transition : {true, false}) {
        settings.PreviewUseTransition = transition;
        auto editor = Editor(images, settings);
        TImageView &view = editor->View();
        EXPECT_EQ(view.Transition().EffectIndex(), transition ? 1 : 0);
        EXPECT_EQ(view.RawLoadMode(), rlmExifThumbnail);
        EXPECT_EQ(view.CurrentFileName(), images.Records[0]->GetFileName());
        editor->acNextExecute();
        // The current file name changes at once, while the picture is loaded later. ShownFileName
        // and ShownView are therefore checked only after the wait below.
        EXPECT_EQ(view.CurrentFileName(), images.Records[1]->GetFileName());
        // Both conditions are needed: nothing may be loading and no further file may be waiting to
        // be loaded. The wait keeps the event loop running and gives up after ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.IsLoading() && view.PendingFileName().isEmpty(); }, 10000));
        EXPECT_EQ(view.ShownFileName(), images.Records[1]->GetFileName());
        // The second file was made from a picture 160 wide and 120 high, but with 6 as the last
        // argument instead of 0. The expected size is the turned one, 120 by 160.
        EXPECT_EQ(view.ShownView()->StoredSize(), QSize(120, 160));
    }
}

TEST_F(EditLocation, RangeCheckKeepsTheDialogAndTheCurrentImage)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    images.Add(QStringLiteral("b"), Positioned);
    auto editor = Editor(images, Settings(images));
    // The value is out of range but still a number, so the other latitude box follows it. The
    // range is checked when the values are applied, not while typing.
    Type(editor->edLatitudeDecimal, QStringLiteral("95"));
    ASSERT_FALSE(editor->edLatitudeSexagesimal->text().isEmpty());
    {
        // The script answers the message box with OK and records its text, so nothing waits for a
        // user. The braces end it before the next one is created.
        TMessageDialogScript script({mrOk});
        editor->accept();
        ASSERT_EQ(script.Texts(), QStringList{QStringLiteral("The latitude has to be between -90 and 90.")});
    }
    // The result is still 0, so accept() did not close the dialog.
    EXPECT_EQ(editor->result(), 0);
    // focusWidget() tells which child was given the focus even though the window is neither shown
    // nor active; hasFocus() would be false here.
    EXPECT_EQ(editor->focusWidget(), editor->edLatitudeDecimal);
    {
        TMessageDialogScript script({mrOk});
        editor->acNextExecute();
        EXPECT_EQ(script.Requests().size(), 1u);
    }
    EXPECT_EQ(editor->CurrentIndex(), 0);
    // Applying without the check (as the look-ups do) passes; the destination
    // is checked in every case.
    EXPECT_TRUE(editor->ApplyControls(false));
    // Puts the image's own latitude back into range, so that the longitude of 200 is the only
    // wrong value left and the message can only come from the destination.
    Type(editor->edLatitudeDecimal, QStringLiteral("48"));
    Type(editor->edDestLatitudeDecimal, QStringLiteral("48"));
    Type(editor->edDestLongitudeDecimal, QStringLiteral("200"));
    TMessageDialogScript script({mrOk});
    EXPECT_FALSE(editor->ApplyControls(false));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("The longitude has to be between -180 and 180.")});
}

TEST_F(EditLocation, CoordinateEditsMirrorEachOther)
{
    Images images;
    images.Add(QStringLiteral("a"), Unpositioned);
    auto editor = Editor(images, Settings(images));
    // 52 + 33/60 + 7.76/3600 = 52.55215556, shown with eight decimals.
    Type(editor->edLatitudeSexagesimal, QStringLiteral("N52°33'7.76\""));
    EXPECT_EQ(editor->edLatitudeDecimal->text(), QStringLiteral("52.55215556"));
    // Text that is no coordinate empties the other box, so an old value cannot remain beside it.
    Type(editor->edLatitudeSexagesimal, QStringLiteral("abc"));
    EXPECT_EQ(editor->edLatitudeDecimal->text(), QString());
    // A comma is accepted as the decimal separator as well.
    Type(editor->edLatitudeDecimal, QStringLiteral("52,5"));
    EXPECT_FALSE(editor->edLatitudeSexagesimal->text().isEmpty());
    // The box is brought into its fixed format only when the edit ends. Type() does not emit this
    // signal, so up to here the box still holds "52,5".
    emit editor->edLatitudeDecimal->editingFinished();
    EXPECT_EQ(editor->edLatitudeDecimal->text(), QStringLiteral("52.50000000"));
    // The position is set only with both coordinates: then the direction and
    // the look-ups become available.
    EXPECT_FALSE(editor->edDirection->isEnabled());
    Type(editor->edLongitudeDecimal, QStringLiteral("13"));
    EXPECT_TRUE(editor->edDirection->isEnabled());
}

TEST_F(EditLocation, DirectionAndDestinationFollowEachOther)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    auto editor = Editor(images, Settings(images));
    {
        // The upper end is excluded: 360 is refused, although the message names it as the limit.
        // setText does not end an edit, so the signal that starts the check is emitted by hand.
        editor->edDirection->setText(QStringLiteral("360"));
        TMessageDialogScript script({mrOk});
        emit editor->edDirection->editingFinished();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Wert zwischen 0 und 360")});
    }
    // A destination due south of the position turns the direction to 180.
    Type(editor->edDestLatitudeDecimal, QStringLiteral("48"));
    // Both points now lie on the meridian 11.5, and 48 is south of 48.508, hence exactly 180
    // degrees.
    Type(editor->edDestLongitudeDecimal, QStringLiteral("11.5"));
    emit editor->edDestLongitudeDecimal->editingFinished();
    EXPECT_EQ(editor->edDirection->text(), QStringLiteral("180.00"));
    EXPECT_EQ(editor->coDirectionRef->currentText(), QStringLiteral("Geographic"));
    // Direction 90 moves the destination east at its old distance.
    editor->coDirectionRef->setCurrentIndex(-1);
    // The reference was cleared just before, so the check below proves that entering a direction
    // selects it again.
    editor->edDirection->setText(QStringLiteral("90"));
    emit editor->edDirection->editingFinished();
    EXPECT_EQ(editor->coDirectionRef->currentText(), QStringLiteral("Geographic"));
    // The old distance is about 0.508 degrees of latitude. Going that far due east along a great
    // circle lowers the latitude by less than 0.003 degrees, well within the tolerance, while the
    // longitude grows by about 0.77 degrees.
    EXPECT_NEAR(editor->edDestLatitudeDecimal->text().toDouble(), 48.508, 0.01);
    EXPECT_GT(editor->edDestLongitudeDecimal->text().toDouble(), 11.5);
}

TEST_F(EditLocation, AltitudeInFeetIsStoredInMetres)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    images.Records[0]->SetItemValue(fiAltitude, TVariant(100.0));
    TEditLocationSettings settings = Settings(images);
    settings.Imperial = true;
    auto editor = Editor(images, settings);
    // 100 m / 0.3048 = 328.08 ft. The way back is checked below: 1000 ft * 0.3048 = 304.8 m.
    EXPECT_EQ(editor->edAltitude->text(), QStringLiteral("328.08"));
    editor->edAltitude->setText(QStringLiteral("1000"));
    ASSERT_TRUE(editor->ApplyControls(true));
    EXPECT_NEAR(images.Records[0]->GetItemValue(fiAltitude).AsDouble(), 304.8, 1e-9);
}

TEST_F(EditLocation, AltitudeForAllCountsTheImagesNotFoundAndEscStops)
{
    geonamestest::FakeGeoNamesServer server;
    // The same answer for each request, so both images with a position get 711 and only the one
    // without a position counts as not found: 1 of 3.
    server.On("srtm3", "711");
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    images.Add(QStringLiteral("b"), Unpositioned);
    images.Add(QStringLiteral("c"), Packet("<exif:GPSLatitude>40,0.0N</exif:GPSLatitude>"
                                           "<exif:GPSLongitude>10,0.0E</exif:GPSLongitude>"));
    TEditLocationSettings settings = Settings(images);
    settings.ElevationService = 0;
    auto editor = Editor(images, settings);
    bool busySeen = false;
    // The step callback is the only chance to look at the editor in the middle of a run. OK has to
    // be disabled there and enabled again once the run is over.
    editor->OnLookupStep = [&](int) { busySeen = busySeen || !editor->btnOk->isEnabled(); };
    {
        TMessageDialogScript script({mrOk});
        editor->RunAltitudeLookup(true);
        EXPECT_EQ(script.Texts(),
                  QStringList{QStringLiteral("No altitude found for the specified coordinates of 1/3 images.")});
    }
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(editor->btnOk->isEnabled());
    EXPECT_EQ(images.Records[0]->GetItemValue(fiAltitude).AsDouble(), 711);
    EXPECT_EQ(images.Records[2]->GetItemValue(fiAltitude).AsDouble(), 711);
    // The current image is shown again after the run, so the box has the new altitude without any
    // navigation.
    EXPECT_EQ(editor->edAltitude->text(), QStringLiteral("711.0"));

    // Esc after the first image: the others are not asked.
    images.Records[2]->SetItemValue(fiAltitude, TVariant(-10000.0));
    // The first run left its answers in the shared look-up cache. Without clearing it the first
    // image could be served from there, and the count of one request below would not hold.
    GCoordinateInfoItems->Clear();
    const size_t before = server.RequestCount();
    // Cancelling inside the first step lets the request for the first image finish and stops the
    // run before the next one.
    editor->OnLookupStep = [&](int) { editor->CancelLookup(); };
    // No answers are supplied because a cancelled run must not show any message, not even the
    // count of images without an altitude.
    TMessageDialogScript script;
    editor->RunAltitudeLookup(true);
    EXPECT_EQ(server.RequestCount() - before, 1u);
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_FALSE(images.Records[2]->HasAltitude());
}

TEST_F(EditLocation, AltitudeErrorNamesTheService)
{
    geonamestest::FakeGeoNamesServer server;
    // The server answers, but with the HTTP status 500, so this is a failed request and not a
    // missing altitude.
    server.On("srtm3", "", 500);
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    TEditLocationSettings settings = Settings(images);
    settings.ElevationService = 0;
    auto editor = Editor(images, settings);
    TMessageDialogScript script({mrOk});
    editor->RunAltitudeLookup(false);
    ASSERT_EQ(script.Texts().size(), 1);
    // The message begins with the server's base address without its last character, then an empty
    // line, then the error text.
    EXPECT_TRUE(script.Texts()[0].startsWith(QString::fromUtf8(server.Base().chopped(1)) + "\r\n\r\nAn error"));
}

TEST_F(EditLocation, LocationLookupWithoutPlaceSaysSo)
{
    geonamestest::FakeGeoNamesServer server;
    server.On("findNearbyPlaceName", "<geonames></geonames>");
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    auto editor = Editor(images, Settings(images));
    // Differs from the stored city Bern, so the checks below can tell the applied text from the
    // old value.
    editor->edCity->setCurrentText(QStringLiteral("Thun"));
    TMessageDialogScript script({mrOk});
    editor->RunLocationLookup(false);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("No data found for specified coordinates.")});
    // Only a lower bound, so the test does not depend on how many requests one look-up needs.
    EXPECT_GE(server.RequestCount(), 1u);
    // The box's text was applied before the run and is shown again after it.
    EXPECT_EQ(images.Records[0]->GetItemValue(fiCity).AsText(), QStringLiteral("Thun"));
    EXPECT_EQ(editor->edCity->currentText(), QStringLiteral("Thun"));
}

TEST_F(EditLocation, DeletedKeywordStaysMarkedAndReturnsOnEnter)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    auto editor = Editor(images, Settings(images));
    QListWidget *list = editor->lbKeywords;
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setSelected(true); // "a"
    // Makes the row current with the Select flag, which leaves the selection made above in place.
    // The key press then finds an item that is both current and selected.
    list->setCurrentRow(0, QItemSelectionModel::Select);
    QTest::keyClick(list, Qt::Key_Delete);
    // The count stays the same because Del only flags the item. The flagged entry is left out when
    // the values are applied, so the record keeps just "b".
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->data(ListItemRemovedRole).toBool());
    EXPECT_TRUE(list->item(0)->font().bold());
    EXPECT_EQ(editor->pc->tabText(TfrmEditLocation::pgCategoriesKeywords), QStringLiteral("*Categories/Keywords"));
    ASSERT_TRUE(editor->ApplyControls(true));
    EXPECT_EQ(images.Records[0]->GetItemValue(fiKeywords).AsText(), QStringLiteral("b"));

    // Typing it again restores it; a new one is added in its sorted place.
    editor->edKeywords->setCurrentText(QStringLiteral("A"));
    QTest::keyClick(editor->edKeywords->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(list->item(0)->data(ListItemRemovedRole).toBool());
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("A"));
    editor->edKeywords->setCurrentText(QStringLiteral("c"));
    QTest::keyClick(editor->edKeywords->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(GetFieldControlText(editor.get(), fiKeywords), QStringLiteral("A; b; c"));
    EXPECT_EQ(editor->edKeywords->itemText(0), QStringLiteral("c")); // history
}

TEST_F(EditLocation, ClipboardTextIsSplitIntoKeywords)
{
    Images images;
    images.Add(QStringLiteral("a"), Unpositioned);
    auto editor = Editor(images, Settings(images));
    // Semicolon and comma both separate keywords. Omega does not exist in code page 1252, so the
    // text must not be converted to it on the way. In the expected order x stands before Zürich,
    // which a plain comparison of character codes would turn round.
    QApplication::clipboard()->setText(QStringLiteral("Zürich;Ωmega,x"));
    const QList<QAction *> actions = editor->lbKeywords->actions();
    // The action is found by its shortcut and triggered directly, so the list needs no keyboard
    // focus.
    const auto paste = std::find_if(actions.begin(), actions.end(),
                                    [](QAction *a) { return a->shortcut() == QKeySequence(QKeySequence::Paste); });
    ASSERT_NE(paste, actions.end());
    (*paste)->trigger();
    EXPECT_EQ(GetFieldControlText(editor.get(), fiKeywords), QStringLiteral("x; Zürich; Ωmega"));
}

TEST_F(EditLocation, CaptionEditedBackLosesFieldTabAndFileMarks)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    images.Add(QStringLiteral("b"), Positioned);
    auto editor = Editor(images, Settings(images));
    auto *caption = editor->findChild<QPlainTextEdit *>(QStringLiteral("edCaption"));
    ASSERT_NE(caption, nullptr);
    const int tab = TfrmEditLocation::pgSourceDescription;
    caption->setPlainText(QStringLiteral("New caption"));
    // The window is never shown, so no real focus change takes place. The event is sent by hand
    // because the marks are brought up to date when the field is left.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(caption, &out);
    EXPECT_TRUE(caption->font().bold());
    EXPECT_EQ(editor->pc->tabText(tab), QStringLiteral("*Source/Description"));
    EXPECT_TRUE(editor->lbFiles->item(0)->font().bold());
    // The marks depend on a comparison with the record's value, not on the fact that something was
    // typed. Going back to the stored text therefore clears all three.
    caption->setPlainText(QStringLiteral("Old caption"));
    QApplication::sendEvent(caption, &out);
    EXPECT_FALSE(caption->font().bold());
    EXPECT_EQ(editor->pc->tabText(tab), QStringLiteral("Source/Description"));
    EXPECT_FALSE(editor->lbFiles->item(0)->font().bold());
}

TEST_F(EditLocation, CustomViewOrderIsStoredAndGroupsGoHome)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    {
        // The inner block destroys the editor before the settings file is read, so that whatever
        // it stores up to its end is in the file.
        auto editor = Editor(images, Settings(images));
        EXPECT_EQ(editor->PositionInfos().GetCount(), 28);
        editor->SetActiveTab(1); // location
    }
    platform::IniFile ini(images.Config());
    QStringList keys;
    ini.ReadSection(QStringLiteral("DataEditCustom"), keys);
    ASSERT_EQ(keys.size(), 28);
    EXPECT_EQ(keys.front(), QStringLiteral("01"));
    EXPECT_EQ(keys.back(), QStringLiteral("28"));

    ini.EraseSection(QStringLiteral("DataEditCustom"));
    // Written as 02 before 01, so the number in the key and not the place in the file has to
    // decide the order. 51 is the contact city and 38 the keywords, as the positions checked below
    // show.
    ini.WriteInteger(QStringLiteral("DataEditCustom"), QStringLiteral("02"), 38);
    ini.WriteInteger(QStringLiteral("DataEditCustom"), QStringLiteral("01"), 51);
    ini.WriteInteger(QStringLiteral("DataEdit"), QStringLiteral("ActivePage"), 9);
    // Writes the changes to disk; the next editor opens the file by its path and would not see
    // them otherwise.
    ini.UpdateFile();
    auto editor = Editor(images, Settings(images));
    EXPECT_EQ(editor->pc->currentIndex(), 0); // page 9 does not exist
    QWidget *keywords = editor->lbKeywords->parentWidget();
    QWidget *city = editor->findChild<QWidget *>(QStringLiteral("pnlContactCity"));
    QWidget *home = city->parentWidget();
    // Noted before any group moves. Giving a widget a new parent also changes its place in Qt's
    // focus chain, so the tab order has to be restored along with the parents.
    const QStringList tabStops = TabStops(editor.get());
    editor->pc->setCurrentIndex(TfrmEditLocation::pgCustomView);
    QWidget *content = editor->ScrollBox1->widget();
    ASSERT_EQ(city->parentWidget(), content);
    ASSERT_EQ(keywords->parentWidget(), content);
    EXPECT_LT(content->layout()->indexOf(city), content->layout()->indexOf(keywords));
    EXPECT_EQ(keywords->height(), 100);
    // Outside its own page the label needs the longer text to be understood; back home it must
    // read just "City:" again.
    EXPECT_EQ(city->findChild<QLabel *>()->text(), QStringLiteral("Contact City:"));
    editor->pc->setCurrentIndex(TfrmEditLocation::pgContact);
    EXPECT_EQ(city->parentWidget(), home);
    EXPECT_EQ(city->findChild<QLabel *>()->text(), QStringLiteral("City:"));
    EXPECT_EQ(TabStops(editor.get()), tabStops);
}

// In the custom-view chooser Enter adds the chosen available fields and Del
// removes the chosen displayed ones; neither closes the dialog.
TEST_F(EditLocation, CustomViewChooserAddsOnEnterAndRemovesOnDel)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    auto editor = Editor(images, Settings(images));
    // The chooser works on the editor's own list of positions, so the editor must outlive it. It
    // does, being declared first.
    TfrmEditDataCustomView chooser(editor.get(), editor->PositionInfos());
    chooser.show();
    QListWidget *available = chooser.lbAvailableFields;
    QListWidget *shown = chooser.lbDisplayFields;
    const int before = shown->count();
    // At least one field has to remain after the removal below.
    ASSERT_GT(before, 1);
    const QString first = shown->item(0)->text();

    shown->setFocus();
    shown->clearSelection();
    shown->item(0)->setSelected(true);
    QTest::keyClick(shown, Qt::Key_Delete);
    ASSERT_EQ(shown->count(), before - 1);
    EXPECT_TRUE(shown->findItems(first, Qt::MatchExactly).isEmpty());

    // A removed field has to turn up among the available ones exactly once, neither lost nor
    // doubled.
    const QList<QListWidgetItem *> back = available->findItems(first, Qt::MatchExactly);
    ASSERT_EQ(back.size(), 1);
    available->setFocus();
    available->setCurrentItem(back.front());
    back.front()->setSelected(true);
    // In a dialog, an Enter that no widget handles presses the default button. The list has to
    // consume the key, which the last two checks confirm.
    QTest::keyClick(available, Qt::Key_Return);
    EXPECT_EQ(shown->count(), before);
    EXPECT_FALSE(shown->findItems(first, Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.result(), 0);
}

TEST_F(EditLocation, FieldMenuInsertsKeywordsIntoTheHeadline)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    auto editor = Editor(images, Settings(images));
    auto *button = editor->findChild<QToolButton *>(QStringLiteral("btnedHeadline"));
    ASSERT_NE(button, nullptr);
    // The submenu is looked up only after this click, since an action found earlier could belong
    // to the menu before it was rebuilt.
    button->click(); // the menu is rebuilt as it opens
    auto *insertFrom = editor->mnuItemCommands->findChild<QMenu *>(QStringLiteral("subInsertFrom"));
    ASSERT_NE(insertFrom, nullptr);
    QAction *keywords = nullptr;
    for (QAction *action : insertFrom->actions())
        if (action->text() == QStringLiteral("Keywords"))
            keywords = action;
    ASSERT_NE(keywords, nullptr);
    EXPECT_TRUE(keywords->isEnabled());
    // The action is triggered in code and not by a click in the menu, so the open menu would not
    // close by itself.
    editor->mnuItemCommands->close();
    keywords->trigger();
    EXPECT_EQ(editor->findChild<QComboBox *>(QStringLiteral("edHeadline"))->currentText(), QStringLiteral("a; b"));
}

TEST_F(EditLocation, UnreadableTemplateIsReportedAndChangesNothing)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    // Lies below the data folder given in the settings, where the chooser finds its templates.
    const QString path = images.Dir.filePath(QStringLiteral("templates/gone.xmp"));
    testsupport::writeFile(path, Unpositioned);
    auto editor = Editor(images, Settings(images));
    // Set up before the click, because the chooser is modal and the click returns only after it
    // was closed. Returning false tells that the widget was not the one expected.
    testsupport::answerNextModal([&path](QWidget *widget) {
        auto *chooser = qobject_cast<TfrmLoadTemplate *>(widget);
        if (!chooser)
            return false;
        chooser->lbTemplates->setCurrentRow(0);
        // The file goes away after it was listed: opening it fails.
        QFile::remove(path);
        // One of the two buttons is used in any case. If the chooser stayed open, the click that
        // opened it would never return.
        if (chooser->btnOk->isEnabled())
            chooser->btnOk->click();
        else
            chooser->reject();
        return true;
    });
    TMessageDialogScript script({mrOk});
    editor->btnLoadFromTemplate->click();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("An error occured while opening the template file")));
    EXPECT_FALSE(images.Records[0]->IsModified());
}

TEST_F(EditLocation, DateShiftAndTargetFollowEachOther)
{
    Images images;
    images.Add(QStringLiteral("a"), Packet("<exif:DateTimeOriginal>2024-06-01T10:00:00</exif:DateTimeOriginal>"));
    // One day and two hours back, as a fraction of days. From 10:00 on June 1 this leads to 08:00
    // on May 31, which the target boxes have to show; the sign goes into the operator box, so days
    // and time stay positive.
    images.Records[0]->SetTakenDateShift(-(1 + 2.0 / 24));
    auto editor = Editor(images, Settings(images));
    EXPECT_EQ(editor->coTakenDateOffsetOperator->currentText(), QStringLiteral("-"));
    EXPECT_EQ(editor->udTakenDateOffsetDays->value(), 1);
    EXPECT_EQ(editor->edTakenDateOffsetTime->time(), QTime(2, 0, 0));
    EXPECT_TRUE(editor->rbtnTakenDateSetDateOffset->isChecked());
    EXPECT_EQ(editor->edTakenDateOffsetTargetDate->date(), QDate(2024, 5, 31));
    EXPECT_EQ(editor->edTakenDateOffsetTargetTime->time().toString("HH:mm:ss"), QStringLiteral("08:00:00"));

    // After the date alone the target is 08:00 on June 1, two hours before the taken date. Only
    // with the new time is it one hour later, which turns the operator to plus and the days to 0.
    editor->edTakenDateOffsetTargetDate->setDate(QDate(2024, 6, 1));
    editor->edTakenDateOffsetTargetTime->setTime(QTime(11, 0, 0));
    EXPECT_EQ(editor->coTakenDateOffsetOperator->currentText(), QStringLiteral("+"));
    EXPECT_EQ(editor->udTakenDateOffsetDays->value(), 0);
    EXPECT_EQ(editor->edTakenDateOffsetTime->time(), QTime(1, 0, 0));
    ASSERT_TRUE(editor->ApplyControls(true));
    EXPECT_NEAR(images.Records[0]->GetTakenDateShift(), 1.0 / 24, 1e-9);
}

TEST(EditDataSelectFields, WithoutSettingsNothingIsTickedOrStored)
{
    QTemporaryDir dir;
    TimageData record;
    record.SetItemValue(fiCity, TVariant(QStringLiteral("Bern")));
    TfrmEditDataSelectFields dialog(nullptr, record, QString(), QStringLiteral("Data\\Edit\\Copy"));
    for (const auto &[fieldId, box] : dialog.FieldBoxes)
        EXPECT_FALSE(box->isChecked()) << fieldId;
    // OK depends on the ticks: it is disabled while nothing is chosen and enabled by the first
    // one. click() is used rather than setChecked so that the box reacts as it does to a user.
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.FieldBoxes.at(fiCity)->click();
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    EXPECT_EQ(dialog.GetSelectedFields(), std::vector<int>{fiCity});
}

TEST(EditDataSelectFields, StoredChoiceKeepsAFieldThatIsEmptyNow)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config.ini"));
    TimageData record;
    record.SetItemValue(fiCity, TVariant(QStringLiteral("Bern")));
    {
        TfrmEditDataSelectFields dialog(nullptr, record, config, QStringLiteral("Data\\Edit\\Save"));
        dialog.FieldBoxes.at(fiCity)->click();
        dialog.FieldBoxes.at(fiState)->click();
        // accept() stores the choice under the given section name. The second dialog uses the same
        // file and section, so it starts from it.
        dialog.accept();
    }
    record.SetItemValue(fiState, TVariant(QString()));
    {
        TfrmEditDataSelectFields dialog(nullptr, record, config, QStringLiteral("Data\\Edit\\Save"));
        dialog.SetMode(1);
        // The box is disabled and cannot be ticked by the user now, yet the earlier choice of this
        // field must survive the next accept().
        EXPECT_FALSE(dialog.FieldBoxes.at(fiState)->isEnabled());
        EXPECT_TRUE(dialog.FieldBoxes.at(fiCity)->isChecked());
        EXPECT_TRUE(dialog.cbtnTimeZoneOnly[0]->isChecked());
        EXPECT_FALSE(dialog.cbtnTimeZoneOnly[0]->isEnabled());
        dialog.accept();
    }
    platform::IniFile ini(config);
    TSelectFieldsChoice choice = ReadSelectFieldsChoice(ini, QStringLiteral("Data\\Edit\\Save"));
    // The order of the stored ids is not part of the check. Both sides are compared in rising
    // order, so the expected list has to name the smaller id, fiState, first.
    std::sort(choice.FieldIds.begin(), choice.FieldIds.end());
    EXPECT_EQ(choice.FieldIds, (QList<int>{fiState, fiCity}));
}

TEST_F(EditLocation, ZoneBoxesFollowTheDatesAndCarryTheZoneOnApply)
{
    // Declared first and so destroyed last: the zones stay in the shared database for as long as
    // the editor exists.
    const TestZones zones;
    Images images;
    images.Add(QStringLiteral("a"), Packet("<exif:DateTimeOriginal>2024-07-01T12:00:00</exif:DateTimeOriginal>"));
    TimageData &image = *images.Records[0];
    // Base offset of 1 hour plus 1 hour of summer time on July 1. This offset is what lets the box
    // select Berlin, as the record has no zone name set here.
    image.SetTakenDateOffset(2.0 / 24); // summer time in Berlin
    image.SetCreatedDateFromTakenDate(true);
    TEditLocationSettings settings = Settings(images);
    settings.TimeZoneConsiderDst = true;
    auto editor = Editor(images, settings);
    QComboBox *taken = editor->coTakenDateTimeZone;
    ASSERT_EQ(taken->count(), 2);
    EXPECT_TRUE(taken->currentText().contains(QStringLiteral("Berlin"))) << taken->currentText().toStdString();

    // Another zone: the created date, which follows the taken date, takes it too.
    const int kolkata = taken->findText(QStringLiteral("Kolkata"), Qt::MatchContains);
    ASSERT_GE(kolkata, 0);
    taken->setCurrentIndex(kolkata);
    // Setting the index in code does not emit activated, which Qt keeps for a choice made by the
    // user. Without this line the editor would not take it as an edit.
    emit taken->activated(kolkata);
    EXPECT_TRUE(taken->font().bold());
    // The created date's offset is already changed in the record here, before ApplyControls. The
    // taken date's offset is checked only after it.
    EXPECT_NEAR(image.GetCreatedDateOffset(), 5.5 / 24, 1e-9);
    ASSERT_TRUE(editor->ApplyControls(true));
    EXPECT_NEAR(image.GetTakenDateOffset(), 5.5 / 24, 1e-9);
    EXPECT_EQ(image.TimeZoneId, QStringLiteral("Asia/Kolkata"));

    // Back to Berlin, then the date moved into winter: the box is filled for
    // the new date, keeps Berlin and gives its winter offset.
    const int berlin = taken->findText(QStringLiteral("Berlin"), Qt::MatchContains);
    taken->setCurrentIndex(berlin);
    emit taken->activated(berlin);
    // Selected before the date is changed, so that the date box is what decides the taken date and
    // not the shift.
    editor->rbtnTakenDateSetFixedDate->setChecked(true);
    editor->edTakenDateDate->setDate(QDate(2024, 1, 15));
    EXPECT_TRUE(taken->currentText().contains(QStringLiteral("Berlin")));
    ASSERT_TRUE(editor->ApplyControls(true));
    // The zone was not touched after the date moved, yet its offset went from 2 hours to 1,
    // because the EU rule does not apply on January 15.
    EXPECT_NEAR(image.GetTakenDateOffset(), 1.0 / 24, 1e-9);
    EXPECT_EQ(image.TimeZoneId, QStringLiteral("Europe/Berlin"));
}

TEST_F(EditLocation, LoadFromImageAddsItsKeywordsAndRemembersTheFolder)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned); // keywords "a", "b"; city Bern
    auto editor = Editor(images, Settings(images));
    // Replaces the reading of image files for the whole process, so the chosen path need not
    // exist. The two values are what the source image seems to hold.
    SetImageDataReadFunction([](TimageData &record) {
        record.AddSourceValue(fiKeywords, srcExif, TVariant(QStringLiteral("c")));
        record.AddSourceValue(fiCity, srcExif, TVariant(QStringLiteral("Basel")));
        return true;
    });
    // Puts the reader back in a destructor, so it also happens when the test ends early; otherwise
    // later tests would read the values of this one.
    struct ResetRead {
        ~ResetRead() { SetImageDataReadFunction(nullptr); }
    } resetRead;
    QString started;
    // Takes the place of the file dialog. It is given the start folder, which the test keeps for
    // the check after the second click.
    editor->OnChooseImageFile = [&](const QString &start) {
        started = start;
        return QStringLiteral("/elsewhere/source.jpg");
    };
    editor->btnLoadFromImage->click();
    // Keywords are added to those already there, whereas a single-valued field such as the city is
    // replaced.
    EXPECT_EQ(GetFieldControlText(editor.get(), fiKeywords), QStringLiteral("a; b; c"));
    EXPECT_EQ(editor->edCity->currentText(), QStringLiteral("Basel"));
    EXPECT_EQ(editor->TemplateFromImagePath(), QStringLiteral("/elsewhere"));

    // Cancelling the file choice changes nothing.
    editor->OnChooseImageFile = [&](const QString &start) {
        started = start;
        // An empty path means that the choice was cancelled. The remembered folder was still
        // passed in as the start.
        return QString();
    };
    editor->btnLoadFromImage->click();
    EXPECT_EQ(started, QStringLiteral("/elsewhere"));
    EXPECT_EQ(GetFieldControlText(editor.get(), fiKeywords), QStringLiteral("a; b; c"));
}

// Opening the editor and pressing OK changes nothing: every value keeps all
// its digits, and nothing is marked.
TEST_F(EditLocation, OkWithoutAnEditKeepsEveryValueToTheLastDigit)
{
    const TestZones zones;
    for (const TUntouchedCase &c : UntouchedCases()) {
        SCOPED_TRACE(c.Name);
        Images images;
        images.Add(QStringLiteral("a"), Packet(c.Properties));
        TimageData &record = *images.Records[0];
        if (c.AlsoRead)
            c.AlsoRead(record);
        // Taken after AlsoRead and before the editor exists, so it contains the whole starting
        // state and nothing the editor did.
        const std::string before = Everything(record);
        const bool changedBefore = record.IsModified(); // a pending shift is a change of its own
        auto editor = Editor(images, UntouchedSettings(images, c.Imperial));
        // The marks are checked only for records that start out unchanged.
        for (int tab = 0; tab < editor->pc->count() && !changedBefore; ++tab)
            EXPECT_FALSE(editor->pc->tabText(tab).startsWith(u'*')) << editor->pc->tabText(tab).toStdString();
        editor->accept();
        // Shows that OK really closed the dialog. Had a check refused the values, the comparison
        // below could succeed without anything having been applied.
        EXPECT_EQ(editor->result(), 1);
        EXPECT_EQ(Everything(record), before);
    }
}

// Images only looked at on the way to another one stay as they were too.
TEST_F(EditLocation, ImagesOnlyViewedStayAsTheyWere)
{
    const TestZones zones;
    Images images;
    const std::vector<TUntouchedCase> cases = UntouchedCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        images.Add(QString::number(i), Packet(cases[i].Properties));
        if (cases[i].AlsoRead)
            cases[i].AlsoRead(*images.Records.back());
    }
    // The values are noted only after all records are complete, and before the editor loads the
    // first one.
    std::vector<std::string> before;
    for (const auto &record : images.Records)
        before.push_back(Everything(*record));
    auto editor = Editor(images, UntouchedSettings(images, false));
    // Each step leaves an image and so applies its controls. One step fewer than there are images
    // leads to the last one, which accept() then applies.
    for (size_t i = 1; i < cases.size(); ++i)
        editor->acNextExecute();
    // If the navigation had stopped early, the remaining images would be unchanged for the simple
    // reason that they were never opened.
    ASSERT_EQ(editor->CurrentIndex(), int(cases.size()) - 1);
    editor->accept();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Everything(*images.Records[i]), before[i]) << cases[i].Name;
}

// Enter in the keyword entry adds the keyword and keeps the editor open, also
// after "Set Current Values For All Selected Images" was opened and cancelled.
TEST_F(EditLocation, EnterInTheKeywordEntryNeverClosesTheEditor)
{
    Images images;
    images.Add(QStringLiteral("a"), Positioned);
    images.Add(QStringLiteral("b"), Unpositioned);
    auto editor = Editor(images, Settings(images));
    // The window has to be shown and active here, because focus and default buttons are part of
    // what is tested.
    editor->show();
    editor->activateWindow();
    editor->pc->setCurrentIndex(TfrmEditLocation::pgCategoriesKeywords);
    // The first round presses Enter in a fresh editor, the second after the field selection was
    // opened and cancelled.
    for (const QString keyword : {QStringLiteral("c"), QStringLiteral("d")}) {
        SCOPED_TRACE(keyword.toStdString());
        if (keyword == QStringLiteral("d")) {
            int asked = 0;
            testsupport::answerNextModal([&asked](QWidget *widget) {
                auto *fields = qobject_cast<TfrmEditDataSelectFields *>(widget);
                if (!fields)
                    return false;
                ++asked;
                fields->reject();
                return true;
            });
            // In a QDialog a push button with autoDefault becomes the default button when it gets
            // the focus. The focus is therefore given explicitly before the click, as a real mouse
            // click could do.
            editor->btnSetForAll->setFocus();
            editor->btnSetForAll->click();
            // Makes sure the dialog did appear and was rejected; without it the second round would
            // only repeat the first.
            ASSERT_EQ(asked, 1);
        }
        editor->edKeywords->setFocus();
        editor->edKeywords->setCurrentText(keyword);
        // The key goes to the line edit inside the combo box. If it were not consumed there, it
        // would travel up to the dialog and press its default button.
        QTest::keyClick(editor->edKeywords->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->result(), 0);
        EXPECT_TRUE(GetFieldControlText(editor.get(), fiKeywords).contains(keyword));
    }
}
