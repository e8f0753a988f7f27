// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the window with unsaved edits: the question comes, Yes saves into
// the files and then closes, No closes without writing, Cancel keeps all;
// also when the editor is open or a save is running at the close request.
#include "WindowJourneySupport.h"

#include "dialogs/FieldControls.h"
#include "dialogs/ufrmEditLocation.h"
#include "foundation/Strings.h"
#include "foundation/ui/MessageDialog.h"
#include "mainwindow/ProgramMain.h"

#include <QAction>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <future>

using windowjourney::WindowJourney;

namespace {

struct TCloseCase {
    int Answer;
    bool Closes;
    bool Written;
};
const TCloseCase CloseCases[] = {{mrYes, true, true}, {mrNo, true, false}, {mrCancel, false, false}};

} // namespace

TEST_F(WindowJourney, ExitWithAChangedRatingAsks)
{
    for (const TCloseCase &c : CloseCases) {
        SCOPED_TRACE(c.Answer);
        MakeJpeg(QStringLiteral("one.jpg"));
        OpenFolder();
        SelectFiles({QStringLiteral("one.jpg")});
        Window->Action(QStringLiteral("acFilesRating1"))->trigger();
        ASSERT_EQ(Edits->ChangedCount(), 1);
        TMessageDialogScript script{c.Answer};
        Window->Action(QStringLiteral("acApplicationExit"))->trigger();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_EQ(script.Texts()[0], GetUiText(25));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->isVisible() == !c.Closes; }, 20000));
        EXPECT_EQ(Tag(QStringLiteral("one.jpg"), QStringLiteral("XMP:Rating")), c.Written ? "1" : "");
        EXPECT_EQ(Edits->ChangedCount(), c.Written ? 0 : 1);
        EXPECT_EQ(script.Unscripted(), 0);
        Window.reset();
        QFile::remove(Dir.filePath(QStringLiteral("one.jpg")));
    }
}

// The system ends the program (a termination signal): no question, the
// window closes and the changed image is left as it was on disk. A message
// that is open at that moment is dismissed first.
TEST_F(WindowJourney, EndedByTheSystemClosesWithoutAskingOrWriting)
{
    MakeJpeg(QStringLiteral("one.jpg"));
    OpenFolder();
    SelectFiles({QStringLiteral("one.jpg")});
    Window->Action(QStringLiteral("acFilesRating3"))->trigger();
    ASSERT_EQ(Edits->ChangedCount(), 1);
    TMessageDialogScript script{mrYes};
    // A message box of its own stands open when the request comes.
    QMessageBox open(QMessageBox::Information, QStringLiteral("Lodestamp"), QStringLiteral("open"),
                     QMessageBox::Ok, Window.get());
    QTimer::singleShot(0, Window.get(), [&] { Window->EndBySystem(QStringLiteral("SIGTERM")); });
    open.exec();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->isVisible(); }, 20000));
    EXPECT_TRUE(script.Requests().empty());
    EXPECT_EQ(Tag(QStringLiteral("one.jpg"), QStringLiteral("XMP:Rating")), "");
    EXPECT_EQ(Edits->ChangedCount(), 1);
}

// A desktop logout asks about changed images only when the session lets the
// program ask; Cancel keeps the session, No lets it end without writing.
TEST_F(WindowJourney, ALogoutAsksWhenTheSessionAllowsIt)
{
    MakeJpeg(QStringLiteral("one.jpg"));
    OpenFolder();
    SelectFiles({QStringLiteral("one.jpg")});
    Window->Action(QStringLiteral("acFilesRating4"))->trigger();
    {
        TMessageDialogScript script{mrYes};
        EXPECT_TRUE(Window->CommitSessionData(false));
        EXPECT_TRUE(script.Requests().empty());
    }
    for (const auto &[answer, goesOn] : {std::pair{int(mrCancel), false}, std::pair{int(mrNo), true}}) {
        TMessageDialogScript script{answer};
        EXPECT_EQ(Window->CommitSessionData(true), goesOn);
        EXPECT_EQ(script.Texts(), QStringList{GetUiText(25)});
    }
    EXPECT_EQ(Tag(QStringLiteral("one.jpg"), QStringLiteral("XMP:Rating")), "");
}

// The session manager ends the session with a quit of the whole program,
// after the logout's question (or without one, when it allowed none): the
// window closes without asking again and writes no image.
TEST_F(WindowJourney, TheSessionsEndClosesWithoutAskingAgain)
{
    MakeJpeg(QStringLiteral("one.jpg"));
    OpenFolder();
    SelectFiles({QStringLiteral("one.jpg")});
    Window->Action(QStringLiteral("acFilesRating2"))->trigger();
    ASSERT_EQ(Edits->ChangedCount(), 1);
    FollowSessionEnd(*qApp, *Window);
    TMessageDialogScript script{mrCancel};
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->isVisible(); }, 20000));
    EXPECT_TRUE(script.Requests().empty()) << script.Texts().join(u'\n').toStdString();
    EXPECT_EQ(Tag(QStringLiteral("one.jpg"), QStringLiteral("XMP:Rating")), "");
}

// The close request comes while the editor is open: the window stays until
// the editor is done, then asks about every edit, the editor's too.
TEST_F(WindowJourney, CloseWhileTheEditorIsOpenAsksWhenItIsDone)
{
    for (const TCloseCase &c : CloseCases) {
        SCOPED_TRACE(c.Answer);
        MakeJpeg(QStringLiteral("one.jpg"));
        OpenFolder();
        SelectFiles({QStringLiteral("one.jpg")});
        Window->Action(QStringLiteral("acFilesRating2"))->trigger();
        TMessageDialogScript script{c.Answer};
        bool editorSeen = false;
        TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
            auto *editor = dynamic_cast<TfrmEditLocation *>(&dialog);
            if (!editor)
                return int(mrCancel);
            editorSeen = true;
            EXPECT_FALSE(Window->close());
            QTest::qWait(0);
            EXPECT_TRUE(Window->isVisible());
            EXPECT_TRUE(script.Requests().empty());
            auto *caption = qobject_cast<QPlainTextEdit *>(FindFieldControl(editor, fiCaption));
            EXPECT_NE(caption, nullptr);
            if (caption)
                caption->setPlainText(QStringLiteral("Harbour at dawn"));
            editor->accept();
            return editor->result();
        };
        Window->Action(QStringLiteral("acFilesEditLocation"))->trigger();
        ASSERT_TRUE(editorSeen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return script.Texts().size() == qsizetype(1); }, 5000));
        EXPECT_EQ(script.Texts()[0], GetUiText(25));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->isVisible() == !c.Closes; }, 20000));
        EXPECT_EQ(Tag(QStringLiteral("one.jpg"), QStringLiteral("XMP:Rating")), c.Written ? "2" : "");
        EXPECT_EQ(Tag(QStringLiteral("one.jpg"), QStringLiteral("XMP:Description")),
                  c.Written ? "Harbour at dawn" : "");
        if (!c.Closes)
            EXPECT_EQ(ImageDataVariantText(Record(QStringLiteral("one.jpg")).GetItemValue(fiCaption)),
                      QStringLiteral("Harbour at dawn"));
        TfrmLodestampMain::DialogRunner = nullptr;
        Window.reset();
        QFile::remove(Dir.filePath(QStringLiteral("one.jpg")));
    }
}

// The close request comes while a save runs: the run takes no further image,
// and once it has stopped the question asks about what is left.
TEST_F(WindowJourney, CloseWhileASaveRunsAsksAboutWhatIsLeft)
{
    for (const TCloseCase &c : CloseCases) {
        SCOPED_TRACE(c.Answer);
        MakeJpeg(QStringLiteral("a.jpg"));
        MakeJpeg(QStringLiteral("b.jpg"));
        OpenFolder();
        SelectFiles({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        Window->Action(QStringLiteral("acFilesRating3"))->trigger();
        ASSERT_EQ(Edits->ChangedCount(), 2);
        Edits->WorkerCount = 1;
        const TSaveFunction save = Edits->SaveFunction;
        // The worker asks for the close and waits until the UI thread has
        // made it: an atomic and a future, which ThreadSanitizer follows.
        std::atomic<bool> requested = false;
        std::promise<void> closed;
        std::future<void> closedFuture = closed.get_future();
        Edits->SaveFunction = [&](TimageData &image, TImageDataLogItems &log, TExifToolSession &exifTool) {
            if (!requested.exchange(true))
                closedFuture.wait();
            return save(image, log, exifTool);
        };
        QTimer closer;
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!requested.load())
                return;
            closer.stop();
            EXPECT_FALSE(Window->close());
            closed.set_value();
        });
        closer.start();
        TMessageDialogScript script{c.Answer};
        Window->Action(QStringLiteral("acSaveChanges"))->trigger();
        ASSERT_TRUE(requested.load());
        ASSERT_TRUE(QTest::qWaitFor([&] { return script.Texts().size() == qsizetype(1); }, 20000));
        EXPECT_EQ(script.Texts()[0], GetUiText(25));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->isVisible() == !c.Closes; }, 20000));
        // The image the run had taken is saved whatever the answer.
        EXPECT_EQ(Tag(QStringLiteral("a.jpg"), QStringLiteral("XMP:Rating")), "3");
        EXPECT_EQ(Tag(QStringLiteral("b.jpg"), QStringLiteral("XMP:Rating")), c.Written ? "3" : "");
        Window.reset();
        QFile::remove(Dir.filePath(QStringLiteral("a.jpg")));
        QFile::remove(Dir.filePath(QStringLiteral("b.jpg")));
    }
}
