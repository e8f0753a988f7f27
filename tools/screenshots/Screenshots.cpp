// SPDX-License-Identifier: GPL-3.0-or-later
// Opens every form offscreen with sample content and saves each as a PNG, so
// layouts can be reviewed as pictures. Usage: lodestamp_screenshots [folder]

#include "dialogs/ufrmSaveReport.h"
#include "imagedata/ImageDataLogItems.h"
#include "settings/ui/ufrmLodestampCustomForm.h"
#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
#include "mainwindow/CoachingHints.h"
#include "mainwindow/ufrmAbout.h"
#include "mainwindow/ufrmLayouts.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "dialogs/ufrmImageInfoSelectFields.h"
#include "dialogs/ufrmSyncFiles.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataItem.h"
#include "mainwindow/FlatMode.h"
#include "mainwindow/MetadataPane.h"
#include "settings/Settings.h"
#include "settings/ToolbarGroups.h"
#include "TempSettings.h"
#include <QDockWidget>
#include <QListWidget>
#include <QTreeView>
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

#include <QApplication>
#include <QImage>
#include <QPolygon>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct TShot
{
    const char *Name;
    std::function<std::unique_ptr<QWidget>(QWidget *main)> Create;
};

std::unique_ptr<QWidget> customForm(QWidget *main)
{
    auto form = std::make_unique<TfrmLodestampCustomForm>(main);
    form->setWindowTitle(QStringLiteral("Dialog base form"));
    auto *layout = new QVBoxLayout(form->ContentPanel());
    layout->addWidget(new QLabel(QStringLiteral("Derived dialogs fill this panel; OK, Cancel and Help come from the base.")));
    layout->addWidget(new QLineEdit(QStringLiteral("Sample text")));
    auto *check = new QCheckBox(
        QStringLiteral("A check box whose long caption wraps over several lines instead of being cut off at the "
                       "edge of the dialog"));
    check->setFixedWidth(260);
    MakeCheckBoxWordWrap(check);
    layout->addWidget(check);
    layout->addStretch();
    return form;
}

class TSampleFavorite : public TCustomLocationFavorite {
public:
    QString GetName() const override { return QStringLiteral("Home"); }
    double GetLatitude() const override { return 48.1; }
    double GetLongitude() const override { return 11.5; }
    double GetRadius() const override { return 250; }
};

class TSampleFavorites : public TCustomLocationFavorites {
public:
    int IndexOfName(const QString &name) const override { return name.compare(Home.GetName(), Qt::CaseInsensitive) ? -1 : 0; }
    const TCustomLocationFavorite *GetItem(int index) const override { return index == 0 ? &Home : nullptr; }
    TSampleFavorite Home;
};

TSampleFavorites SampleFavorites;

std::unique_ptr<QWidget> searchForm(QWidget *main)
{
    static TImageSearch search;
    search.GetCurrent().SetAsText("(City = 'Rome') AND (Rating >= 3) AND ((TakenDate > 2024-05-01) OR (Coordinates NEARBY "
                                  "2.00 km MAP_POSITION)) AND (ExposureTime = 0.004)");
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
    return std::make_unique<TfrmSearchNearby>(main, QByteArray("Coordinates NEARBY 250.00 m 'Home'"), nullptr,
                                              &SampleFavorites, QString(), 48.1, 11.5);
}

std::unique_ptr<QWidget> columnsAndCaptions(QWidget *main)
{
    static TImageInfoFields sets[5];
    static int size = 120;
    static bool caption = true;
    static QString layoutName;
    SetDefaultImageInfoFields(sets[0], sets[1], sets[2], sets[3], sets[4]);
    TColumnsAndCaptionsSettings settings{&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &size, &caption, &layoutName, {}};
    auto form = std::make_unique<TfrmSetColumnsAndCaptions>(main, settings);
    form->SetActivePage(1);
    return form;
}

#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
std::unique_ptr<QWidget> mainForm(QWidget *)
{
    auto form = std::make_unique<TfrmLodestampMain>();
    form->resize(1040, 780);
    return form;
}

std::unique_ptr<QWidget> aboutForm(QWidget *main)
{
    return std::make_unique<TfrmAbout>(main);
}

std::unique_ptr<QWidget> layoutsAddForm(QWidget *main)
{
    static TDockingLayouts layouts;
    return std::make_unique<TfrmLayoutsAdd>(main, layouts);
}

std::unique_ptr<QWidget> layoutsEditForm(QWidget *main)
{
    static TDockingLayouts layouts;
    static const bool filled = [] {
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
    TCoachingHints hints;
    dialog->setWindowTitle(hints.Caption);
    dialog->lblHeader->setText(hints.Header);
    dialog->cbtnShowOnStartup->setText(hints.CheckBoxCaption);
    dialog->cbtnShowOnStartup->setChecked(true);
    dialog->btnClose->setText(hints.CloseCaption);
    dialog->lblText->setText(CoachingHintText(5, QStringLiteral("EOS 5D Mark IV")));
    return dialog;
}
#endif

// A run of three images, one saved with a warning; the log outlives the form.
std::unique_ptr<QWidget> saveReport(QWidget *main)
{
    static TImageDataLogItems log;
    log.Clear();
    for (int i = 1; i <= 3; ++i)
        log.Add(QStringLiteral("/home/user/Pictures/2026/Trip/IMG_%1.JPG").arg(i), QStringLiteral("/usr/bin/exiftool"),
                0.42, i == 2 ? QStringLiteral("Warning: [minor] Maker notes could not be parsed") : QString(), 0,
                nullptr, "-m -overwrite_original -@ args.txt");
    log.SetDuration(1.3);
    return std::make_unique<TfrmSaveReport>(main, &log);
}


// The preview on a picture drawn here, shown the way the window shows a file:
// loaded on the loader thread, then fitted into the panel.
std::unique_ptr<QWidget> previewPanel(QWidget *main)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.jpg"));
    QImage picture(1600, 1067, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(200, 225, 245));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(60, 110, 60));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(0, 1067), QPoint(0, 700), QPoint(500, 420), QPoint(900, 650),
                                  QPoint(1250, 380), QPoint(1600, 620), QPoint(1600, 1067)}));
    painter.end();
    picture.save(file, "JPG", 90);

    auto panel = std::make_unique<QWidget>(main);
    panel->resize(480, 360);
    auto *view = new TImageView(panel.get());
    view->SetParentPanel(panel.get());
    panel->show();
    QEventLoop loop;
    view->OnImageShown = [&loop](TImageView *) { loop.quit(); };
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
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
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    return popup;
}

#ifdef LODESTAMP_SCREENSHOTS_MAINWINDOW
// The window in flat mode with a filter, a scan under way and the metadata
// pane showing a listing.
std::unique_ptr<QWidget> metadataPane(QWidget *)
{
    auto form = std::make_unique<TfrmLodestampMain>();
    form->resize(1040, 780);
    TMetadataPane &pane = *form->MetadataPane;
    form->Pane(QStringLiteral("aqdockMetadata"))->show();
    form->resizeDocks({form->Pane(QStringLiteral("aqdockMetadata"))}, {380}, Qt::Horizontal);
    pane.pnlInfo->show();
    pane.ExifTool()->ParseOutput("---- ExifTool ----\n- ExifToolVersion : 12.57\n---- File ----\n- FileName : IMG_0042.JPG\n"
                                 "- FileSize : 6.1 MB\n---- EXIF ----\n271 Make : Canon\n272 Model : Canon EOS R6\n"
                                 "33434 ExposureTime : 1/250\n---- XMP ----\n- Warning : Duplicate XMP property\n"
                                 "- City : Bern\n");
    pane.Filters().RatingClicked(3);
    form->Action(QStringLiteral("acFilesFlatMode"))->setChecked(true);
    pane.Filters().UpdateFilterInfo();
    TFlatMode &flat = pane.FlatMode();
    flat.ShowScanPanel(true, ScanPanelTexts({412, 17, 388, 12}, QStringLiteral(".......")), QStringLiteral("/home/user/Pictures/2026/Trip"));
    return form;
}

// A settings object of its own in a temporary folder, for the file-sync dialogs.
TSettings &SampleSettings()
{
    static testsupport::TTempSettings temp;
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
    static TExifTool tool(QStringLiteral("/usr/bin/exiftool"), 0);
    static TImageInfoFieldSets sets(QDir::temp().filePath(QStringLiteral("lodestamp-shot-ImageInfo.ini")));
    sets.ImageInfoCustomFields = {{"EXIF", true}, {"XMP-dc", true}, {"Make", false}, {"Model", false},
                                  {"GPSLatitude", false}};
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
    static std::vector<std::unique_ptr<TimageData>> sources;
    static TSyncPairs pairs;
    static TImageDataLogItems log;
    SetImageDataReadFunction([](TimageData &record) {
        if (record.GetFileName().endsWith(QLatin1String(".CR2")))
            record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        return true;
    });
    for (int i = 1; i <= 3; ++i) {
        auto source = std::make_unique<TimageData>();
        source->SetFileName(QStringLiteral("/home/user/Pictures/Raw/IMG_%1.CR2").arg(i));
        source->Refresh(false);
        pairs.push_back(std::make_unique<TSyncFileInfo>(QStringLiteral("/home/user/Pictures/Jpeg/IMG_%1.jpg").arg(i),
                                                        source.get()));
        sources.push_back(std::move(source));
    }
    SetImageDataReadFunction(nullptr);
    std::vector<TimageData *> list;
    for (const auto &source : sources)
        list.push_back(source.get());
    return std::make_unique<TfrmSyncFiles2>(main, list, pairs, std::vector<TimageData *>{}, SampleSettings(), log);
}
#endif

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
    {"frmLayoutsAdd", layoutsAddForm},
    {"frmLayoutsEdit", layoutsEditForm},
    {"frmVuskTipOfTheDay", hintForm},
    {"MetadataPane", metadataPane},
    {"frmImageInfoSelectFields", imageInfoSelectFields},
    {"frmSyncFiles1", syncFiles1},
    {"frmSyncFiles2", syncFiles2},
#endif
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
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
        const std::unique_ptr<QWidget> widget = shot.Create(&main);
        widget->show();
        QApplication::processEvents();
        const QString file = QDir(folder).filePath(QLatin1String(shot.Name) + QLatin1String(".png"));
        if (widget->grab().save(file, "PNG")) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
