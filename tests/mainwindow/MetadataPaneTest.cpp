// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/MetadataPane.h"

#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "mainwindow/web/MetadataWebView.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Before the application exists: Chromium's flags and shared GL contexts.
const bool ChromiumPrepared = [] {
    // Each variable is set just when it is empty, so a value given by whoever runs the tests wins
    // over these defaults.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --disable-logging");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt wants this attribute set before the application object is created. Initialising a
    // namespace constant runs it ahead of main, which a line inside a test could not do.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The result carries no information beyond having run; the hex dump test asserts it before it
    // uses the web view.
    return true;
}();

const char ExifToolProgram[] = "/usr/bin/exiftool";

// Waits while events are processed; the limit only guards against a hang.
bool WaitFor(const std::function<bool()> &condition)
{
    // The limit is in milliseconds, so three minutes. The condition is tested before the deadline
    // on each pass, so a slow success still counts if it is seen first.
    QDeadlineTimer deadline(180000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // processEvents returns at once when nothing is pending, so the short sleep after it keeps
        // the loop from spinning at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// Takes the group first, as the tests read best, while the item itself is filled with the name
// first. An id of -1 stands for a tag without a number: in the tree test such a tag keeps its bare
// name in every id format.
TExifToolItem Item(const char *group, const char *name, const char *value, int id = -1)
{
    return {QString::fromLatin1(name), QByteArray(group), QString::fromLatin1(value), id, 0};
}

// Flattens the tree depth first into "name|value" lines, with one more leading space for each
// level. A group has an empty value, so EXIF with one tag gives "EXIF (1)|" and then "
// Make|Canon".
QStringList Texts(const TImageDataModel &model, const QModelIndex &parent = {})
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex node = model.index(row, 0, parent);
        texts << node.data().toString() + u'|' + model.index(row, 1, parent).data().toString();
        for (const QString &child : Texts(model, node))
            texts << u' ' + child;
    }
    return texts;
}

// Makes a record for a path without reading any metadata: the temporary reader only sets the file
// name and reports success. That is why a record can also be made for a file that does not exist.
std::unique_ptr<TimageData> ImageFor(const QString &path)
{
    SetImageDataReadFunction([path](TimageData &record) {
        record.SetFileName(path);
        return true;
    });
    auto image = std::make_unique<TimageData>();
    image->Refresh(false);
    // The reader is shared by all records, so it is taken out again before the record is handed
    // over; otherwise a later refresh elsewhere would get this path.
    SetImageDataReadFunction(nullptr);
    return image;
}

// Finds the first line with exactly this name at any depth. The bar is part of the comparison, so
// "Label" does not match a longer name that begins with it. All text after the first bar is
// returned, and a missing tag gives the same empty string as an empty value.
QString ValueOf(const TImageDataModel &model, const QString &name)
{
    for (const QString &text : Texts(model))
        if (text.trimmed().startsWith(name + u'|'))
            return text.section(u'|', 1);
    return {};
}

} // namespace

TEST(MetadataTree, GroupsTagsAndRepeatedLines)
{
    TImageDataModel model;
    // Four EXIF items go in and three rows come out: the second Make repeats its neighbour and is
    // dropped, while the last Make follows Model and stays. The number in the heading counts the
    // rows kept, hence "EXIF (3)".
    model.Build({Item("", "ExifTool Version", "12.57"), Item("EXIF", "Make", "Canon", 271),
                 Item("EXIF", "Make", "Canon", 271), Item("EXIF", "Model", "EOS", 272),
                 Item("EXIF", "Make", "Canon", 271), Item("XMP", "Warning", "odd")});
    EXPECT_EQ(Texts(model), (QStringList{"ExifTool Version|12.57", "EXIF (3)|", " Make|Canon", " Model|EOS",
                                         " Make|Canon", "XMP (1)|", " Warning|odd"}))
        << "only a repeat of the line just before collapses";
    // The tag without a group takes top-level row 0, so EXIF is row 1 and XMP row 2.
    const QModelIndex exif = model.index(1, 0);
    // The key leaves out the count shown in the heading, so it stays the same for an image with
    // another number of tags.
    EXPECT_EQ(TImageDataModel::Key(exif), "EXIF");
    EXPECT_EQ(TImageDataModel::Key(model.index(0, 0, exif)), "EXIF-Make");
    EXPECT_TRUE(model.index(0, 1, model.index(2, 0)).data(TImageDataModel::IsErrorRole).toBool());

    struct Case {
        int Format;
        const char *Make, *NoId;
    };
    // 271 is 256 + 15, which is 0x010F when padded to four hexadecimal digits. The version line
    // has no id, so no format may put a prefix before it.
    const Case cases[] = {{TImageDataModel::tfNone, "Make", "ExifTool Version"},
                          {TImageDataModel::tfDecimal, "271: Make", "ExifTool Version"},
                          {TImageDataModel::tfHexadecimal, "0x010F: Make", "ExifTool Version"}};
    for (const Case &c : cases) {
        // The format is changed on the finished tree without a second Build, so the rows already
        // there must change their text.
        model.SetTagIdFormat(c.Format);
        EXPECT_EQ(model.index(0, 0, model.index(1, 0)).data().toString(), c.Make);
        EXPECT_EQ(model.index(0, 0).data().toString(), c.NoId);
    }
}

TEST(MetadataTree, FolderImagesOnGroupsAndTheHeaderColour)
{
    // The using declarations make the protected initStyleOption callable from the test and take
    // over the base constructors.
    struct Probe : TMetadataTreeDelegate {
        using TMetadataTreeDelegate::initStyleOption;
        using TMetadataTreeDelegate::TMetadataTreeDelegate;
    };
    // The model is declared before the view so that it is destroyed after it.
    TImageDataModel model;
    model.Build({Item("", "ExifTool Version", "12.57"), Item("EXIF", "Make", "Canon", 271)});
    QTreeView view;
    auto *header = new TMetadataTreeHeader(&view);
    view.setHeader(header);
    view.setModel(&model);
    Probe delegate(&view);
    view.resize(400, 200);
    const QModelIndex exif = model.index(1, 0);
    // The focus flag is set before the delegate sees the option, so its absence afterwards shows
    // that the delegate removed it. Each call starts from a fresh option, which keeps an icon from
    // one index out of the next check.
    const auto option = [&](const QModelIndex &index) {
        QStyleOptionViewItem item;
        item.state |= QStyle::State_HasFocus;
        delegate.initStyleOption(&item, index);
        return item;
    };
    // Icons are compared as 16 pixel images taken from the view's own style, so the check holds
    // whichever style is in use.
    const auto image = [&](QStyle::StandardPixmap pixmap) {
        return view.style()->standardIcon(pixmap, nullptr, &view).pixmap(16).toImage();
    };
    EXPECT_FALSE(option(exif).state.testFlag(QStyle::State_HasFocus)) << "the row gets one rectangle of its own";
    EXPECT_EQ(option(exif).icon.pixmap(16).toImage(), image(QStyle::SP_DirClosedIcon));
    view.expand(exif);
    EXPECT_EQ(option(exif).icon.pixmap(16).toImage(), image(QStyle::SP_DirOpenIcon));
    EXPECT_TRUE(option(model.index(1, 1)).icon.isNull()) << "the value column has no folder";
    // This tag sits at the top level like a group does, so depth alone cannot decide which rows
    // get a folder.
    EXPECT_TRUE(option(model.index(0, 0)).icon.isNull()) << "a tag has no folder";
    EXPECT_TRUE(option(model.index(0, 0, exif)).icon.isNull());

    header->SetHeaderColor(QColor(10, 120, 200));
    view.show();
    QImage shot(header->size(), QImage::Format_RGB32);
    header->render(&shot);
    // The first section starts at x 0, so its size is also its right edge. Six pixels inside that
    // edge at half height lies away from the left-aligned caption and the dividing line, leaving
    // plain background to compare.
    EXPECT_EQ(shot.pixelColor(header->sectionSize(0) - 6, header->height() / 2), QColor(10, 120, 200));
}

TEST(MetadataPane, GroupStatesAndTheSelectedTagCarryOverToTheNextImage)
{
    TfrmLodestampMain window;
    ASSERT_NE(window.MetadataPane, nullptr);
    TMetadataPane &pane = *window.MetadataPane;
    TExifTool &tool = *pane.ExifTool();
    // The text goes through the parser directly, so no ExifTool process is needed. A dash in place
    // of the number marks a tag without an id.
    tool.ParseOutput("---- EXIF ----\n271 Make : Canon\n272 Model : EOS\n---- File ----\n- FileName : a.jpg\n");
    QTreeView &tree = *pane.tvImageData;
    const TImageDataModel &model = *pane.Model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(tree.isExpanded(model.index(0, 0)));
    // The tag is made current while its group is open, and the group is closed afterwards. In the
    // other order, scrolling to the current tag could open the group again.
    tree.setCurrentIndex(model.index(0, 0, model.index(0, 0)));
    tree.setExpanded(model.index(0, 0), false);

    // Clearing empties the model and invalidates its indexes, so the closed groups and the current
    // tag can only survive as something other than indexes, such as their keys.
    pane.OnImageInfoClearing();
    EXPECT_EQ(model.rowCount(), 0);
    // Groups and tags come back in another order: EXIF moves from row 0 to row 1, and so does Make
    // inside it. Restoring by row number would therefore pick the wrong ones.
    tool.ParseOutput("---- XMP ----\n- Title : t\n---- EXIF ----\n272 Model : R5\n271 Make : Canon\n");
    ASSERT_EQ(model.rowCount(), 2);
    QModelIndex exif, xmp;
    // The conditional expression chooses which of the two variables is assigned, so the test does
    // not depend on the order of the groups.
    for (int row = 0; row < 2; ++row)
        (model.GroupName(model.index(row, 0)) == "EXIF" ? exif : xmp) = model.index(row, 0);
    EXPECT_FALSE(tree.isExpanded(exif)) << "a group the user closed stays closed";
    EXPECT_TRUE(tree.isExpanded(xmp)) << "a group never seen opens";
    EXPECT_EQ(TImageDataModel::Key(tree.currentIndex()), "EXIF-Make");
}

TEST(MetadataPane, ReadsTheSidecarOrTheThmWithTheRealExifTool)
{
    if (!QFile::exists(QLatin1String(ExifToolProgram)))
        GTEST_SKIP() << "ExifTool is not installed";
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(jpeg, "JPEG"));
    QFile sidecar(dir.filePath(QStringLiteral("a.xmp")));
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                  "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='Sidecar label'/>"
                  "</rdf:RDF></x:xmpmeta>");
    sidecar.close();
    const QString crw = dir.filePath(QStringLiteral("b.crw"));
    QFile raw(crw);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("not a raw file");
    raw.close();
    // The format is named explicitly because the suffix .thm does not tell Qt which writer to use.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("b.thm")), "JPEG"));

    TfrmLodestampMain window;
    TMetadataPane &pane = *window.MetadataPane;
    pane.ExifTool()->SetPath(QLatin1String(ExifToolProgram));
    window.Action(QStringLiteral("acImageInfoGroupByNone"))->setChecked(true);
    auto image = ImageFor(jpeg);
    pane.RefreshImageInfo(image.get(), false);
    QAction *sidecarData = window.Action(QStringLiteral("acImageInfoShowSidecarData"));
    EXPECT_TRUE(sidecarData->isVisible());
    // The File Name tag names the file ExifTool really read, which makes it the probe for all
    // three sources. The model is checked with no wait in between, so RefreshImageInfo has to be
    // finished when it returns.
    EXPECT_EQ(ValueOf(*pane.Model(), QStringLiteral("File Name")), "a.jpg");
    EXPECT_TRUE(pane.memoErrors->isHidden());
    sidecarData->trigger();
    pane.RefreshImageInfo(image.get(), false);
    EXPECT_EQ(ValueOf(*pane.Model(), QStringLiteral("File Name")), "a.xmp");
    EXPECT_EQ(ValueOf(*pane.Model(), QStringLiteral("Label")), "Sidecar label");

    auto crwImage = ImageFor(crw);
    // There is no b.xmp, so the sidecar command disappears, and the thumbnail file beside the raw
    // file is read in its place.
    pane.RefreshImageInfo(crwImage.get(), false);
    EXPECT_FALSE(sidecarData->isVisible());
    EXPECT_EQ(ValueOf(*pane.Model(), QStringLiteral("File Name")), "b.thm");

    auto missing = ImageFor(dir.filePath(QStringLiteral("gone.jpg")));
    pane.RefreshImageInfo(missing.get(), false);
    EXPECT_TRUE(pane.pnlInfo->isHidden());
}

TEST(MetadataPane, HexDumpPageIsShownAndCannotBeLeft)
{
    ASSERT_TRUE(ChromiumPrepared);
    if (!QFile::exists(QLatin1String(ExifToolProgram)))
        GTEST_SKIP() << "ExifTool is not installed";
    QTemporaryDir dir;
    // The name contains a tag and an entity, characters that have a meaning in HTML, so the page
    // has to be built correctly around such a name too.
    const QString jpeg = dir.filePath(QStringLiteral("<b>dump&amp;.jpg"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(jpeg, "JPEG"));
    TfrmLodestampMain window;
    TMetadataPane &pane = *window.MetadataPane;
    pane.ExifTool()->SetPath(QLatin1String(ExifToolProgram));
    window.Action(QStringLiteral("acImageInfoShowHexdump"))->setChecked(true);
    window.show();
    auto image = ImageFor(jpeg);
    bool loaded = false;
    pane.RefreshImageInfo(image.get(), false);
    auto *view = qobject_cast<TMetadataWebView *>(pane.webImageData);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(pane.tvImageData->isHidden());
    // Loading is asynchronous and its signal needs the event loop, so the handler can be attached
    // after the refresh. A load that fails leaves the flag false, and the wait below then runs to
    // its limit.
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    EXPECT_EQ(view->url(), QUrl::fromLocalFile(TMetadataPane::ImageInfoPagePath()));
    QString text;
    bool done = false;
    // The script's answer arrives later through the callback. A separate flag marks its arrival,
    // since the text alone could rightly be empty.
    view->page()->runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant &v) {
        text = v.toString();
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_TRUE(text.contains(QStringLiteral("JPEG"))) << text.left(200).toStdString();

    // The counter is compared with its value before the attempt, as earlier loading may have
    // raised it. Waiting for it to rise matters: checked at once, the address would be unchanged
    // simply because nothing had been tried yet.
    const int refused = view->DumpPage()->Refused;
    view->page()->runJavaScript(QStringLiteral("location.href = 'http://127.0.0.1:9/';"));
    ASSERT_TRUE(WaitFor([&] { return view->DumpPage()->Refused > refused; }));
    EXPECT_EQ(view->url(), QUrl::fromLocalFile(TMetadataPane::ImageInfoPagePath()));
}

TEST(MetadataPane, FilterCommandsMenusAndLabelsAreWired)
{
    TfrmLodestampMain window;
    TMetadataPane &pane = *window.MetadataPane;
    EXPECT_EQ(window.Action(QStringLiteral("acFilesSearchNext"))->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(window.Action(QStringLiteral("acFilesSearch"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));

    // The rating submenu is built when it opens; its ">= 3" turns the filter on.
    emit pane.subFilesFilterRating->aboutToShow();
    QAction *three = nullptr;
    for (QAction *item : pane.subFilesFilterRating->actions())
        if (item->text() == ">= 3")
            three = item;
    ASSERT_NE(three, nullptr);
    three->trigger();
    EXPECT_TRUE(window.Action(QStringLiteral("acFilesFilterEnabled"))->isChecked());
    EXPECT_EQ(pane.lblFilterFlatModeInfo->text(), "Filter activated");
    EXPECT_EQ(pane.lblFilterFlatModeInfo2->text(), "(Rating >= 3)");
    EXPECT_FALSE(pane.lblFilterFlatModeInfo2->isHidden());
    // The filter's tool tip shows the conditions as they stand, line by line,
    // never read as markup.
    emit pane.subTBFilesFilter->aboutToShow();
    QTextDocument tip;
    tip.setHtml(pane.subTBFilesFilter->toolTip());
    // Turning the tool tip back into plain text must give the hint unchanged, which fails if a
    // comparison sign in a condition is taken for markup. The hint ends its lines with a carriage
    // return and line feed, the document with a line feed only.
    EXPECT_EQ(tip.toPlainText(), pane.Filters().FilterHint().replace("\r\n", "\n"));
    emit pane.subFilesFilterRating->aboutToShow();
    // The submenu has now been opened twice; adding to the old entries would have given 24.
    EXPECT_EQ(pane.subFilesFilterRating->actions().size(), 12) << "rebuilt, not appended to";

    // The main menu's copy has the same commands and submenus of its own
    // that show the same filter state.
    ASSERT_NE(pane.subFilesFilter2, nullptr);
    EXPECT_EQ(pane.subFilesFilter2->title(), "Filter");
    EXPECT_EQ(pane.subFilesFilter2->actions().size(), pane.subTBFilesFilter->actions().size());
    EXPECT_TRUE(pane.subFilesFilter2->actions().contains(pane.subFilesFilterRating1->menuAction()));
    EXPECT_TRUE(pane.subFilesFilter2->actions().contains(pane.subFilesFilterFiletype1->menuAction()));
    EXPECT_TRUE(pane.subFilesFilter2->actions().contains(pane.subFilesFilterTemplates1->menuAction()));
    emit pane.subFilesFilterRating1->aboutToShow();
    QStringList checked;
    for (QAction *item : pane.subFilesFilterRating1->actions())
        if (item->isChecked())
            checked << item->text();
    // Comparing the whole list proves that the rating is checked and that no other entry is.
    EXPECT_EQ(checked, QStringList{">= 3"});

    window.Action(QStringLiteral("acFilesFilterEnabled"))->trigger();
    EXPECT_FALSE(pane.Filters().IsFilterEnabled());
    EXPECT_TRUE(pane.lblFilterFlatModeInfo->isHidden());

    // Data-source view: one source checked, the filtered action names it; a
    // click on the checked filtered action returns to all sources.
    window.Action(QStringLiteral("acImageDataShowIPTC"))->trigger();
    EXPECT_EQ(pane.DataSourceView(), 2);
    QAction *filtered = window.Action(QStringLiteral("acImageDataShowFiltered"));
    EXPECT_TRUE(filtered->isChecked());
    EXPECT_EQ(filtered->text(), "IPTC");
    EXPECT_FALSE(window.Action(QStringLiteral("acImageDataShowAll"))->isChecked());
    filtered->trigger();
    EXPECT_EQ(pane.DataSourceView(), 0);
    EXPECT_TRUE(window.Action(QStringLiteral("acImageDataShowAll"))->isChecked());
    // Triggering a checkable action checks it first, so the pane has to uncheck it again when
    // there is no source to return from.
    filtered->trigger();
    EXPECT_EQ(pane.DataSourceView(), 0) << "unchecked, it stays on all sources";
    EXPECT_FALSE(filtered->isChecked());

    // The IPTC code page for reading: a refused preview changes nothing, a
    // chosen one reaches every listed record and ExifTool.
    TimageData record;
    record.SetFileName(QStringLiteral("/nowhere/a.jpg"));
    pane.AllImages = [&] { return QList<TimageData *>{&record}; };
    // A preview result of 0 means that the user declined; any other result is the code page to
    // use.
    pane.PreviewIptcCodePage = [](int) { return 0; };
    const int before = pane.ExifTool()->IptcCodePage;
    pane.IptcCodePageClicked(1251);
    EXPECT_EQ(pane.ExifTool()->IptcCodePage, before);
    pane.PreviewIptcCodePage = [](int codePage) { return codePage; };
    pane.IptcCodePageClicked(1251);
    EXPECT_EQ(pane.ExifTool()->IptcCodePage, 1251);
    EXPECT_EQ(record.GetIptcCodePage(), 1251);
    // Choosing a code page also concerns this global default, so it is put back to 0 for the tests
    // that follow in the same process.
    GDefaultIptcCodePage = 0;
}
