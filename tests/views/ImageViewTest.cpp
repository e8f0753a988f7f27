// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewsFixtures.h"
#include "imagedata/ImageLayer.h"
#include "views/ImageOrientation.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace viewsfixtures;

namespace {

// Runs the event loop while it waits, so that posted events and queued calls still reach this
// thread; a plain sleep would hold them back. After 3000 rounds, at least six seconds of sleeping,
// it returns without a word, so callers must still check the state they waited for.
void WaitFor(const std::function<bool()> &done)
{
    // Bounded only as a guard against a hang; the condition decides.
    for (int i = 0; i < 3000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // With no events pending the call above returns at once, and the sleep keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
}

// A preview over a fake reader that counts reads, can hold a file's read
// until released, and gives each file a picture of its own width.
class ImageViewTest : public ::testing::Test {
protected:
    // Gives the view a panel of known size and replaces the reading of files with a function the
    // tests control. The rest of the fixture steers that function through FHeld and watches it
    // through FReads.
    void SetUp() override
    {
        FPanel.resize(800, 600);
        FPanel.show();
        FView.SetParentPanel(&FPanel);
        // With an effect switched on, a test can tell a picture that came in by a transition from
        // one that was swapped in directly.
        FView.SetTransitionEffect(1);
        FView.OnImageShown = [this](TImageView *) { ++FShownCount; };
        // Runs on another thread than the test: while a held read blocks in here, ShowImage has
        // already returned and the test goes on. The picture is 400 pixels wide plus the code of
        // the name's first letter, so "a.jpg" gives 497 and the width tells which file is on view.
        FView.SetLoader([this](const TViewLoadRequest &request) {
            const QString name = QFileInfo(request.FileName).fileName();
            std::unique_lock guard(FLock);
            // The read is counted and announced before the wait, because WaitReading has to see a
            // read that is being held.
            ++FReads[name];
            FChanged.notify_all();
            // Only the held name waits; other files pass straight through. The wait gives up the
            // lock while it sleeps, so Release can get in and clear the name.
            FChanged.wait(guard, [&] { return FHeld != name; });
            TViewLoadResult result;
            const int width = 400 + int(name.at(0).unicode());
            result.Image = Solid(width, 300, qRgb(name.at(0).unicode(), 0, 0));
            result.StoredSize = result.Image.size();
            return result;
        });
    }
    // A failed assertion can end a test while a read is still held. Without this release the read
    // would go on waiting with nobody left to wake it.
    void TearDown() override { Release(); }

    // Makes the file on first use. Its content does not matter, since the loader above never opens
    // it, but the file must exist because the view blanks for a missing one.
    QString File(const char *name)
    {
        const QString path = FDir.filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(path))
            WriteFile(path, "x");
        return path;
    }
    // Asking for a file that was never read adds an entry of 0 to the map and returns that.
    int Reads(const char *name)
    {
        std::lock_guard guard(FLock);
        return FReads[QString::fromLatin1(name)];
    }
    // Holds one name at a time, and a second call replaces the first. Call it before asking for
    // the picture, since a read that has passed its wait is not stopped any more.
    void Hold(const char *name)
    {
        std::lock_guard guard(FLock);
        FHeld = QString::fromLatin1(name);
    }
    // Blocks until the loader has started on the file. It neither runs the event loop nor gives
    // up, so the request must already have been made.
    void WaitReading(const char *name)
    {
        std::unique_lock guard(FLock);
        FChanged.wait(guard, [&] { return FReads[QString::fromLatin1(name)] > 0; });
    }
    void Release()
    {
        std::lock_guard guard(FLock);
        FHeld.clear();
        FChanged.notify_all();
    }
    // Waits for the prefetch as well as for the shown picture, which is why tests can ask for
    // PrefetchedFileName right after it.
    void Idle()
    {
        WaitFor([this] { return !FView.IsLoading() && FView.PendingFileName().isEmpty(); });
    }
    // sendEvent delivers the key before it returns, so the new zoom can be checked on the next
    // line.
    void Key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(FView.ShownView(), &event);
    }

    QTemporaryDir FDir;
    QWidget FPanel;
    TImageView FView;
    int FShownCount = 0;
    // Guards FReads and FHeld, which the test and the loader's thread share.
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<QString, int> FReads;
    // Bare file name whose read is blocked; empty when nothing is held.
    QString FHeld;
};

} // namespace

TEST_F(ImageViewTest, PrefetchAndKeep)
{
    const QString a = File("a.jpg"), b = File("b.jpg"), c = File("c.jpg");
    FView.ShowImage(a, QString(), 1);
    Idle();
    EXPECT_EQ(FView.ShownFileName(), a);
    EXPECT_EQ(FView.PrefetchedFileName(), QString()); // no next file, no prefetch
    // Showing B moves A from the shown view to the keep view, and the second argument, C, is
    // loaded ahead into the prefetch view.
    FView.ShowImage(b, c, 1);
    Idle();
    EXPECT_EQ(FView.ShownFileName(), b);
    EXPECT_EQ(FView.KeptFileName(), a);
    EXPECT_EQ(FView.PrefetchedFileName(), c);
    EXPECT_EQ(Reads("c.jpg"), 1);

    // Going back to A swaps it in from the keep view: no read, no transition.
    const int shown = FShownCount;
    FView.ShowImage(a, QString(), -1);
    // There is no Idle before these checks: a picture that is already held is on view when
    // ShowImage returns.
    EXPECT_EQ(FView.ShownFileName(), a);
    EXPECT_EQ(FView.KeptFileName(), b);
    EXPECT_EQ(FView.ShownView()->Image().width(), 400 + 'a');
    EXPECT_FALSE(FView.ShownView()->IsTransitionRunning());
    EXPECT_EQ(FShownCount, shown + 1);
    EXPECT_EQ(Reads("a.jpg"), 1);

    // Then C comes from the prefetch view with the transition.
    FView.ShowImage(c, QString(), 1);
    EXPECT_EQ(FView.ShownFileName(), c);
    EXPECT_EQ(FView.ShownView()->Image().width(), 400 + 'c');
    // Has to be checked before Idle, which runs the event loop and could let the transition
    // finish.
    EXPECT_TRUE(FView.ShownView()->IsTransitionRunning());
    // Still one read, the one made for the prefetch.
    EXPECT_EQ(Reads("c.jpg"), 1);
    Idle();
}

TEST_F(ImageViewTest, TheLastRequestWins)
{
    const QString a = File("a.jpg"), b = File("b.jpg"), c = File("c.jpg");
    // Set before the request, so that A's read cannot slip through.
    Hold("a.jpg");
    FView.ShowImage(a, QString(), 1);
    // Makes sure that A's read is really under way. Otherwise B could replace A before it started,
    // and no late result would be left to drop.
    WaitReading("a.jpg");
    FView.ShowImage(b, QString(), 1);
    // Only one request waits behind a running read. C takes the place of B, which is therefore
    // never read.
    FView.ShowImage(c, QString(), 1);
    EXPECT_EQ(FView.PendingFileName(), c);
    Release();
    Idle();
    EXPECT_EQ(FView.ShownFileName(), c);
    EXPECT_EQ(FView.CurrentFileName(), c);
    EXPECT_EQ(FView.ShownView()->Image().width(), 400 + 'c');
    EXPECT_EQ(Reads("b.jpg"), 0);
    // A's late result was dropped: C is the one picture shown.
    EXPECT_EQ(FShownCount, 1);
}

TEST_F(ImageViewTest, MissingFilesBlankTheView)
{
    FView.ShowImage(File("a.jpg"), QString(), 1);
    Idle();
    EXPECT_FALSE(FView.IsEmpty());
    // One path has no file behind it, the other is a real file of a type the preview does not
    // take. Both blank the view before ShowImage returns, and both still report through
    // OnImageShown.
    for (const QString &name : {FDir.filePath("gone.jpg"), File("notes.txt")}) {
        const int shown = FShownCount;
        FView.ShowImage(name, QString(), 1);
        EXPECT_TRUE(FView.IsEmpty());
        EXPECT_EQ(FShownCount, shown + 1);
    }
}

TEST_F(ImageViewTest, ZoomKeys)
{
    FView.ShowImage(File("a.jpg"), QString(), 1);
    Idle();
    struct TCase {
        int From, Key, To;
    };
    const TCase cases[] = {{100, Qt::Key_Plus, 150}, {100, Qt::Key_Equal, 150}, {120, Qt::Key_Minus, 100},
                           {120, Qt::Key_Plus, 150}, {10000, Qt::Key_Plus, 10000}, {1, Qt::Key_Minus, 1}};
    // 120 lies between two steps, so Minus goes to 100 and Plus to 150. At 10000 and at 1 there is
    // no further step, and the key leaves the zoom as it is. The equals key acts like Plus.
    for (const TCase &c : cases) {
        FView.SetZoom(c.From);
        // Stops here if the starting zoom was not taken, so that a wrong start is not mistaken for
        // a wrong step.
        ASSERT_EQ(FView.GetZoom(), c.From);
        Key(c.Key);
        EXPECT_EQ(FView.GetZoom(), c.To) << c.From;
    }
    // The key handler of the owner is asked first.
    int seen = 0;
    // The key is passed by reference, so the owner's handler could change it; this one just notes
    // it.
    FView.OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) { seen = key; };
    Key(Qt::Key_Minus);
    EXPECT_EQ(seen, int(Qt::Key_Minus));
}

TEST_F(ImageViewTest, FitModesFacesAndRawMode)
{
    FView.SetFitMode(fmWidth);
    FView.ShowImage(File("a.jpg"), QString(), 1);
    Idle();
    const int width = 400 + 'a';
    // The expected zoom is the viewport width as a percentage of the picture's 497 pixels, rounded
    // to a whole number.
    EXPECT_EQ(FView.GetZoom(), qRound(100.0 * FView.ShownView()->viewport()->width() / width));
    FView.SetFitMode(fmHeight);
    // A new fit mode applies to the picture already on view, without another call of ShowImage.
    EXPECT_EQ(FView.GetZoom(), qRound(100.0 * FView.ShownView()->viewport()->height() / 300));

    FView.AddRegionRectangle(0.5, 0.25, 0.1, 0.5);
    ASSERT_EQ(FView.ShownView()->Boxes().size(), 1);
    // The region comes as left, top, width and height in fractions of the picture. For 497 x 300
    // that makes 248, 75, 49 and 150, with the part below a whole pixel dropped.
    EXPECT_EQ(FView.ShownView()->Boxes()[0], QRect(width / 2, 75, width / 10, 150));

    const int reads = Reads("a.jpg");
    FView.SetRawLoadMode(rlmEmbeddedPreview);
    EXPECT_EQ(Reads("a.jpg"), reads);
    // Changing to the half-size decode reads the shown file again, and the new picture starts
    // without the old region boxes.
    FView.SetRawLoadMode(rlmDecodeHalfSize);
    Idle();
    EXPECT_EQ(Reads("a.jpg"), reads + 1);
    EXPECT_TRUE(FView.ShownView()->Boxes().isEmpty());
}

TEST(ImageViewLoad, ReadsFilesByTheirKind)
{
    QTemporaryDir dir;
    // A DNG without a second sub-IFD shows its EXIF thumbnail.
    const QString dng = dir.filePath("a.dng");
    // The two pictures differ in size, 32 x 24 for the page and 160 x 120 for the thumbnail, so
    // the size of the result tells which one was taken.
    WriteFile(dng, BuildTiff({RgbPage(Solid(32, 24, qRgb(0, 0, 0))), ThumbnailIfd(Jpeg(Solid(160, 120, qRgb(0, 0, 220))))}));
    TViewLoadResult result = LoadViewImage({dng, rlmEmbeddedPreview, 800});
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_EQ(result.Image.size(), QSize(160, 120));

    // A big JPEG is decoded at the smallest scale that still covers the view.
    const QString jpg = dir.filePath("big.jpg");
    WriteFile(jpg, JpegWithExif(Solid(1600, 1200, qRgb(0, 200, 0)), 6));
    result = LoadViewImage({jpg, rlmEmbeddedPreview, 200});
    // One eighth of 1600 x 1200 is 200 x 150, whose longer side just reaches the 200 asked for.
    // Orientation 6 then turns it to 150 x 200. StoredSize is turned too, but not scaled.
    EXPECT_EQ(result.Image.size(), QSize(150, 200));
    EXPECT_EQ(result.StoredSize, QSize(1200, 1600));
    ASSERT_NE(result.Tags, nullptr);
    // A cover size of 0 asks for the picture at full size.
    result = LoadViewImage({jpg, rlmEmbeddedPreview, 0});
    EXPECT_EQ(result.Image.size(), QSize(1200, 1600));

    // A damaged file gives no picture and says why.
    const QString bad = dir.filePath("bad.jpg");
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    WriteFile(bad, QByteArray("\xFF\xD8\xFF\xDB\x00\x04\x00\x00broken", 14));
    result = LoadViewImage({bad, rlmEmbeddedPreview, 800});
    EXPECT_TRUE(result.Image.isNull());
    EXPECT_FALSE(result.Error.isEmpty());
}

// What cannot be a picture says what it is; a picture under the wrong
// extension is shown by what it holds.
TEST(ImageViewLoad, FilesThatAreNoJpegSayWhatTheyAre)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("empty.jpg"), QByteArray());
    // The extension passes as a picture's, so the loader itself has to notice that this is a
    // folder.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.jpg")));
    QByteArray png;
    {
        // The block closes the buffer before its bytes are written to the file.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Solid(40, 30, qRgb(0, 0, 200)).save(&buffer, "PNG"));
    }
    WriteFile(dir.filePath("png.jpg"), png);
    const struct {
        const char *Name;
        const char *Error; // empty: the picture is shown
    } cases[] = {{"empty.jpg", "is empty"}, {"folder.jpg", "is a folder"}, {"png.jpg", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TViewLoadResult result = LoadViewImage({dir.filePath(c.Name), rlmEmbeddedPreview, 800});
        if (*c.Error) {
            EXPECT_TRUE(result.Image.isNull());
            EXPECT_TRUE(result.Error.contains(QLatin1String(c.Error))) << result.Error.toStdString();
        } else {
            EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
            // The picture is smaller than the 800 asked for and is not enlarged.
            EXPECT_EQ(result.Image.size(), QSize(40, 30));
        }
    }
}

// A camera-sized file (several megabytes, read in one piece) comes in the
// 32-bit format the view paints and scales without converting it, turned by
// its orientation, with the pixels the decoder gives for its bytes.
TEST(ImageViewLoad, BigJpegComesInTheScreenFormat)
{
    QTemporaryDir dir;
    QImage noise(1600, 1200, QImage::Format_RGB888);
    // A fixed start value gives the same noise on every run. Noise hardly compresses, which is
    // what makes the JPEG large enough for this test.
    uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        uchar *line = noise.scanLine(y);
        for (int x = 0; x < noise.width() * 3; ++x) {
            // Unsigned arithmetic wraps around by definition, so the overflow is part of the
            // sequence; the top byte of each value becomes one colour byte.
            seed = seed * 1664525u + 1013904223u;
            line[x] = uchar(seed >> 24);
        }
    }
    const QString jpg = dir.filePath("noise.jpg");
    const QByteArray bytes = JpegWithExif(noise, 6);
    WriteFile(jpg, bytes);
    // Checks the test's own premise: if the file came out small, the rest would not cover a read
    // of this size.
    ASSERT_GT(bytes.size(), 1 << 20);

    const TViewLoadResult result = LoadViewImage({jpg, rlmEmbeddedPreview, 500});
    ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_EQ(result.Image.format(), QImage::Format_RGB32);
    EXPECT_EQ(result.StoredSize, QSize(1200, 1600));
    // Decodes the same bytes directly, with the fast transform and the size limit of the request.
    // The pictures are compared pixel by pixel, so these settings must match what the loader uses.
    TImageLayer layer;
    layer.Params.FastDct = true;
    layer.Params.DecodeMaxSize = 500;
    layer.LoadFromBuffer(bytes);
    // The layer gives the picture as it lies in the file, so the turn by orientation 6 has to be
    // made here.
    const QImage expected = OrientedImage(layer.Image(), 6).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(result.Image.size(), expected.size());
    EXPECT_EQ(result.Image, expected);
}

TEST(ImageViewLoad, DamagedFileBlanksTheShownView)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.jpg"), bad = dir.filePath("bad.jpg");
    WriteFile(good, Jpeg(Solid(64, 48, qRgb(1, 2, 3))));
    WriteFile(bad, QByteArray("\xFF\xD8\xFF\xDB\x00\x04\x00\x00broken", 14));
    QWidget panel;
    panel.resize(300, 200);
    TImageView view;
    view.SetParentPanel(&panel);
    int shown = 0;
    view.OnImageShown = [&](TImageView *) { ++shown; };
    view.ShowImage(good, QString(), 1);
    // This view has no replaced loader and reads real files. OnImageShown serves as the signal
    // that a request is done.
    WaitFor([&] { return shown == 1; });
    EXPECT_FALSE(view.IsEmpty());
    EXPECT_EQ(view.ShownView()->StoredSize(), QSize(64, 48));
    // A failed read also reports through OnImageShown, so the count goes to 2 although there is no
    // picture.
    view.ShowImage(bad, QString(), 1);
    WaitFor([&] { return shown == 2; });
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_EQ(view.GetOrientation(), 0);
    EXPECT_FALSE(view.ShownView()->BlankReason().isEmpty());

    // The view says why it shows nothing; a picture clears that.
    const QString empty = dir.filePath("empty.jpg");
    WriteFile(empty, QByteArray());
    view.ShowImage(empty, QString(), 1);
    WaitFor([&] { return shown == 3; });
    EXPECT_TRUE(view.ShownView()->BlankReason().contains(QLatin1String("is empty")))
        << view.ShownView()->BlankReason().toStdString();
    view.ShowImage(good, QString(), 1);
    WaitFor([&] { return shown == 4; });
    EXPECT_TRUE(view.ShownView()->BlankReason().isEmpty());
}

TEST(ImageViewLoad, ZoomingPastTheDecodedPictureReadsFullSize)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("big.jpg");
    WriteFile(file, "x");
    QWidget panel;
    panel.resize(400, 300);
    panel.show();
    TImageView view;
    view.SetParentPanel(&panel);
    // Atomic because the loader can run on another thread than the checks below.
    std::atomic<int> fullReads{0};
    // The picture is decoded at half its stored size unless asked for all.
    view.SetLoader([&](const TViewLoadRequest &request) {
        TViewLoadResult result;
        // The comparison adds 1 for a full-size request and 0 for any other.
        fullReads += request.CoverSize == 0;
        result.Image = Solid(request.CoverSize == 0 ? 1600 : 800, request.CoverSize == 0 ? 1200 : 600, qRgb(5, 5, 5));
        result.StoredSize = QSize(1600, 1200);
        return result;
    });
    int shown = 0;
    view.OnImageShown = [&](TImageView *) { ++shown; };
    view.ShowImage(file, QString(), 1);
    WaitFor([&] { return shown == 1; });
    EXPECT_EQ(view.ShownView()->Image().width(), 800);
    EXPECT_EQ(view.ShownView()->StoredSize(), QSize(1600, 1200));
    // 50 % of the file's pixels is what the decoded picture holds.
    view.SetZoom(50);
    EXPECT_EQ(fullReads, 0);
    // At 100 percent the view needs 1600 pixels across but holds 800, so it asks the loader again
    // with a cover size of 0.
    view.SetZoom(100);
    // The new zoom counts at once, while the small picture is still on view, and must survive the
    // exchange for the big one.
    EXPECT_EQ(view.GetZoom(), 100);
    WaitFor([&] { return view.ShownView()->Image().width() == 1600; });
    EXPECT_EQ(view.ShownView()->Image().width(), 1600);
    EXPECT_EQ(view.GetZoom(), 100);
    EXPECT_EQ(fullReads, 1);
}
