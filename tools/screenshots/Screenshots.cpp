// SPDX-License-Identifier: GPL-3.0-or-later
// Opens every form offscreen with sample content and saves each as a PNG, so
// layouts can be reviewed as pictures. Usage: lodestamp_screenshots [folder]

#include "FakeHttpServer.h"
#include "TestSettings.h"
#include "dialogs/SyncGpsDialogs.h"
#include "foundation/Translation.h"
#include "dialogs/ufrmBackupSettings.h"
#include "dialogs/ufrmSettings.h"
#include "ui_ufrmSettings.h"
#include "imagedata/CameraCropFactors.h"
#include "imagedata/ImageDataFields.h"
#include "settings/ui/ToolBarItems.h"
#include "dialogs/ufrmExifToolUpdate.h"
#include "dialogs/ufrmUpdateInfo.h"
#include "dialogs/ufrmUpdatedLanguages.h"
#include "imagedata/ExifTool.h"
#include "dialogs/TrackRename.h"
#include "dialogs/ufrmSaveReport.h"
#include "dialogs/ufrmSyncGPS.h"
#include "dialogs/ufrmSyncGPSTakenDateOffset.h"
#include "geodata/GpsTracks.h"
#include "imagedata/ImageData.h"
#include "platform/DateTime.h"
#include "dialogs/ufrmDataTemplates.h"
#include "dialogs/ufrmEditDataCustomView.h"
#include "dialogs/ufrmEditDataItemHistory.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmEditLocation.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmExportGoogleEarth.h"
#include "dialogs/ufrmSelectExportDir.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "settings/Settings.h"
#include "TestSettings.h"
#include "dialogs/ufrmIptCodepageSaveWarning.h"
#include "dialogs/ufrmIptcCodepageInfo.h"
#include "dialogs/ufrmRenameResult.h"
#include "imagedata/ImageData.h"
#include <QLineEdit>
#include "dialogs/ufrmMapErrors.h"
#include "dialogs/ufrmMovePositionOrAddDirection.h"
#include "dialogs/ufrmOverwriteHeightValue.h"
#include "dialogs/ufrmTimeZoneSelection.h"
#include "dialogs/OverwriteIPTCLocationInfo.h"
#include "dialogs/SelectStateAndCity.h"
#include "dialogs/ufrmLocationFavorites.h"
#include "geodata/LocationFavorites.h"
#include "geodata/OlsonTZData.h"
#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"
#include "imagedata/ImageDataLogItems.h"
#include "settings/ui/ufrmLodestampCustomForm.h"
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
#include "mainwindow/CoachingHints.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmAbout.h"
#include "mainwindow/ufrmCrashReport.h"
#include <QPushButton>
#include <QTemporaryDir>
#include "mainwindow/ufrmLayouts.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "mainwindow/FilePane.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefresh.h"
#include <QItemSelectionModel>
#include "dialogs/ufrmImageInfoSelectFields.h"
#include "dialogs/ufrmSyncFiles.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/MetadataPane.h"
#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"
#include "TestSettings.h"
#include <QDockWidget>
#include <QListWidget>
#include <QTreeView>
#include <QTreeWidgetItemIterator>
#endif

#include "imagedata/ImageInfoFields.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/LocationFavoritesSource.h"
#include "settings/ImageInfoFieldSets.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/ufrmSearch.h"
#include "views/ufrmSearchEditText.h"
#include "views/ufrmSearchNearby.h"
#include "views/ufrmSelectFolderPopup.h"
#include "views/ufrmSetColumnsAndCaptions.h"
#ifdef LODESTAMP_SCREENSHOTS_COMMUNITY
#include "CommunityShots.h"
#endif

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QTreeView>
#include <QImage>
#include <QPolygon>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QFile>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QMenu>
#include <QStyleFactory>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Holds a table of named form factories; main() runs them in table order, shows each widget, grabs
// it and saves it as a PNG under its name. A factory is given the main window as a possible parent
// and returns a widget that main() destroys before the next shot. What a form refers to lives
// mostly in function-local statics, so it outlasts the form and is shared between shots. Factories
// whose forms load pictures or list folders in the background wait, with a time limit, before they
// return. Some change state of the whole program, such as the skin, language or edition, so they
// restore it or stand last.
struct TShot
{
    // Becomes the file name without its extension, so two entries with one name would write the
    // same picture.
    const char *Name;
    // The argument is the parent for dialogs; factories that build a whole main window ignore it
    // and return a window without a parent.
    std::function<std::unique_ptr<QWidget>(QWidget *main)> Create;
};

std::unique_ptr<QWidget> customForm(QWidget *main)
{
    auto form = std::make_unique<TfrmLodestampCustomForm>(main);
    form->setWindowTitle(QStringLiteral("Dialog base form"));
    // The rows go into the content panel and not onto the form itself, so the buttons of the base
    // form keep their place.
    auto *layout = new QVBoxLayout(form->ContentPanel());
    layout->addWidget(new QLabel(QStringLiteral("Derived dialogs fill this panel; OK, Cancel and Help come from the base.")));
    layout->addWidget(new QLineEdit(QStringLiteral("Sample text")));
    auto *check = new QCheckBox(
        QStringLiteral("A check box whose long caption wraps over several lines instead of being cut off at the "
                       "edge of the dialog"));
    // The caption needs far more than 260 pixels on one line, so this width makes the wrapping
    // visible.
    check->setFixedWidth(260);
    MakeCheckBoxWordWrap(check);
    layout->addWidget(check);
    layout->addStretch();
    return form;
}

// A fixed place. Its coordinates are the ones the search forms get as the map position, and its
// radius is the 250 m that searchNearby() writes into its condition.
class TSampleFavorite : public TCustomLocationFavorite {
public:
    QString GetName() const override { return QStringLiteral("Home"); }
    double GetLatitude() const override { return 48.1; }
    double GetLongitude() const override { return 11.5; }
    double GetRadius() const override { return 250; }
};

// A list of exactly one favourite: index 0 is the only valid one, and any other index gives null.
class TSampleFavorites : public TCustomLocationFavorites {
public:
    // compare() returns 0 for equal names, so a nonzero result means not found: "home" gives index
    // 0, "Rome" gives -1.
    int IndexOfName(const QString &name) const override { return name.compare(Home.GetName(), Qt::CaseInsensitive) ? -1 : 0; }
    const TCustomLocationFavorite *GetItem(int index) const override { return index == 0 ? &Home : nullptr; }
    TSampleFavorite Home;
};

// Shared by the search forms, which are given its address; as a global it outlives them.
TSampleFavorites SampleFavorites;

std::unique_ptr<QWidget> searchForm(QWidget *main)
{
    // The form gets a pointer to this object, so it must still exist after the function has
    // returned.
    static TImageSearch search;
    // One condition of several kinds: text, number, a nested OR with a date and a position, and an
    // exposure time, where 0.004 is 1/250 second. The form therefore has to show a group inside a
    // group.
    search.GetCurrent().SetAsText("(City = 'Rome') AND (Rating >= 3) AND ((TakenDate > 2024-05-01) OR (Coordinates NEARBY "
                                  "2.00 km MAP_POSITION)) AND (ExposureTime = 0.004)");
    // Stored after the text is set, so that the saved search "Rome" holds this condition and not
    // an empty one.
    search.StoreCurrentAs(QStringLiteral("Rome"));
    TfrmSearch::TOptions options;
    options.MapLatitude = 48.1;
    options.MapLongitude = 11.5;
    options.Favorites = &SampleFavorites;
    auto form = std::make_unique<TfrmSearch>(main, options, &search);
    form->Prepare();
    return form;
}

std::unique_ptr<QWidget> searchEditText(QWidget *main)
{
    auto form = std::make_unique<TfrmSearchEditText>(main, QStringLiteral("(City = 'Rome')\nAND (Rating >= 3)"));
    form->setWindowTitle(QStringLiteral("Edit Search Condition"));
    return form;
}

std::unique_ptr<QWidget> searchNearby(QWidget *main)
{
    // The condition names 'Home', which is the one name SampleFavorites can resolve.
    return std::make_unique<TfrmSearchNearby>(main, QByteArray("Coordinates NEARBY 250.00 m 'Home'"), nullptr,
                                              &SampleFavorites, QString(), 48.1, 11.5);
}

std::unique_ptr<QWidget> columnsAndCaptions(QWidget *main)
{
    // The settings structure below holds only the addresses of these variables, so they have to
    // outlive the form that works on them.
    static TImageInfoFields sets[5];
    static int size = 120;
    static bool caption = true;
    static QString layoutName;
    // Fills all five sets with their defaults before the form reads them through the pointers.
    SetDefaultImageInfoFields(sets[0], sets[1], sets[2], sets[3], sets[4]);
    TColumnsAndCaptionsSettings settings{&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &size, &caption, &layoutName, {}};
    auto form = std::make_unique<TfrmSetColumnsAndCaptions>(main, settings);
    form->SetActivePage(1);
    return form;
}

#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
std::unique_ptr<QWidget> mainForm(QWidget *)
{
    // The window has no parent: it is a main window in its own right, beside the one that main()
    // created.
    auto form = std::make_unique<TfrmLodestampMain>();
    form->resize(1040, 780);
    return form;
}

std::unique_ptr<QWidget> aboutForm(QWidget *main)
{
    return std::make_unique<TfrmAbout>(main);
}

// The report window right after a crash, its report unfolded.
std::unique_ptr<QWidget> crashReportForm(QWidget *main)
{
    // The directory deletes its contents when it is destroyed, so it is static to keep the report
    // available while the form is open.
    static QTemporaryDir folder;
    const QString report = folder.filePath(QStringLiteral("bugreport-shown.txt"));
    QFile file(report);
    if (file.open(QIODevice::WriteOnly))
        file.write("date/time          : 2026-12-18, 01:02:03.456\ncomputer name      : \nuser name          : \n"
                   "registered owner   : \noperating system   : Linux 6.1.0 x86_64\nprogram up time    : 312 seconds\n"
                   "process id         : 4711\nexecutable         : lodestamp\nversion            : 1.0.0\n"
                   "compiled with      : \nexception class    : signal\n"
                   "exception message  : SIGFPE (arithmetic fault)\n\nmain thread:\n"
                   "lodestamp(_Z15CreateTestErrorv+0x9) [0x55d0c1a2b3c9]\n"
                   "lodestamp(_ZN17TfrmLodestampMain12WireCommandsEv+0x1f4) [0x55d0c1b4d214]\n\nlog:\n"
                   "01:02:01.120 [DataRead] /home/user/Pictures/Rome/IMG_0101.JPG\n");
    // Closing writes out what is still buffered, so the form finds the whole report under the path
    // it is given next.
    file.close();
    auto form = std::make_unique<TfrmCrashReport>(report, QString(), TfrmCrashReport::TMode::AfterCrash, main);
    form->btnDetails->setChecked(true);
    return form;
}

std::unique_ptr<QWidget> layoutsAddForm(QWidget *main)
{
    // No layout has been saved here, so the dialog opens over an empty list.
    static TDockingLayouts layouts;
    return std::make_unique<TfrmLayoutsAdd>(main, layouts);
}

std::unique_ptr<QWidget> layoutsEditForm(QWidget *main)
{
    static TDockingLayouts layouts;
    // The initialiser of a static runs once, so the three layouts are saved on the first call
    // only, however often the form is built.
    static const bool filled = [] {
        // A minimal docking manager: SaveLayout() needs one to ask for layout data, and a single
        // fixed byte string is enough to store a named entry without a real window.
        struct Fixed : TDockingManager {
            QByteArray SaveLayoutData() override { return "x"; }
            bool LoadLayoutData(const QByteArray &) override { return true; }
        } docking;
        for (const char *name : {"Editing", "Map large", "Tracks and map"})
            layouts.SaveLayout(docking, QLatin1String(name), true);
        return true;
    }();
    (void)filled;
    return std::make_unique<TfrmLayoutsEdit>(main, layouts);
}

std::unique_ptr<QWidget> hintForm(QWidget *main)
{
    auto dialog = std::make_unique<TfrmVuskTipOfTheDay>(main);
    // The texts are copied into the widgets one by one, so this object may go when the function
    // ends.
    TCoachingHints hints;
    dialog->setWindowTitle(hints.Caption);
    dialog->lblHeader->setText(hints.Header);
    dialog->cbtnShowOnStartup->setText(hints.CheckBoxCaption);
    dialog->cbtnShowOnStartup->setChecked(true);
    dialog->btnClose->setText(hints.CloseCaption);
    dialog->lblText->setText(CoachingHintText(5, QStringLiteral("EOS 5D Mark IV")));
    return dialog;
}

// The main window's menus, each shown as its own pop-up over the window's actions.
std::unique_ptr<QWidget> mainMenu(const char *name)
{
    // Kept to the end of the run: the menus share its actions.
    static auto *const window = new TfrmLodestampMain();
    // Adding an existing action to a menu does not hand over its ownership. This menu can
    // therefore be deleted after its shot while the window keeps the actions for the next menu.
    auto menu = std::make_unique<QMenu>();
    for (QAction *action : window->Menu(QLatin1String(name))->actions())
        menu->addAction(action);
    return menu;
}
#endif

// A run of three images, one saved with a warning; the log outlives the form.
std::unique_ptr<QWidget> saveReport(QWidget *main)
{
    static TImageDataLogItems log;
    // The log is static, so a second call without this would show six images instead of three.
    log.Clear();
    for (int i = 1; i <= 3; ++i)
        log.Add(QStringLiteral("/home/user/Pictures/2026/Trip/IMG_%1.JPG").arg(i), QStringLiteral("/usr/bin/exiftool"),
                0.42, i == 2 ? QStringLiteral("Warning: [minor] Maker notes could not be parsed") : QString(), 0,
                nullptr, "-m -overwrite_original -@ args.txt");
    log.SetDuration(1.3);
    return std::make_unique<TfrmSaveReport>(main, &log);
}


// A landscape photo for the previews: sky, hills and a meadow.
QString SampleLandscape()
{
    // Kept for the rest of the run, as several forms are given the path and load the picture later
    // on their own.
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.jpg"));
    // The picture is drawn on the first call; later calls find the file and only return its path.
    if (QFileInfo::exists(file))
        return file;
    QImage picture(1600, 1067, QImage::Format_RGB32);
    QPainter painter(&picture);
    // The gradient ends at y 700, which is also the lowest point of the skyline drawn below, so
    // the full range of colours can appear above the hills.
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(200, 225, 245));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(60, 110, 60));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(0, 1067), QPoint(0, 700), QPoint(500, 420), QPoint(900, 650),
                                  QPoint(1250, 380), QPoint(1600, 620), QPoint(1600, 1067)}));
    // The painter has to finish with the image before the image is saved.
    painter.end();
    picture.save(file, "JPG", 90);
    return file;
}

// The preview on the sample picture, shown the way the window shows a file:
// loaded on the loader thread, then fitted into the panel.
std::unique_ptr<QWidget> previewPanel(QWidget *main)
{
    const QString file = SampleLandscape();
    auto panel = std::make_unique<QWidget>(main);
    panel->resize(480, 360);
    auto *view = new TImageView(panel.get());
    // The view is told its panel and the panel is shown before the load begins, so that its size
    // is known when the picture is fitted.
    view->SetParentPanel(panel.get());
    panel->show();
    QEventLoop loop;
    view->OnImageShown = [&loop](TImageView *) { loop.quit(); };
    // Ends the wait after ten seconds if the picture is never reported, so a failed load costs
    // time but does not stop the run. The loop is the timer's receiver, so a timer still pending
    // when the loop is gone has no effect.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The callback and the time limit are both in place before this call starts the load.
    view->ShowImage(file, QString(), 1);
    loop.exec();
    return panel;
}

std::unique_ptr<QWidget> folderPopup(QWidget *main)
{
    auto popup = std::make_unique<TfrmSelectFolderPopup>(main);
    popup->resize(320, 420);
    popup->BrowseTo(QDir::homePath());
    // The file-system model lists folders on a thread of its own.
    QEventLoop loop;
    // No signal is awaited here: the loop simply runs for 1.5 seconds, and the picture shows what
    // has been listed by then.
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    return popup;
}

#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
// The main window listing a folder of a few drawn JPEGs, read, with some
// values changed, in the report or thumbnail view and the preview on.
std::unique_ptr<QWidget> filePaneForm(int viewMode)
{
    // A folder of the same name, files and times on every run, so that the
    // README's picture of the window only changes when the window does.
    static const QDir dir = [] {
        // The folder has a fixed name and is left over from earlier runs, so it is emptied first;
        // a stale file would add a row to the list.
        QDir sample(QDir::temp().filePath(QStringLiteral("lodestamp-sample")));
        sample.removeRecursively();
        sample.mkpath(QStringLiteral("Holiday 2009"));
        const QColor colors[] = {QColor(40, 110, 180), QColor(200, 120, 40), QColor(60, 150, 80),
                                 QColor(150, 60, 140), QColor(180, 50, 50), QColor(90, 90, 90)};
        for (int i = 0; i < 6; ++i) {
            // Pictures 2 and 5 are upright, 300 by 400, and the others lie on their side, so the
            // thumbnails show both shapes.
            QImage image(i % 3 == 2 ? 300 : 400, i % 3 == 2 ? 400 : 300, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, colors[i].lighter(160));
            gradient.setColorAt(1, colors[i]);
            painter.fillRect(image.rect(), gradient);
            // The circle takes the colour two places further on, wrapping at six: picture 4 uses
            // colour 0. It so never has the colour of its own background.
            painter.setBrush(colors[(i + 2) % 6]);
            painter.drawEllipse(image.rect().center(), 70, 70);
            painter.end();
            // arg() replaces both places of %1: for i = 3 the name is IMG_20090523_10343.jpg.
            const QString file = sample.filePath(QStringLiteral("IMG_2009052%1_1034%1.jpg").arg(i));
            image.save(file, "JPG", 85);
            QFile touched(file);
            // setFileTime() needs an open file, and ReadWrite opens it without cutting off the
            // JPEG that was just saved. For i = 3 the time becomes 2009-05-23 10:34:30.
            touched.open(QIODevice::ReadWrite);
            touched.setFileTime(QDateTime(QDate(2009, 5, 20 + i), QTime(10, 34, 10 * i)),
                                QFileDevice::FileModificationTime);
        }
        return sample;
    }();
    // Installed before the window is built, so that the reader is there when the files of the
    // sample folder are read.
    InstallImageDataReader();
    auto form = std::make_unique<TfrmLodestampMain>();
    TFilePane *pane = form->FilePane;
    TImageInfoFields &columns = pane->ListFields();
    for (int id : {int(fiFileSize), int(fiFileDate), int(fiCity), int(fiRating), int(fiCameraModel)})
        columns.SetFieldVisible(id, true);
    TImageInfoFields &captions = pane->ThumbFields();
    for (int id : {int(fiCity), int(fiRating)})
        captions.SetFieldVisible(id, true);
    // The folder is set before show(), so the window lists the sample files and not some other
    // folder.
    form->ListedFolder = dir.path();
    form->resize(1040, 780);
    form->show();
    QEventLoop loop;
    // The rows are needed below, so the function waits until the list has been rebuilt, for ten
    // seconds at most.
    QObject::connect(pane, &TFilePane::FilesRebuilt, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    pane->ApplyColumnLayout();
    // The files are read before the sample values are set, so that the values below count as
    // changes on top of what was read.
    pane->ReadAllFilesData();
    // The overlays show each kind of geodata and a community badge.
    const struct {
        // An empty name means that neither city nor position is set for that image. The value 1000
        // lies outside the range of a latitude, a longitude or a compass direction; it fills the
        // places where an image has none to show.
        const char *City;
        double Latitude, Longitude, Direction, DestLatitude, DestLongitude;
        bool Wuro;
    } places[] = {{"Berlin", 52.52, 13.405, 1000, 1000, 1000, true},
                  {"Rome", 41.9, 12.5, 75, 1000, 1000, false},
                  {"", 1000, 1000, 1000, 1000, 1000, true},
                  {"Paris", 48.857, 2.352, 120, 48.86, 2.36, false},
                  {"Oslo", 59.913, 10.752, 1000, 1000, 1000, false},
                  {"", 1000, 1000, 1000, 1000, 1000, false}};
    // Row 0 is left out, so row 1 takes places[0]. The table has six entries for the six pictures:
    // whoever draws more pictures must add entries here too, or the index runs past the end.
    for (int row = 1; row < pane->Model()->rowCount(); ++row) {
        TimageData *record = GetExplorerItemImageData(pane->Model()->Item(row));
        const auto &place = places[row - 1];
        // Rows 1 to 5 get as many stars, and row 6 gets 0, so each rating from 0 to 5 appears
        // once.
        record->SetItemValue(fiRating, TVariant(int32_t(row % 6)));
        if (*place.City) {
            record->SetItemValue(fiCity, TVariant(QString::fromLatin1(place.City)));
            record->SetPosition(false, 0, place.Latitude, place.Longitude, place.Direction, place.DestLatitude,
                                place.DestLongitude, true);
        }
        // Set for rows 1 and 3, that is, for one image with a position and one without, so the
        // badge is seen both beside the geodata marks and alone.
        if (place.Wuro)
            record->SetWuroImageId("4711", "sample");
    }
    pane->SetViewMode(viewMode);
    pane->FocusItemAt(2);
    // Select without Clear adds row 3 to the present selection instead of replacing it.
    pane->Selection()->select(pane->Model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pane->UpdateFileCounts();
    // Thumbnails and the preview come from worker threads.
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    // The same loop runs a second time. FilesRebuilt is still connected to it, so a further
    // rebuild would also end this wait, otherwise the 2.5 seconds do.
    loop.exec();
    return form;
}

// View mode 0 is the report and 1 the thumbnails.
std::unique_ptr<QWidget> filePaneReport(QWidget *) { return filePaneForm(0); }
// The window over the sample folder in a skin, the map and metadata panes
// shown so that the splitters and pane titles are seen. The skin stays for
// the program: these shots come last.
std::unique_ptr<QWidget> skinnedMain(const char *skin, int viewMode)
{
    std::unique_ptr<QWidget> form = filePaneForm(viewMode);
    // The cast holds because filePaneForm() always builds a TfrmLodestampMain behind the QWidget
    // pointer.
    auto *window = static_cast<TfrmLodestampMain *>(form.get());
    window->Pane(QStringLiteral("aqdockMetadata"))->show();
    // The pane is shown first, since a width can only be given to a dock that takes part in the
    // layout.
    window->resizeDocks({window->Pane(QStringLiteral("aqdockMetadata"))}, {240}, Qt::Horizontal);
    // Applied to the finished window, so that the panes, splitters and lists already there are
    // restyled too.
    window->SetSkin(QLatin1String(skin));
    QApplication::processEvents();
    return form;
}
std::unique_ptr<QWidget> filePaneThumbnails(QWidget *) { return filePaneForm(1); }
// The window over the sample folder in the middle of a save: the busy line
// with its count and Cancel button.
std::unique_ptr<QWidget> filePaneBusy(QWidget *)
{
    std::unique_ptr<QWidget> form = filePaneForm(0);
    auto *window = static_cast<TfrmLodestampMain *>(form.get());
    // The work is not ended here, so the busy line is still up, at 7 of 20, when main() takes the
    // picture.
    window->BeginWork(20, GetText("Saving Changes to Images (press ESC to cancel)..."));
    window->pbFiles->setValue(7);
    QApplication::processEvents();
    return form;
}
// The window in flat mode with a filter, a scan under way and the metadata
// pane showing a listing.
std::unique_ptr<QWidget> metadataPane(QWidget *)
{
    auto form = std::make_unique<TfrmLodestampMain>();
    form->resize(1040, 780);
    TMetadataPane &pane = *form->MetadataPane;
    form->Pane(QStringLiteral("aqdockMetadata"))->show();
    // The width follows after the pane is shown, as in skinnedMain(). At 380 pixels the pane stays
    // narrower than the map info line below.
    form->resizeDocks({form->Pane(QStringLiteral("aqdockMetadata"))}, {380}, Qt::Horizontal);
    pane.pnlInfo->show();
    pane.lblChangedInfo->show();
    // A map info line longer than the pane: cut, the docks stay where they are.
    if (TMapPane *map = form->MapPane; map && map->lblTrackPointDistanceInfo)
        map->lblTrackPointDistanceInfo->SetFullText(
            QStringLiteral("Nearby Favorites: Trailhead (12 m), Mountain Hut Alpenrose (340 m), Summit Cross (1.2 km), "
                           "Lake Shore Parking (2.4 km) - Track point: 2010-05-01 09:12:00, 3 m"));
    // The listing is handed to the parser as text, so the picture does not depend on an installed
    // ExifTool. It has group headings, lines with a tag number, lines without one and a warning,
    // so that each kind of line is shown.
    pane.ExifTool()->ParseOutput("---- ExifTool ----\n- ExifToolVersion : 12.57\n---- File ----\n- FileName : IMG_0042.JPG\n"
                                 "- FileSize : 6.1 MB\n---- EXIF ----\n271 Make : Canon\n272 Model : Canon EOS R6\n"
                                 "33434 ExposureTime : 1/250\n---- XMP ----\n- Warning : Duplicate XMP property\n"
                                 "- City : Bern\n");
    // The rating filter and flat mode are both switched on before UpdateFilterInfo(), so that the
    // info line describes the two together.
    pane.Filters().RatingClicked(3);
    form->Action(QStringLiteral("acFilesFlatMode"))->setChecked(true);
    pane.Filters().UpdateFilterInfo();
    TFlatMode &flat = pane.FlatMode();
    // No folder is scanned: the panel only gets these counts and this path as text.
    flat.ShowScanPanel(true, ScanPanelTexts({412, 17, 388, 12}, QStringLiteral(".......")), QStringLiteral("/home/user/Pictures/2026/Trip"));
    return form;
}

// A settings object of its own in a temporary folder, for the file-sync dialogs.
TSettings &SampleSettings()
{
    static testsupport::TestSettings temp;
    // Runs once, so the prepared settings are shared by the two file-sync dialogs. The home folder
    // is used because it is there on whatever machine takes the pictures.
    static const bool prepared = [] {
        temp.Settings->FileSyncDirectory = QDir::homePath();
        temp.Settings->FileSyncRecentFolders = {QDir::homePath()};
        return true;
    }();
    (void)prepared;
    return *temp.Settings;
}

std::unique_ptr<QWidget> imageInfoSelectFields(QWidget *main)
{
    // The form refers to the tool and the field sets, so both are static.
    static TExifTool tool(QStringLiteral("/usr/bin/exiftool"), 0);
    static TImageInfoFieldSets sets(QDir::temp().filePath(QStringLiteral("lodestamp-shot-ImageInfo.ini")));
    // The flag is true for the names of whole groups, EXIF and XMP-dc, and false for single tags.
    sets.ImageInfoCustomFields = {{"EXIF", true}, {"XMP-dc", true}, {"Make", false}, {"Model", false},
                                  {"GPSLatitude", false}};
    // The tool gets the same list as the sets, so that the two agree when the form reads them.
    tool.SetCustomTags(sets.ImageInfoCustomFields);
    auto form = std::make_unique<TfrmImageInfoSelectFields>(main, tool, sets);
    form->resize(720, 520);
    return form;
}

std::unique_ptr<QWidget> syncFiles1(QWidget *main)
{
    auto form = std::make_unique<TfrmSyncFiles1>(main, std::vector<TimageData *>{}, std::vector<TimageData *>{},
                                                 SampleSettings(), *new TImageDataLogItems);
    form->resize(460, 560);
    return form;
}

std::unique_ptr<QWidget> syncFiles2(QWidget *main)
{
    // Owns the source records. The pairs and the list below hold bare pointers to them, so this
    // vector must live as long as the form. Each call appends three more pairs to the statics, so
    // this factory is meant to run once.
    static std::vector<std::unique_ptr<TimageData>> sources;
    static TSyncPairs pairs;
    static TImageDataLogItems log;
    // Only names ending in .CR2 get a city, so the raw files carry a value that nothing supplies
    // for the JPEG files, and the dialog has something to copy.
    SetImageDataReadFunction([](TimageData &record) {
        if (record.GetFileName().endsWith(QLatin1String(".CR2")))
            record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        return true;
    });
    for (int i = 1; i <= 3; ++i) {
        auto source = std::make_unique<TimageData>();
        source->SetFileName(QStringLiteral("/home/user/Pictures/Raw/IMG_%1.CR2").arg(i));
        source->Refresh(false);
        // The pair keeps the plain pointer. Moving the unique_ptr into sources afterwards does not
        // move the record itself, so the pointer stays valid.
        pairs.push_back(std::make_unique<TSyncFileInfo>(QStringLiteral("/home/user/Pictures/Jpeg/IMG_%1.jpg").arg(i),
                                                        source.get()));
        sources.push_back(std::move(source));
    }
    // Reset once all records are read, so that images of later shots are not read through this
    // function.
    SetImageDataReadFunction(nullptr);
    std::vector<TimageData *> list;
    for (const auto &source : sources)
        list.push_back(source.get());
    return std::make_unique<TfrmSyncFiles2>(main, list, pairs, std::vector<TimageData *>{}, SampleSettings(), log);
}
#endif

// --- GPS synchronisation and tracks -------------------------------------------

TGpsTracks &SampleTracks()
{
    static TGpsTracks tracks;
    // Filled on the first call only; the GPS dialogs all work on the same three tracks.
    if (tracks.GetCount() == 0) {
        // Times are counted in days, so 1/1440 is a minute and 0.1 is 2 hours 24 minutes. The
        // walks start at 08:00, 10:24 and 12:48, and with 40 points a minute apart each lasts 39
        // minutes.
        const TDateTime start = platform::EncodeDate(2010, 5, 1) + platform::EncodeTime(8, 0, 0, 0);
        for (int t = 0; t < 3; ++t) {
            auto track = std::make_unique<TGpsTrack>(&tracks, QStringLiteral("/photos/2010-05-01 walk %1.gpx").arg(t));
            track->DisplayName = QStringLiteral("Walk %1").arg(t + 1);
            // The third walk stays unloaded and only the first is visible, so the dialogs get
            // tracks in different states.
            track->Loaded = t != 2;
            track->Timed = true;
            track->Visible = t == 0;
            for (int i = 0; i < 40; ++i)
                track->AddPoint(start + t * 0.1 + i / 1440.0, 47.0 + 0.001 * i, 8.5 + 0.0005 * i);
            // Comes after the last AddPoint(), as the distances depend on the complete run of
            // points.
            track->ComputeDistances();
            tracks.AppendTrack(std::move(track));
        }
    }
    return tracks;
}

TGpsSyncItems &SampleRows()
{
    static TGpsSyncItems rows;
    if (rows.GetCount() == 0) {
        const TDateTime day = platform::EncodeDate(2010, 5, 1);
        for (int i = 0; i < 5; ++i) {
            TGpsSyncItem row;
            row.Assigned = i != 3;
            row.FileName = QStringLiteral("/photos/IMG_%1.JPG").arg(4711 + i);
            // The photos are 15 minutes apart: 09:00, 09:15 and so on up to 10:00. The UTC time is
            // an hour earlier, which agrees with the Offset of -1/24 day set below.
            row.TakenDate = day + (9 + i * 0.25) / 24;
            row.UtcTime = row.TakenDate - 1.0 / 24;
            // The second row alone has an offset of its own, two hours.
            row.ImageOffset = i == 1 ? 2.0 / 24 : 1000;
            // The first two rows belong to one track file and the other three to another, so the
            // summary and the report have more than one track to show.
            row.TrackFileName = i < 2 ? QStringLiteral("/photos/walk.gpx") : QStringLiteral("/gps/ride.gpx");
            row.TrackName = i < 2 ? QStringLiteral("Morning") : QString();
            row.TrackStart = day + 7.0 / 24;
            // The first track ends at 12:00. The second ends 1.2 days after midnight, that is at
            // 04:48 on the next day, so one track in the sample runs past midnight.
            row.TrackEnd = day + (i < 2 ? 12.0 / 24 : 1.2);
            row.TrackPointCount = 120;
            row.PointIndex = 10 * i;
            row.PointTime = row.UtcTime;
            row.ZoneIdUsed = "Europe/Berlin";
            row.Offset = -1.0 / 24;
            // Seconds become days through 86400: the last row is shifted by a minute and a half.
            row.Shift = i == 4 ? 90 / 86400.0 : 0;
            // The fourth row, the one not assigned, lies 0.02 day off its track point, which is
            // almost 29 minutes.
            row.TimeDifference = i == 3 ? 0.02 : 0;
            rows.Add(row);
        }
    }
    return rows;
}

// Shows the form and lets its preview load the picture before the shot.
template <typename Form>
std::unique_ptr<QWidget> WithShownPicture(std::unique_ptr<Form> form)
{
    form->show();
    const TImageView &view = form->View();
    // The view reports its progress through events of this thread, so they have to be processed
    // while waiting. A pending file name counts as well, because a load may be requested and not
    // yet begun. After 200 rounds of 10 ms the form is returned as it is.
    for (int i = 0; i < 200 && (view.IsLoading() || !view.PendingFileName().isEmpty()); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return form;
}

// Two photos of a walk (real JPEG files, so the previews show them), taken
// 09:00 and 09:20 by a camera clock.
std::vector<TimageData *> SyncSampleImages()
{
    static QTemporaryDir dir;
    static std::vector<std::unique_ptr<TimageData>> records;
    // The photos are drawn and the records made once; later calls return a new list of pointers to
    // the same records.
    if (records.empty()) {
        for (int i = 0; i < 2; ++i) {
            // A photo of the camera's display, its clock readable.
            QImage picture(480, 320, QImage::Format_RGB32);
            picture.fill(i == 0 ? QColor(150, 190, 230) : QColor(170, 200, 150));
            QPainter painter(&picture);
            painter.setPen(Qt::black);
            painter.setFont(QFont(QStringLiteral("Sans"), 28, QFont::Bold));
            // The clock in the picture is 90 seconds ahead of the taken times 09:00 and 09:20 set
            // below. That is the offset syncGpsForm() enters, so picture and dialog tell the same
            // story.
            painter.drawText(QRect(0, 40, 480, 60), Qt::AlignCenter, i == 0 ? QStringLiteral("09:01:30")
                                                                             : QStringLiteral("09:21:30"));
            painter.end();
            const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(4711 + i));
            picture.save(path, "JPG", 85);
            auto record = std::make_unique<TimageData>();
            record->SetFileName(path);
            // 20 * i gives minute 0 for the first photo and minute 20 for the second.
            const TDateTime taken = platform::EncodeDate(2010, 5, 1) + platform::EncodeTime(9, 20 * i, 0, 0);
            record->SetItemValue(fiTakenDate, TVariant::FromDateTime(taken));
            records.push_back(std::move(record));
        }
    }
    // The caller gets plain pointers; the records stay owned by the static vector.
    std::vector<TimageData *> list;
    for (const auto &record : records)
        list.push_back(record.get());
    return list;
}

// Shows the form and lets its preview load the picture before the shot.
template <typename Form>
std::unique_ptr<QWidget> WithLoadedPreview(std::unique_ptr<Form> form)
{
    // A form without a preview has nothing to wait for and is returned unshown; main() shows it.
    if (!form->Preview)
        return form;
    form->show();
    // Not loading is not enough as a sign, since that is also true before the load begins. The
    // loop therefore waits for a shown file name too, and gives up after 200 rounds of 10 ms.
    for (int i = 0; i < 200 && (form->Preview->IsEmpty() || form->Preview->View().IsLoading() ||
                                 form->Preview->View().ShownFileName().isEmpty());
         ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return form;
}

std::unique_ptr<QWidget> syncGpsForm(QWidget *main, int mode)
{
    static TGpsTracks sync;
    // This is the time on the camera display of the first sample photo, 09:01:30. Only mode 3 gets
    // it as the focused time; the other modes pass 0.
    const TDateTime focused = platform::EncodeDate(2010, 5, 1) + platform::EncodeTime(9, 1, 30, 0);
    auto form = std::make_unique<TfrmSyncGps>(main, SyncSampleImages(), 0, SampleTracks(), sync, mode == 3 ? focused : 0,
                                              QStringLiteral("/photos/"), nullptr);
    form->SetTimeAdjustMode(mode);
    // 90 seconds as a part of a day, the lead of the photographed clock over the taken time.
    form->SetOffset(90 / 86400.0);
    form->FitToWorkArea();
    // Mode 3 works on one photo against the track point, so the first photo is brought up
    // explicitly.
    if (mode == 3)
        form->ShowImage(0);
    return WithLoadedPreview(std::move(form));
}

std::unique_ptr<QWidget> syncGpsOffsetForm(QWidget *main, int mode)
{
    static TGpsTracks sync;
    // The offset dialog is a child of a sync form, which has to outlive this function. A new call
    // replaces the form of the call before, whose dialog main() has destroyed by then.
    static std::unique_ptr<TfrmSyncGps> owner;
    owner = std::make_unique<TfrmSyncGps>(main, SyncSampleImages(), 0, SampleTracks(), sync, 0,
                                          QStringLiteral("/photos/"), nullptr);
    auto form = std::make_unique<TfrmSyncGPSTakenDateOffset>(owner.get(), SyncSampleImages(), QStringLiteral("/photos/"));
    // The mode is chosen before the image, and the size is fitted last, when the contents are
    // settled.
    form->SetMode(mode);
    form->SetImageIndex(0);
    form->FitToWorkArea();
    return WithLoadedPreview(std::move(form));
}

std::unique_ptr<QWidget> syncGpsInfoForm(QWidget *main)
{
    return std::make_unique<TfrmSyncGpsInfo>(main, SampleRows());
}

// The summary when the tracks cover none of the photos.
std::unique_ptr<QWidget> syncGpsInfoNoneFoundForm(QWidget *main)
{
    static TGpsSyncItems rows;
    const TGpsSyncItems &sample = SampleRows();
    // The rows are copied once, group by group, from the shared sample.
    if (rows.GetCount() == 0)
        for (int group = 0; group < sample.GetGroupCount(); ++group)
            for (int i = 0; i < sample.GetGroupItemCount(group); ++i) {
                // A copy, because SampleRows() is pictured again by the report and must keep its
                // assigned rows.
                TGpsSyncItem row = *sample.GetGroupItem(group, i);
                row.Assigned = false;
                rows.Add(row);
            }
    return std::make_unique<TfrmSyncGpsInfo>(main, rows);
}

std::unique_ptr<QWidget> syncGpsReportForm(QWidget *main)
{
    return std::make_unique<TfrmSyncGPSReport>(main, SampleRows());
}

std::unique_ptr<QWidget> addTracksProgressForm(QWidget *main)
{
    static TGpsTracks tracks;
    auto form = std::make_unique<TfrmAddTracksFromDirProgress>(main, tracks, QStringLiteral("/gps"));
    // The progress handler is called by hand in place of a search. The second call moves the count
    // for the same file from 2 to 3 of 7, so the dialog is caught in mid-run.
    form->OnTracksProgress(QStringLiteral("/gps/2010/2010-05-01 morning ride.gpx"), 2, 7);
    form->OnTracksProgress(QStringLiteral("/gps/2010/2010-05-01 morning ride.gpx"), 3, 7);
    return form;
}

std::unique_ptr<QWidget> trackRenameForm(QWidget *main)
{
    // Must be the very file name SampleTracks() gives its first track, or the form is asked about
    // a track that the list does not hold.
    auto form = std::make_unique<TfrmTrackRename>(main, QStringLiteral("/photos/2010-05-01 walk 0.gpx"),
                                                  SampleTracks());
    form->FitToWorkArea();
    return form;
}

#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
std::unique_ptr<QWidget> tracksPane(QWidget *main)
{
    auto form = std::make_unique<TfrmLodestampMain>();
    TTracksPane &pane = *form->TracksPane;
    const TDateTime start = platform::EncodeDate(2010, 5, 1) + platform::EncodeTime(8, 0, 0, 0);
    for (int t = 0; t < 4; ++t) {
        // The first two tracks share one file and the other two have a file each, so the tree
        // shows both cases.
        const QString file = t < 2 ? QStringLiteral("/photos/two tracks.gpx")
                                   : QStringLiteral("/photos/lone %1.gpx").arg(t);
        auto track = std::make_unique<TGpsTrack>(&pane.Tracks(), file);
        track->DisplayName = QStringLiteral("Track %1").arg(t + 1);
        // The four tracks differ in state: the last is not loaded, the third holds waypoints, and
        // only the first is visible.
        track->Loaded = t != 3;
        track->Timed = true;
        track->IsWaypointTrack = t == 2;
        track->Visible = t == 0;
        // The waypoint track gets three points, named Hut 1 to Hut 3; the others get 60 points, a
        // minute apart.
        for (int i = 0; i < (t == 2 ? 3 : 60); ++i) {
            TGpsTrackItem *p = track->AddPoint(start + t * 0.3 + i / 1440.0, 47.0 + 0.001 * i, 8.5 + 0.0005 * i);
            // AddPoint() can return null, so the result is tested before a name is given to it.
            if (p && t == 2)
                p->Name = QStringLiteral("Hut %1").arg(i + 1);
        }
        track->ComputeDistances();
        pane.Tracks().AppendTrack(std::move(track));
    }
    // Nodes are added when all tracks are in the list, so that tracks of one file are known
    // together.
    for (int t = 0; t < pane.Tracks().GetCount(); ++t)
        pane.AddTrackNodes(pane.Tracks().GetTrack(t));
    form->Action(QStringLiteral("acShowTrackPoints"))->setChecked(true);
    pane.TracksTree()->expandAll();
    // The track is selected before the point list is filled, since the list is meant to show the
    // points of the selected track.
    pane.SelectTrack(pane.Tracks().GetTrack(0));
    pane.FillTrackPointList();
    auto *dock = form->Pane(QStringLiteral("aqdockTracks"));
    dock->show();
    // The pane's widget is taken out of the dock and then loses its parent, so that the returned
    // unique_ptr is its only owner. With a parent left, it would be deleted from two sides.
    dock->setWidget(nullptr);
    auto *widget = pane.Widget();
    widget->setParent(nullptr);
    widget->resize(760, 360);
    // The pane's widget outlives the window it was taken from; the window
    // goes with the application (a static would outlive it).
    form->setParent(main, Qt::Window);
    // Once the picture is taken the pane's controls are gone: the window
    // forgets the pane, so its later passes over the actions skip it.
    QObject::connect(widget, &QObject::destroyed, form.get(), [window = form.get()] { window->TracksPane = nullptr; });
    // The window now belongs to main through setParent(), so the unique_ptr must give it up and
    // not delete it here.
    form.release();
    return std::unique_ptr<QWidget>(widget);
}
#endif
// Image records for the image-data editor's pictures, read once from a
// small XMP file.
std::vector<TimageData *> EditorImages()
{
    static QTemporaryDir dir;
    static std::vector<std::unique_ptr<TimageData>> records;
    // The records are built on the first call. Every editor shot works on the same three, so a
    // change made to one of them is seen by later shots as well.
    if (records.empty()) {
        // XMP writes a coordinate as degrees and decimal minutes, so 41,53.4N is 41.89 degrees
        // north. The altitude is a fraction: 210/10 is 21 metres.
        const QByteArray packet =
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' "
            "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
            "<exif:GPSLatitude>41,53.4N</exif:GPSLatitude><exif:GPSLongitude>12,29.5E</exif:GPSLongitude>"
            "<exif:GPSAltitude>210/10</exif:GPSAltitude><exif:DateTimeOriginal>2024-06-01T10:15:00</exif:DateTimeOriginal>"
            "<photoshop:City>Rome</photoshop:City><photoshop:Country>Italy</photoshop:Country>"
            "<photoshop:Headline>Forum at dusk</photoshop:Headline>"
            "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>The Forum seen from the Capitol</rdf:li>"
            "</rdf:Alt></dc:description><dc:subject><rdf:Bag><rdf:li>Rome</rdf:li><rdf:li>ruins</rdf:li>"
            "<rdf:li>travel</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
        const QString path = dir.filePath(QStringLiteral("sample.xmp"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(packet);
        file.close();
        // Real pictures, so that the preview shows one.
        QDir(dir.path()).mkpath(QStringLiteral("Rome"));
        for (const char *name : {"IMG_0101.jpg", "IMG_0102.jpg", "IMG_0103.jpg"}) {
            auto record = std::make_unique<TimageData>();
            // The metadata comes from the small XMP file; the file name is then set to a picture,
            // so that the record has both data and something to preview.
            record->LoadFromXmpFile(path);
            const QString picture = dir.filePath(QStringLiteral("Rome/") + QLatin1String(name));
            QFile::copy(SampleLandscape(), picture);
            record->SetFileName(picture);
            records.push_back(std::move(record));
        }
        // Changes one field of the second image only. The editor tabs and the field chooser open
        // this record, so they have an edited value to mark.
        records[1]->SetItemValue(fiCaption, TVariant(QStringLiteral("Edited caption")));
    }
    std::vector<TimageData *> list;
    for (const auto &record : records)
        list.push_back(record.get());
    return list;
}

TEditLocationSettings EditorSettings()
{
    // One folder for all callers, although each gets its own copy of the settings: the editors and
    // the template manager look at the same configuration file.
    static QTemporaryDir dir;
    TEditLocationSettings settings;
    settings.ConfigFileName = dir.filePath(QStringLiteral("config.ini"));
    // The trailing slash is needed, because templatesManager() appends "templates" directly to
    // this string.
    settings.DataFolder = dir.path() + QLatin1Char('/');
    settings.LanguageCode = QStringLiteral("en");
    return settings;
}

std::function<std::unique_ptr<QWidget>(QWidget *)> editorOnTab(int page)
{
    // Returns a factory and not a form. page is captured by value, because the call that supplied
    // it is long over when main() runs the factory.
    return [page](QWidget *main) -> std::unique_ptr<QWidget> {
        auto editor = std::make_unique<TfrmEditLocation>(main, EditorImages(), EditorSettings());
        // The image is loaded first, then the tab is chosen, and the form waits for its preview
        // last.
        editor->LoadImageData(EditorImages()[1]);
        editor->pc->setCurrentIndex(page);
        return WithShownPicture(std::move(editor));
    };
}

std::unique_ptr<QWidget> editorOneImage(QWidget *main)
{
    // A list of one image gives the editor nothing to step through. The first record is used, the
    // one without an edited caption.
    auto editor = std::make_unique<TfrmEditLocation>(main, std::vector<TimageData *>{EditorImages()[0]},
                                                     EditorSettings(), QStringLiteral("Rome"));
    editor->LoadImageData(EditorImages()[0]);
    return editor;
}

std::function<std::unique_ptr<QWidget>(QWidget *)> selectFields(int mode)
{
    return [mode](QWidget *main) -> std::unique_ptr<QWidget> {
        // The second record is the one with a changed caption; with another one,
        // MarkChangedFields() below would find nothing to mark.
        auto dialog = std::make_unique<TfrmEditDataSelectFields>(main, *EditorImages()[1], QString(),
                                                                 QStringLiteral("Data\\Edit\\Copy"));
        dialog->SetMode(mode);
        if (mode == 0)
            dialog->MarkChangedFields();
        return dialog;
    };
}

std::unique_ptr<QWidget> saveTemplate(QWidget *main)
{
    auto dialog = std::make_unique<TfrmSaveTemplate>(main);
    // The names go straight into the list box, so the dialog can be pictured without template
    // files on disk.
    dialog->lbTemplates->addItems({QStringLiteral("Holiday"), QStringLiteral("Studio")});
    dialog->edName->setText(QStringLiteral("Rome"));
    return dialog;
}

std::unique_ptr<QWidget> loadTemplate(QWidget *main)
{
    auto dialog = std::make_unique<TfrmLoadTemplate>(main);
    dialog->lbTemplates->addItems({QStringLiteral("Holiday"), QStringLiteral("Studio")});
    // Rows count from 0, so this selects Studio.
    dialog->lbTemplates->setCurrentRow(1);
    return dialog;
}

std::unique_ptr<QWidget> customViewChooser(QWidget *main)
{
    // The chooser works on a live editor's groups; the main window owns the
    // (hidden) editor.
    auto *editor = new TfrmEditLocation(main, EditorImages(), EditorSettings());
    return std::make_unique<TfrmEditDataCustomView>(main, editor->PositionInfos());
}

std::unique_ptr<QWidget> itemHistory(QWidget *main)
{
    // The boxes belong to the main window, as they would to the editor.
    auto *city = new QComboBox(main);
    city->hide();
    // The property tells the history dialog which field the box belongs to.
    city->setProperty("fieldId", int(fiCity));
    city->addItems({QStringLiteral("Rome"), QStringLiteral("Bern"), QStringLiteral("Basel")});
    // This box stays without entries, which makes it the field without history that
    // itemHistoryEmptyField() selects.
    auto *state = new QComboBox(main);
    state->hide();
    state->setProperty("fieldId", int(fiState));
    return std::make_unique<TfrmEditDataItemHistory>(main, std::vector<QComboBox *>{city, state});
}
// A field without history is greyed in the chooser.
std::unique_ptr<QWidget> itemHistoryEmptyField(QWidget *main)
{
    std::unique_ptr<QWidget> form = itemHistory(main);
    // itemHistory() always builds a TfrmEditDataItemHistory, so the cast holds.
    static_cast<TfrmEditDataItemHistory *>(form.get())->SelectField(fiState);
    return form;
}

// The template manager over a folder of three templates.
std::unique_ptr<QWidget> templatesManager(QWidget *main)
{
    const TEditLocationSettings settings = EditorSettings();
    const QString folder = settings.DataFolder + QStringLiteral("templates");
    QDir().mkpath(folder);
    for (const char *name : {"Holiday.xmp", "Rome 2024.xmp", "Studio.xmp"}) {
        // WriteOnly truncates a file that is already there, so repeated calls leave the same three
        // templates.
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    }
    auto dialog = std::make_unique<TfrmTemplatesEdit>(main, settings);
    dialog->lbTemplates->setCurrentRow(1);
    return dialog;
}

// The template editor with the caret in a placeholder that has text options.
std::unique_ptr<QWidget> textTemplateEditor(QWidget *main)
{
    static QTemporaryDir dir;
    auto form = std::make_unique<TfrmEditImageDataTextTemplate>(
        main, nullptr, 3, dir.filePath(QStringLiteral("config.ini")), QStringLiteral("CaptionPatterns"),
        QStringLiteral("RenameFiles"), TfrmEditImageDataTextTemplate::tmFileName, 0);
    form->setWindowTitle(QStringLiteral("Rename Image Files"));
    form->SetTemplateText(QStringLiteral("{CountryCode}_{City:3}_{Counter}"));
    // Position 17 lies inside {City:3}: {CountryCode} takes 0 to 12, the underscore is 13 and the
    // next brace is 14. After a change to the template text this number has to be worked out
    // again.
    form->edTemplate->setCursorPosition(17);
    // Called by hand after the caret is placed, so that the option controls match the placeholder
    // under it.
    form->UpdateFromCaret();
    return form;
}

// The export options with a custom caption, links to a web address, a few
// fields in two groups and one saved template; tracks are shown on the map.
std::unique_ptr<QWidget> exportGoogleEarth(QWidget *main)
{
    static testsupport::TestSettings settings;
    static TExportGoogleEarthSettings options(settings.Dir.filePath(QStringLiteral("config.ini")),
                                              QStringLiteral("ExportGoogleEarth"));
    // The form gets both objects, so the general settings are pointed to the same configuration
    // file as the export options.
    settings.Settings->ConfigFileName = options.GetConfigFileName();
    // Loaded before the assignments below, which would otherwise be overwritten by the loaded
    // values.
    options.LoadTemplate({});
    options.CaptionType = 3;
    options.CustomCaption = QStringLiteral("{City} {TakenDate:yyyy-mm-dd}");
    options.MRUCustomCaptions = {options.CustomCaption};
    options.LinkToOriginals = true;
    options.WebAddress = QStringLiteral("https://photos.example.org/2024/rome/");
    // The fields are made visible first and then moved to places 0 to 3. The group start on the
    // city parts them into caption and headline, and city and country.
    for (const int field : {fiCity, fiCountry, fiCaption, fiHeadline})
        options.Fields.SetFieldVisible(field, true);
    options.Fields.MoveField(fiCaption, 0);
    options.Fields.MoveField(fiHeadline, 1);
    options.Fields.MoveField(fiCity, 2);
    options.Fields.MoveField(fiCountry, 3);
    options.Fields.SetFieldGroupStart(fiCity, true);
    // Saved after everything is set, so that the template Holiday holds the options seen in the
    // dialog.
    options.SaveTemplate(QStringLiteral("Holiday"));
    auto form = std::make_unique<TfrmExportGoogleEarth>(main, *settings.Settings, options, EditorImages());
    form->SetTracksAvailable(true);
    return form;
}

// The export folder under a small tree, with the listed folder's name.
std::unique_ptr<QWidget> selectExportDir(QWidget *main)
{
    static QTemporaryDir dir;
    // mkpath() creates the parents too, so three calls are enough for the whole tree.
    for (const char *folder : {"Exports/2023 Alps", "Exports/2024 Rome", "Pictures/2024/Rome"})
        QDir(dir.path()).mkpath(QLatin1String(folder));
    auto form = std::make_unique<TfrmSelectExportDir>(main);
    form->SetFolder(dir.filePath(QStringLiteral("Exports")));
    form->SetName(QStringLiteral("Rome"));
    // The file-system model reads and sorts the folders on a thread of its own.
    QEventLoop loop;
    // As no signal is awaited, the tree shows whatever has been listed after 1.5 seconds.
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    return form;
}

std::vector<std::unique_ptr<TimageData>> &renameImages()
{
    static std::vector<std::unique_ptr<TimageData>> images;
    // Only file names are set and nothing is read, so these paths need not exist.
    if (images.empty())
        for (const char *path : {"/home/user/Pictures/Trip/IMG_0001.JPG", "/home/user/Pictures/Trip/IMG_0002.JPG",
                                 "/home/user/Pictures/Home/DSC_0100.NEF"}) {
            images.push_back(std::make_unique<TimageData>());
            images.back()->SetFileName(QString::fromLatin1(path));
        }
    return images;
}

std::unique_ptr<QWidget> renameResult(QWidget *main, bool errors)
{
    static std::vector<TimageData *> images;
    // Names, outcomes and the images of renameImages() go together by index, so an image added
    // there needs an entry in both lists. The second name equals the old one, and the third image
    // has outcome 0.
    static const QStringList names = {QStringLiteral("/home/user/Pictures/Trip/CH_Bern_0001.JPG"),
                                      QStringLiteral("/home/user/Pictures/Trip/IMG_0002.JPG"),
                                      QStringLiteral("/home/user/Pictures/Home/CH_Zurich_0003.NEF")};
    static const std::vector<int> outcomes = {1, 1, 0};
    // The static list is refilled on each call, because this function is used for two shots and
    // would otherwise hold six images in the second.
    images.clear();
    for (const auto &image : renameImages())
        images.push_back(image.get());
    auto form = std::make_unique<TfrmRenameResult>(main, images, names, &outcomes);
    if (errors)
        form->SetErrorMode(true);
    return form;
}

std::unique_ptr<QWidget> iptcCodepageInfo(QWidget *main)
{
    return std::make_unique<TfrmIptcCodepageInfo>(main, 1250, nullptr, nullptr);
}

std::unique_ptr<QWidget> iptcSaveWarning(QWidget *main)
{
    static TImageDataLogItems log;
    // Emptied first, so that a further call does not list the two errors twice.
    log.Clear();
    // Both samples hold letters that the Western code page 1252 lacks, such as the Polish Ł and
    // the Greek capitals.
    log.AddCodePageError(QStringLiteral("/home/user/Pictures/Trip/IMG_0001.JPG"),
                         QStringLiteral("City: Łódź"),
                         nullptr);
    log.AddCodePageError(QStringLiteral("/home/user/Pictures/Trip/IMG_0002.JPG"),
                         QStringLiteral("Caption: Ελλάδα"),
                         nullptr);
    return std::make_unique<TfrmIptCodepageSaveWarning>(main, nullptr, &log);
}

// The map pane's dialogs.
std::unique_ptr<QWidget> mapErrorsForm(QWidget *main)
{
    auto form = std::make_unique<TfrmMapErrors>(main);
    form->SetErrors({"ReferenceError: addMarker3 is not defined: addMarker3(47.5000000000, 8.2500000000, 101)",
                     "TypeError: map is null: setCenter(47.5000000000, 8.2500000000)"});
    return form;
}

std::unique_ptr<QWidget> overwriteHeightForm(QWidget *main)
{
    auto form = std::make_unique<TfrmOverwriteHeightValue>(main, 412.5, 398);
    form->SetMultipleImages(true);
    form->ShowImage(SampleLandscape());
    // ShowImage() only starts the load, so the form is not returned until the preview has the
    // picture or the wait runs out.
    return WithShownPicture(std::move(form));
}

std::unique_ptr<QWidget> movePositionForm(QWidget *main)
{
    auto form = std::make_unique<TfrmMovePositionOrAddDirection>(main);
    form->SetImageName(QStringLiteral("IMG_20260712_184512_with_a_rather_long_name.JPG"));
    form->SetDirectionDefault(true);
    return form;
}

// A small zone file and a settings object for the time-zone questions.
struct TTimeZoneSample {
    // Both are references to statics in TimeZoneSample(), so the structure can be copied and
    // returned freely.
    TOlsonTZData &Zones;
    TSettings &Settings;
};
TTimeZoneSample TimeZoneSample()
{
    // All of these outlive the call, because settings is built on actions and toolbar, and the
    // forms keep referring to the zones and settings.
    static QTemporaryDir dir;
    static QObject actions;
    static TNullToolbar toolbar;
    static TOlsonTZData zones;
    static std::unique_ptr<TSettings> settings;
    // settings is assigned last, so a non-null pointer means that the zones are loaded too.
    if (!settings) {
        QFile file(dir.filePath(QStringLiteral("zones")));
        // The file follows the tz source format. Berlin is one hour ahead of UTC and, by the EU
        // rules, gains another from the last Sunday in March to the last Sunday in October,
        // changing at 1:00 UTC. Kolkata is at 5:30 without any rule, so the sample has a zone with
        // summer time and one without.
        if (file.open(QIODevice::WriteOnly))
            file.write("Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                       "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                       "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\nZone\tAsia/Kolkata\t5:30\t-\tIST\n");
        file.close();
        // The loader is given the folder, not the file, so the file must be closed and complete by
        // now.
        zones.LoadFromFolder(QFile::encodeName(dir.path()));
        TSettingsEnvironment environment;
        // All three roots lie in the temporary folder, so the sample does not touch the settings
        // of the user.
        environment.Roots = {dir.filePath(QStringLiteral("p/")), dir.filePath(QStringLiteral("d/")),
                             dir.filePath(QStringLiteral("s/"))};
        settings = std::make_unique<TSettings>(actions, toolbar, environment);
        settings->TimeZoneSelectionID = QStringLiteral("Europe/Berlin");
    }
    return {zones, *settings};
}

// The time-zone question in date mode over a small zone file.
std::unique_ptr<QWidget> timeZoneForm(QWidget *main)
{
    const TTimeZoneSample sample = TimeZoneSample();
    // The fraction .5 puts the date at noon.
    return std::make_unique<TfrmTimeZoneSelection>(main, 46000.5, sample.Settings, sample.Zones);
}

// The favourites editor over a few sample favourites (the list outlives the shots).
TLocationFavorites &FavoritesSample()
{
    static TLocationFavorites favorites;
    if (favorites.GetCount() == 0) {
        const QStringList keywords{QStringLiteral("lake"), QStringLiteral("summer")};
        favorites.Add(QStringLiteral("Home"), 50, 52.5200, 13.4050, true, false, 34, "Europe/Berlin",
                      QStringLiteral("DEU"), QStringLiteral("Germany"), QStringLiteral("Berlin"),
                      QStringLiteral("Berlin"), QStringLiteral("Mitte"), &keywords);
        // This favourite has neither an altitude nor a time zone, so the editor also has empty
        // values to show.
        favorites.Add(QStringLiteral("Lake House"), 200, 52.4000, 13.0500, false, false, FavoriteNoAltitude, "",
                      QStringLiteral("DEU"), QStringLiteral("Germany"), QStringLiteral("Brandenburg"),
                      QStringLiteral("Potsdam"), QString(), &keywords);
        favorites.Add(QStringLiteral("Office"), 25, 52.5300, 13.3800, true, false, 40, "Europe/Berlin",
                      QStringLiteral("DEU"), QStringLiteral("Germany"), QStringLiteral("Berlin"),
                      QStringLiteral("Berlin"), QString(), nullptr);
        favorites.Add(QStringLiteral("Trailhead"), 100, 47.2700, 11.4000, true, true, 574, "Europe/Vienna",
                      QStringLiteral("AUT"), QStringLiteral("Austria"), QStringLiteral("Tyrol"),
                      QStringLiteral("Innsbruck"), QString(), nullptr);
        // Added with a name and coordinates alone, unlike the others, which have a country and a
        // city.
        favorites.AddPosition(QStringLiteral("Unsorted Spot"), 10, 20);
    }
    return favorites;
}

TLocationFavoritesSettings FavoritesSampleSettings()
{
    TLocationFavoritesSettings settings;
    // A plain pointer to the static zone data, so it stays valid after the settings are returned
    // by value.
    settings.Zones = &TimeZoneSample().Zones;
    settings.LanguageCode = QStringLiteral("en");
    return settings;
}

std::unique_ptr<QWidget> favoritesList(QWidget *main, bool several)
{
    // Neither a favourite nor a real position is passed, as 1000 is no valid coordinate, so the
    // form opens on its list.
    auto form = std::make_unique<TfrmLocationFavorites>(main, FavoritesSample(), nullptr, QString(), 1000, 1000,
                                                        FavoritesSampleSettings());
    // The form works on a copy of the favourites, and the selection needs pointers into that copy.
    // Pointers from FavoritesSample() would belong to other objects.
    const TLocationFavorites &copy = form->WorkingCopy();
    std::vector<const TLocationFavorite *> chosen{copy.GetFavorite(copy.IndexOfName(QStringLiteral("Home")))};
    if (several)
        chosen.push_back(copy.GetFavorite(copy.IndexOfName(QStringLiteral("Lake House"))));
    form->SelectFavorites(chosen);
    return form;
}

std::unique_ptr<QWidget> favoritesAdd(QWidget *main)
{
    // A real position and no favourite: the form opens to add a new one there.
    return std::make_unique<TfrmLocationFavorites>(main, FavoritesSample(), nullptr, QString(), 52.516275, 13.377704,
                                                   FavoritesSampleSettings());
}

std::unique_ptr<QWidget> favoritesEdit(QWidget *main)
{
    // The favourite to edit is looked up in the same list that is passed to the form; here no
    // working copy exists yet to take it from.
    const TLocationFavorites &favorites = FavoritesSample();
    return std::make_unique<TfrmLocationFavorites>(
        main, FavoritesSample(), favorites.GetFavorite(favorites.IndexOfName(QStringLiteral("Trailhead"))), QString(),
        1000, 1000, FavoritesSampleSettings());
}

std::unique_ptr<QWidget> selectStateAndCity(QWidget *main, bool several)
{
    static std::vector<std::unique_ptr<TLocationInfo>> places;
    // Two shots use this function, so the list is emptied to keep it at three places.
    places.clear();
    places.push_back(std::make_unique<TLocationInfo>("AT", "AUT", QStringLiteral("Austria"), QStringLiteral("Tyrol"),
                                                     QStringLiteral("Kufstein"), QString(), 1.52));
    places.push_back(std::make_unique<TLocationInfo>("AT", "AUT", QStringLiteral("Austria"), QStringLiteral("Tyrol"),
                                                     QStringLiteral("Ebbs"), QStringLiteral("Oberndorf"), 3.07));
    // A place with a state and no city, so the dialog has to show a gap in the list.
    places.push_back(std::make_unique<TLocationInfo>("DE", "DEU", QStringLiteral("Germany"), QStringLiteral("Bavaria"),
                                                     QString(), QString(), 6.4));
    // The question holds pointers to these lists, so they must outlive this function. Only the
    // city list has an entry; the other histories are empty.
    static QStringList states, cities{QStringLiteral("Wörgl")}, sublocations;
    TStateAndCityQuestion question;
    question.OfferForAll = several;
    question.StateHistory = &states;
    question.CityHistory = &cities;
    question.SublocationHistory = &sublocations;
    question.FileName = SampleLandscape();
    return WithShownPicture(std::make_unique<TfrmSelectStateAndCity>(main, places, question));
}

std::unique_ptr<QWidget> overwriteLocation(QWidget *main, bool several)
{
    // The texts come in pairs for country, state, city and sublocation. The last pair is empty on
    // both sides, so there is nothing to decide for it.
    auto form = std::make_unique<TfrmOverwriteIPTCLocationInfo>(
        main, QStringLiteral("DEU / Germany"), QStringLiteral("AUT / Austria"), QStringLiteral("Bavaria"),
        QStringLiteral("Tyrol"), QStringLiteral("Kiefersfelden"), QStringLiteral("Kufstein"), QString(), QString());
    form->SetMultipleImages(several);
    form->ShowImage(SampleLandscape());
    return WithShownPicture(std::move(form));
}

// The list mode of the time-zone question: two images whose dates lack a zone.
std::unique_ptr<QWidget> timeZoneListForm(QWidget *main)
{
    static TimageData first, second;
    static const bool prepared = [] {
        // Reports success without adding anything, so the records can be given names and dates
        // although no such files exist. It is reset when both are ready.
        SetImageDataReadFunction([](TimageData &) { return true; });
        first.SetFileName(QStringLiteral("/pictures/IMG_0001.JPG"));
        // The two dates are 150 days apart, both at noon.
        first.SetItemValue(fiTakenDate, TVariant::FromDateTime(46000.5));
        second.SetItemValue(fiTakenDate, TVariant::FromDateTime(45850.5));
        SetImageDataReadFunction(nullptr);
        return true;
    }();
    (void)prepared;
    const TTimeZoneSample sample = TimeZoneSample();
    return std::make_unique<TfrmTimeZoneSelection>(main, std::vector<TimageData *>{&first, &second}, sample.Settings,
                                                   sample.Zones);
}

// The product's site and the ExifTool release feed on 127.0.0.1, for the
// dialogs that ask them when they are created.
testsupport::FakeHttpServer &sampleSite()
{
    static testsupport::FakeHttpServer site;
    // The replies are registered once; updateInfo() later sets the version anew for each of its
    // shots.
    static const bool filled = [] {
        site.On("version", "0.2.0");
        site.On("version_release_date", "15.03.2026");
        site.On("languages/versions", "de,Deutsch,2.1,01.02.2026\nfr,Francais,1.0,12.01.2026\n"
                                      "it,Italiano,1.0,12.01.2026\nnl,Nederlands,1.0,20.12.2025\n");
        // The feed goes from newest to oldest around 12.57, which the text calls installed: two
        // releases above it and one below. Each entry is wrapped into an RSS item with its own
        // download address.
        std::string items;
        const char *releases[][2] = {{"13.01", "Added support for a new camera maker note\n<li>Fixed a rare crash"},
                                     {"12.99", "Improved the XMP writer"},
                                     {"12.57", "Installed here"},
                                     {"12.40", "An older release"}};
        for (const auto &r : releases)
            items += std::string("<item><title>Version ") + r[0] + "</title><description><![CDATA[<ul><li>" + r[1]
                     + "</ul>]]></description><pubDate>Sat, 10 Jan 2026 10:00:00 GMT</pubDate><enclosure url=\""
                     + "https://exiftool.org/Image-ExifTool-" + r[0] + ".tar.gz\" length=\"1\"/></item>";
        site.On("rss.xml", "<rss><channel><title>ExifTool Updates</title>" + items + "</channel></rss>");
        return true;
    }();
    (void)filled;
    return site;
}

TSettings &sampleSettings()
{
    // A settings object apart from the one in SampleSettings(); the two function names differ only
    // in the case of the first letter.
    static testsupport::TestSettings test;
    // Points the product site to the local server, so the dialogs built on these settings ask that
    // server and not the network.
    test.Settings->ProductSite = QString::fromLatin1(sampleSite().Base());
    return *test.Settings;
}

std::unique_ptr<QWidget> updateInfo(QWidget *main, const char *version)
{
    // Must come before the form is built, since the form asks for the version while it is created.
    // 99.1.0 makes an update appear, 0.0.1 does not.
    sampleSite().On("version", version);
    return std::make_unique<TfrmUpdateInfo>(main, sampleSettings());
}

std::unique_ptr<QWidget> updatedLanguages(QWidget *main)
{
    // German is in force only while the form is built. It is set back to English at once, so that
    // the shots that follow keep their language.
    UseLanguage("de");
    auto form = std::make_unique<TfrmUpdatedLanguages>(main, sampleSettings());
    UseLanguage("en");
    return form;
}

std::unique_ptr<QWidget> exifToolUpdate(QWidget *main, bool details)
{
    static TExifTool runner(QStringLiteral("/usr/bin/exiftool"), 1252);
    // Set before the dialog exists, so its first request already goes to the local feed. Base()
    // has to end in a slash, because the file name is simply appended.
    runner.FeedUrl = sampleSite().Base() + "rss.xml";
    auto form = std::make_unique<TfrmExifToolUpdate>(main, runner, QStringLiteral("/nonexistent/tools"));
    // Triggers the action as a click would, so the details unfold the same way.
    if (details)
        form->acShowDetails->trigger();
    return form;
}

std::unique_ptr<QWidget> backupSettings(QWidget *main)
{
    static QTemporaryDir folder;
    const auto write = [](const QString &name, const QByteArray &bytes) {
        // The folder of the file is created first; without it the two names under templates could
        // not be opened for writing.
        QDir().mkpath(QFileInfo(folder.filePath(name)).path());
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    write(QStringLiteral("config.ini"), "[Misc]\n");
    write(QStringLiteral("templates/Studio.xmp"), "<x/>");
    write(QStringLiteral("templates/Travel.xmp"), "<x/>");
    // The favourites are written by their own class, so the file has the format that the program
    // itself saves.
    TLocationFavorites favorites;
    favorites.AddPosition(QStringLiteral("Home"), 48.1, 11.5);
    favorites.AddPosition(QStringLiteral("Lake"), 47.6, 12.2);
    favorites.SaveToFile(folder.filePath(QStringLiteral("favorites.xml")));
    return std::make_unique<TfrmBackupSettings>(main, folder.path() + QLatin1Char('/'));
}

// The options dialog over the main window's own actions, menus and toolbar
// when the window is built, with favourites, searches, zones and the
// cameras of two selected images.
struct TOptionsSample
{
    // Declared first, so it exists when the constructor builds its paths, and is destroyed last,
    // after the members that use files in it.
    QTemporaryDir Dir;
    // The action list and toolbar for a build without the main window; with it, the real ones are
    // used instead.
    QObject Actions;
    TNullToolbar NoToolbar;
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
    // Declared before Toolbar, which is initialised from this window's files toolbar.
    TfrmLodestampMain Window;
    // The window's files toolbar, its buttons in their groups.
    TToolBarItems Toolbar{*Window.FilesToolbar()};
#endif
    // Declared after the actions, window and toolbar it is built on, so it is destroyed before
    // them.
    std::unique_ptr<TSettings> Settings;
    TOlsonTZData Zones;
    std::vector<std::unique_ptr<TimageData>> Images;
    // Holds the choice made through the skin functions of Host, so trying a skin in the dialog
    // does not restyle the program.
    QString Skin = QStringLiteral("Human");
    TSettingsDialogHost Host;

    TOptionsSample()
    {
        TSettingsEnvironment environment;
        // The roots end in a slash, as they do in TimeZoneSample().
        environment.Roots = {Dir.filePath(QStringLiteral("program")) + '/', Dir.filePath(QStringLiteral("docs")) + '/',
                             Dir.filePath(QStringLiteral("data")) + '/'};
        environment.PicturesFolder = Dir.filePath(QStringLiteral("pictures"));
        environment.RegistryFileName = Dir.filePath(QStringLiteral("registry.ini"));
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
        Settings = std::make_unique<TSettings>(Window.ActionList(), Toolbar, environment);
        Host.ActionList = &Window.ActionList();
        Host.MenuBar = Window.menuBar();
#else
        Settings = std::make_unique<TSettings>(Actions, NoToolbar, environment);
#endif
        const char *const groups[] = {"View", "Refresh", "Search", "Tools", "Edit", "Save", "Export"};
        // Bounded by the number of groups as well as the seven names, as the window may have fewer
        // groups or more.
        for (int i = 0; i < Settings->ToolbarGroups->GetCount() && i < 7; ++i)
            Settings->ToolbarGroups->GetGroup(i)->Name = QLatin1String(groups[i]);
        TSettings &s = *Settings;
        s.InitialDir = QStringLiteral("/home/user/Pictures");
        // The first-start hint would open a message box over the picture.
        s.ShowOptionsInitially = false;
        s.GpsBabelPath = QStringLiteral("/usr/bin/gpsbabel");
        s.DefaultTimeZoneID = QStringLiteral("Europe/Berlin");
        s.AutoAddCity2Keywords = true;
        s.SetAutoFieldsAfterReading = true;
        s.LoadDirTracks = true;
        s.UseSplitting = true;
        // Turned off so that the proxy entered by hand below is the one in force.
        s.ProxyFromIE = false;
        s.ProxyServer = QStringLiteral("proxy.example.org");
        s.ProxyPort = 3128;
        s.ProxyPassword = QStringLiteral("secret");
        s.AdditionalCommandsBefore = QStringLiteral("-m\r\n-overwrite_original_in_place");
        s.UseAdditionalCommandsBefore = true;
        for (int i = 0; i < 2; ++i) {
            TFileFormatOptions &options = *s.GetFileFormatOptions(i);
            options.SetOption(0, true);
            options.SetOption(1, true);
            // The first format has this option on and the second has it off, so their check boxes
            // differ.
            options.SetOption(2, i == 0);
        }
        s.LocationFavorites->AddPosition(QStringLiteral("Home"), 48.137, 11.575);
        s.LocationFavorites->AddPosition(QStringLiteral("Studio"), 48.15, 11.56);
        // Must be the name of a favourite in the list, here the first one added.
        s.LocationFavorites->HomeName = QStringLiteral("Home");
        // The current search is stored under two names. Only the names matter for the lists in the
        // dialog; the startup filter below refers to the second.
        s.ImageSearch.StoreCurrentAs(QStringLiteral("Without position"));
        s.ImageSearch.StoreCurrentAs(QStringLiteral("Five stars"));
        s.StartupFilterTemplate = QStringLiteral("Five stars");
        // The zones all get the same offset and no rule, so they serve as names to choose from and
        // not for converting times.
        for (const char *zone : {"Europe/Berlin", "Europe/London", "America/New_York", "Asia/Tokyo"})
            Zones.AddZone(QLatin1String(zone), QStringLiteral("1:00"), QStringLiteral("-"), QString());
        Host.TimeZones = &Zones;
        // The factors go into one table for the whole program. Of the two sample cameras below,
        // the Canon EOS 400D has an entry among these and the Fujifilm X100V has none.
        GCropFactors().SetFactor("Canon EOS 5D", false, 1.0);
        GCropFactors().SetFactor("Canon EOS 400D", false, 1.6);
        GCropFactors().SetFactor("Nikon D70", false, 1.5);
        GCropFactors().SetFactor("Pentax K10D", true, 1.53);
        const std::pair<const char *, const char *> cameras[] = {{"Canon", "EOS 400D"}, {"Fujifilm", "X100V"}};
        for (const auto &[make, model] : cameras) {
            // make and model are captured by initialisers, because C++17 does not let a lambda
            // capture structured bindings directly.
            SetImageDataReadFunction([make = make, model = model](TimageData &record) {
                record.AddSourceValue(fiCameraMake, 2, QString::fromLatin1(make));
                record.AddSourceValue(fiCameraModel, 2, QString::fromLatin1(model));
                return true;
            });
            Images.push_back(std::make_unique<TimageData>());
            // Reads the record at once, while the function for this camera is installed; the next
            // round replaces it.
            Images.back()->Refresh(false);
            Host.Images.push_back(Images.back().get());
        }
        SetImageDataReadFunction(nullptr);
        Host.Skins.Names = {QStringLiteral("Default"), QStringLiteral("Human"), QStringLiteral("Eos"),
                            QStringLiteral("Office XP"), QStringLiteral("Office 2007 Blue")};
        // These functions hold a pointer to this object, so it must not be copied or moved.
        // settingsPage() keeps it in a static.
        Host.Skins.Current = [this] { return Skin; };
        Host.Skins.Apply = [this](const QString &name) { Skin = name; };
        // The shell extension is reported as registered and a request to change it does nothing,
        // so the dialog leaves the system as it is.
        Host.IsShellExtensionRegistered = [] { return true; };
        Host.RegisterShellExtension = [](bool) {};
    }
};

std::function<std::unique_ptr<QWidget>(QWidget *)> settingsPage(int page)
{
    return [page](QWidget *main) -> std::unique_ptr<QWidget> {
        // One sample for all pages: every factory made here has the same lambda type and so shares
        // this static. It is built when the first page is pictured, by which time the application
        // exists.
        static TOptionsSample sample;
        auto form = std::make_unique<TfrmSettings>(main, *sample.Settings, sample.Host);
        // The file format is chosen first, since the option list used on the next line depends on
        // it.
        form->SelectFileFormat(QStringLiteral("IMG_0001.JPG"));
        form->FUi->lbFileOptions->item(1)->setSelected(true);
        form->FUi->pc->setCurrentIndex(page);
        // On the menu page the first entry whose second column begins with Ctrl+S is selected, so
        // that its shortcut shows. Ctrl+Shift combinations match as well, and without a match the
        // selection is left alone.
        if (page == spMenu)
            for (QTreeWidgetItemIterator it(form->FUi->tvMainMenu); *it; ++it)
                if ((*it)->text(1).startsWith(QLatin1String("Ctrl+S"))) {
                    form->FUi->tvMainMenu->setCurrentItem(*it);
                    break;
                }
        return form;
    };
}

// The table is initialised before main() runs, so calls in it such as editorOnTab(0) may only make
// a lambda. A widget created at that point would come before the application object. Entries are
// pictured from top to bottom.
const TShot Shots[] = {
    {"frmSaveReport", saveReport},
    {"frmLodestampCustomForm", customForm},
    {"frmSearch", searchForm},
    {"frmSearchEditText", searchEditText},
    {"frmSearchNearby", searchNearby},
    {"frmSetColumnsAndCaptions", columnsAndCaptions},
    {"ImageView", previewPanel},
    {"frmSelectFolderPopup", folderPopup},
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
    {"frmLodestampMain", mainForm},
    {"frmAbout", aboutForm},
    {"frmCrashReport", crashReportForm},
    {"frmAboutWuroEdition", [](QWidget *main) -> std::unique_ptr<QWidget> { return std::make_unique<TfrmAbout>(main, 1); }},
    {"frmLayoutsAdd", layoutsAddForm},
    {"frmLayoutsEdit", layoutsEditForm},
    {"frmVuskTipOfTheDay", hintForm},
    {"mnuFile", [](QWidget *) { return mainMenu("mnuFile"); }},
    {"mnuImages", [](QWidget *) { return mainMenu("mnuImages"); }},
    {"mnuMap", [](QWidget *) { return mainMenu("mnuMap"); }},
    {"mnuView", [](QWidget *) { return mainMenu("mnuViewPopup"); }},
#endif
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
    {"frmLodestampMainFilesReport", filePaneReport},
    // docs/main-window.png, the README's picture of the window.
    {"main-window", filePaneReport},
    {"frmLodestampMainFilesThumbnails", filePaneThumbnails},
    {"frmLodestampMainBusy", filePaneBusy},
    {"MetadataPane", metadataPane},
    {"frmImageInfoSelectFields", imageInfoSelectFields},
    {"frmSyncFiles1", syncFiles1},
    {"frmSyncFiles2", syncFiles2},
#endif
    {"frmSyncGps", [](QWidget *m) { return syncGpsForm(m, 0); }},
    {"frmSyncGpsTimeZone", [](QWidget *m) { return syncGpsForm(m, 1); }},
    {"frmSyncGpsWaypoint", [](QWidget *m) { return syncGpsForm(m, 2); }},
    {"frmSyncGpsTrackPoint", [](QWidget *m) { return syncGpsForm(m, 3); }},
    {"frmSyncGPSTakenDateOffset", [](QWidget *m) { return syncGpsOffsetForm(m, 0); }},
    {"frmSyncGPSTakenDateOffsetWaypoint", [](QWidget *m) { return syncGpsOffsetForm(m, 1); }},
    {"frmSyncGpsInfo", syncGpsInfoForm},
    {"frmSyncGpsInfoNoneFound", syncGpsInfoNoneFoundForm},
    {"frmSyncGPSReport", syncGpsReportForm},
    {"frmAddTracksFromDirProgress", addTracksProgressForm},
    {"frmTrackRename", trackRenameForm},
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
    {"TracksPane", tracksPane},
#endif
    {"frmEditLocation_Location", editorOnTab(0)},
    {"frmEditLocation_SourceDescription", editorOnTab(1)},
    {"frmEditLocation_CategoriesKeywords", editorOnTab(2)},
    {"frmEditLocation_Contact", editorOnTab(3)},
    {"frmEditLocation_Date", editorOnTab(4)},
    {"frmEditLocation_CustomView", editorOnTab(5)},
    {"frmEditLocation_Template", editorOneImage},
    {"frmEditDataSelectFields_Copy", selectFields(0)},
    {"frmEditDataSelectFields_Template", selectFields(1)},
    {"frmEditDataSelectFields_Paste", selectFields(2)},
    {"frmSaveTemplate", saveTemplate},
    {"frmLoadTemplate", loadTemplate},
    {"frmEditDataCustomView", customViewChooser},
    {"frmEditDataItemHistory", itemHistory},
    {"frmEditDataItemHistory_EmptyField", itemHistoryEmptyField},
    {"frmEditImageDataTextTemplate", textTemplateEditor},
    {"frmExportGoogleEarth", exportGoogleEarth},
    {"frmSelectExportDir", selectExportDir},
    {"frmRenameResult", [](QWidget *main) { return renameResult(main, false); }},
    {"frmRenameResultError", [](QWidget *main) { return renameResult(main, true); }},
    {"frmIptcCodepageInfo", iptcCodepageInfo},
    {"frmIptCodepageSaveWarning", iptcSaveWarning},
    {"frmMapErrors", mapErrorsForm},
    {"frmOverwriteHeightValue", overwriteHeightForm},
    {"frmMovePositionOrAddDirection", movePositionForm},
    {"frmTimeZoneSelection", timeZoneForm},
    {"frmTimeZoneSelection_List", timeZoneListForm},
    {"frmLocationFavorites_List", [](QWidget *m) { return favoritesList(m, false); }},
    {"frmLocationFavorites_ListSeveral", [](QWidget *m) { return favoritesList(m, true); }},
    {"frmLocationFavorites_Add", favoritesAdd},
    {"frmLocationFavorites_Edit", favoritesEdit},
    {"frmSelectStateAndCity", [](QWidget *m) { return selectStateAndCity(m, true); }},
    {"frmSelectStateAndCity_Single", [](QWidget *m) { return selectStateAndCity(m, false); }},
    {"frmOverwriteIPTCLocationInfo", [](QWidget *m) { return overwriteLocation(m, true); }},
    {"frmOverwriteIPTCLocationInfo_Single", [](QWidget *m) { return overwriteLocation(m, false); }},
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
    {"mnuSearchAndFilter", [](QWidget *) { return mainMenu("mnuSearchAndFilter"); }},
    {"mnuSearchAndFilterFilter", [](QWidget *) { return mainMenu("subFilesFilter2"); }},
#endif
    {"frmTemplatesEdit", templatesManager},
    {"frmUpdateInfo", [](QWidget *m) { return updateInfo(m, "99.1.0"); }},
    {"frmUpdateInfo_NoNewer", [](QWidget *m) { return updateInfo(m, "0.0.1"); }},
    {"frmUpdatedLanguages", updatedLanguages},
    {"frmExifToolUpdate", [](QWidget *m) { return exifToolUpdate(m, false); }},
    {"frmExifToolUpdate_Details", [](QWidget *m) { return exifToolUpdate(m, true); }},
    {"frmBackupSettings", backupSettings},
#ifdef LODESTAMP_SCREENSHOTS_COMMUNITY
    {"frmUploadWuro", uploadWuroForm},
    {"frmUploadWuro_Running", uploadWuroRunningForm},
    {"frmUploadMavelo", uploadMaveloForm},
    {"frmUploadReplace", uploadReplaceForm},
    {"frmImageUploadSelectAlbum", selectAlbumForm},
#endif
    {"frmSettings_FileOptions", settingsPage(spFileOptions)},
    {"frmSettings_Startup", settingsPage(spStartup)},
    {"frmSettings_Data", settingsPage(spData)},
    {"frmSettings_Map", settingsPage(spMap)},
    {"frmSettings_Misc", settingsPage(spMisc)},
    {"frmSettings_Cameras", settingsPage(spCameras)},
    {"frmSettings_Menu", settingsPage(spMenu)},
    {"frmSettings_Network", settingsPage(spNetwork)},
    {"frmSettings_ExifTool", settingsPage(spExifTool)},
    {"frmSettings_Wuro", settingsPage(spWuro)},
    {"frmSettings_Mavelo", [](QWidget *main) {
         // The edition counts while the page is being built and is set back before the form is
         // returned, so the shots that follow see the usual one. The first call makes the factory,
         // and the second pair of brackets runs it.
         GEdition = 2;
         auto form = settingsPage(spMavelo)(main);
         GEdition = 0;
         return form;
     }},
    // The window in two skins; a skin stays for the program, so these come last.
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
    {"frmLodestampMain_SkinOffice2007Blue", [](QWidget *) { return skinnedMain("Office 2007 Blue", 0); }},
    {"frmLodestampMain_SkinEos", [](QWidget *) { return skinnedMain("Eos", 1); }},
#endif
};

} // namespace

int main(int argc, char *argv[])
{
    // Has to be set before the application object is created, because the platform is chosen
    // there. A value from outside is respected, so the forms can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed style keeps the pictures from changing with the desktop they are taken on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Without an argument the pictures go to the folder that was fixed when the program was built.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LODESTAMP_SCREENSHOTS_DIR);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    QMainWindow main;
    main.resize(1040, 780);
    main.show();
    int failures = 0;
    for (const TShot &shot : Shots) {
        // The widget is destroyed at the end of each round, before the next factory runs, so a
        // form never sees the one before it.
        const std::unique_ptr<QWidget> widget = shot.Create(&main);
        widget->show();
        // Handles the layout and paint events that show() has queued, so that the widget has its
        // final shape when it is grabbed.
        QApplication::processEvents();
        const QString file = QDir(folder).filePath(QLatin1String(shot.Name) + QLatin1String(".png"));
        if (widget->grab().save(file, "PNG")) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            // A picture that cannot be written is counted and the run goes on, so one failure does
            // not cost the remaining shots.
            ++failures;
        }
    }
    // Some shots keep their forms in statics (their widgets were shown on
    // their own); those must not be destroyed after the application.
    std::fflush(stdout);
    // _Exit() does not flush the standard streams, which is why it is done just before. However
    // many shots failed, the exit code is 1, as the count itself could wrap to 0 in an eight-bit
    // status.
    std::_Exit(failures ? 1 : 0);
}
