// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/MsMultiPartFormDataStream.h"

#include "foundation/FileRoutines.h"
#include "foundation/HttpClient.h"

#include "CommunityFakes.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A time whose month, day, hour, minute and second have one digit and whose milliseconds have two,
// so that a lost leading zero would shorten the boundary.
const TDateTime Made = testsupport::EncodeDateTime(2024, 3, 7, 9, 5, 3, 42);
// 27 hyphens and 15 digits: month 03, day 07, year 24, then 09, 05, 03 and the milliseconds as
// 042.
const QByteArray B = "---------------------------030724090503042";

QByteArray Body(TMsMultiPartFormDataStream &stream)
{
    // readAll starts at the current position, so a stream that is not at 0 would give only its
    // tail. Adding parts must therefore leave the read position alone, and Clear must put it back
    // to 0.
    EXPECT_EQ(stream.pos(), 0);
    return stream.readAll();
}

} // namespace

TEST(MultiPart, TheBoundaryIsFortyTwoCharactersOfTheTimeItWasMade)
{
    const TMsMultiPartFormDataStream stream(Made);
    EXPECT_EQ(stream.Boundary(), B);
    EXPECT_EQ(stream.Boundary().size(), 42);
    EXPECT_EQ(stream.ContentType(), "multipart/form-data; boundary=" + B);
    EXPECT_EQ(TMsMultiPartFormDataStream().Boundary().size(), 42);
}

TEST(MultiPart, FieldsAndAFilePartFollowEachOtherByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a b.jpg"));
    // The line break inside the content must come through as data. The length counts 2 + 4 + 2 + 2
    // = 10 bytes.
    testsupport::writeFile(path, QByteArray("\xFF\xD8jpeg\r\n\xFF\xD9", 10));
    TMsMultiPartFormDataStream stream(Made);
    stream.AddField("a", "1");
    // Percent signs, quotes and line breaks in a value are sent unchanged; the escaping tested
    // further down concerns names only.
    stream.AddField("b", "100% \"quoted\"\r\nnext");
    // An empty value still makes a part: the blank line after its header is followed directly by
    // the line break of the next delimiter.
    stream.AddField("empty", "");
    stream.AddFilePart("file", path, "image/jpeg");
    stream.CloseBody();
    // CloseBody sets the flag back although three fields came before it, which is why the field
    // added after Clear below starts without a line break.
    EXPECT_TRUE(stream.FirstPart());
    const QByteArray expected = "--" + B + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
                                + "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n"
                                + "100% \"quoted\"\r\nnext"
                                + "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n"
                                + "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.jpg\""
                                + "\r\nContent-Type: image/jpeg\r\n\r\n" + QByteArray("\xFF\xD8jpeg\r\n\xFF\xD9", 10)
                                + "\r\n--" + B + "--\r\n";
    // The size already includes the file's bytes before any of them has been read through the
    // stream.
    EXPECT_EQ(stream.size(), expected.size());
    EXPECT_EQ(Body(stream), expected);
    // Read again from the start, in small pieces, as the transfer does.
    ASSERT_TRUE(stream.seek(0));
    QByteArray pieces;
    // Seven bytes is less than the 10 bytes of the file and less than each header, so reads stop
    // and resume in the middle of parts and run across their borders.
    char buffer[7];
    for (qint64 n; (n = stream.read(buffer, sizeof buffer)) > 0;)
        pieces.append(buffer, n);
    EXPECT_EQ(pieces, expected);

    // Emptied after CloseBody: the next field is a first one again.
    stream.Clear();
    EXPECT_EQ(stream.size(), 0);
    stream.AddField("x", "y");
    stream.CloseBody();
    EXPECT_TRUE(Body(stream).startsWith("--" + B + "\r\n"));
}

TEST(MultiPart, AFirstFilePartStartsWithALineBreak)
{
    QTemporaryDir dir;
    // With an empty file the part is headers and a blank line, then at once the closing delimiter.
    const QString empty = dir.filePath(QStringLiteral("x.jpg"));
    testsupport::writeFile(empty, QByteArray());
    TMsMultiPartFormDataStream stream(Made);
    stream.AddFilePart("image", empty, "image/jpeg");
    EXPECT_TRUE(stream.FirstPart()); // a file part leaves it alone
    stream.CloseBody();
    EXPECT_EQ(Body(stream), "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"x.jpg\""
                                + "\r\nContent-Type: image/jpeg\r\n\r\n" + "\r\n--" + B + "--\r\n");
}

TEST(MultiPart, NamesCannotAddHeadersOrParts)
{
    QTemporaryDir dir;
    // The name holds a quote and two line breaks, so it needs a file system that allows them.
    const QString source = dir.filePath(QStringLiteral("x\".jpg\r\n\r\nbody"));
    testsupport::writeFile(source, "z");
    TMsMultiPartFormDataStream stream(Made);
    stream.AddField("a\"\r\nX-Evil: 1", "v");
    stream.AddFilePart("f", source, "image/jpeg\r\nX-Evil: 2");
    stream.CloseBody();
    const QByteArray body = Body(stream);
    // In names a quote becomes %22 and a line break %0D%0A, so the text after it stays inside the
    // quoted name.
    EXPECT_TRUE(body.contains("name=\"a%22%0D%0AX-Evil: 1\"\r\n"));
    EXPECT_TRUE(body.contains("filename=\"x%22.jpg%0D%0A%0D%0Abody\"\r\n"));
    // The content type is not quoted, so its line breaks are dropped instead of encoded and the
    // rest runs on in the same line.
    EXPECT_TRUE(body.contains("Content-Type: image/jpegX-Evil: 2\r\n"));
    EXPECT_EQ(body.count("\r\nX-Evil"), 0);
}

TEST(MultiPart, AFileThatCannotBeOpenedAddsNothing)
{
    TMsMultiPartFormDataStream stream(Made);
    stream.AddField("a", "1");
    // The size must stay the same after the exception: a part header written before the file is
    // opened would remain in the body.
    const qint64 size = stream.size();
    EXPECT_THROW(stream.AddFilePart("file", QStringLiteral("/no/such/file.jpg"), "image/jpeg"), EFOpenError);
    EXPECT_EQ(stream.size(), size);
}

TEST(MultiPart, TheFileIsReadWhileTheBodyIsSent)
{
    communitytest::FakeCommunityServer server;
    server.On("upload", "ok");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    // 3145745 bytes; the odd 17 makes the last block a partial one for any even block size.
    const QByteArray content(3 * 1024 * 1024 + 17, 'j');
    testsupport::writeFile(path, content);
    TMsMultiPartFormDataStream stream(Made);
    stream.AddField("title", "T");
    stream.AddFilePart("image", path, "image/jpeg");
    stream.CloseBody();
    const std::unique_ptr<THttpClient> http = CreateHttpClient();
    EXPECT_EQ(http->Post(server.Base() + "upload", stream, stream.ContentType()), "ok");
    const communitytest::TRequest request = server.Requests().back();
    ASSERT_EQ(request.Parts.size(), 2u);
    EXPECT_EQ(request.Parts[1].FileName, "big.jpg");
    EXPECT_EQ(request.Parts[1].Content.size(), size_t(content.size()));

    // A file that shrank since it was added fails the request instead of
    // sending a short body.
    QFile file(path);
    // The stream was built with 3145745 content bytes, and now only 100 can be read.
    ASSERT_TRUE(file.resize(100));
    try {
        (void)http->Post(server.Base() + "upload", stream, stream.ContentType());
        ADD_FAILURE() << "a short body was sent";
    } catch (const EHttpConnectionError &) {
        ADD_FAILURE() << "a local read error is no connection failure";
    } catch (const EHttpError &) {
    }
}

// The fake service answers a body without its closing boundary at once, as
// it answers a body cut short: a client that sends one never waits for the
// test's end.
TEST(MultiPart, TheFakeServiceAnswersABodyWithoutItsClosingBoundary)
{
    communitytest::FakeCommunityServer server;
    server.On("upload", "ok");
    const std::unique_ptr<THttpClient> http = CreateHttpClient();
    // Puts a limit on the wait, so that a missing answer ends the test instead of blocking it.
    http->SetReadTimeout(30000);
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with a file part" : "fields only");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        testsupport::writeFile(path, QByteArray(5000, 'j'));
        // CloseBody is left out on purpose in both rounds: the body ends after the field's value
        // or after the 5000 file bytes.
        TMsMultiPartFormDataStream stream(Made);
        stream.AddField("title", "T");
        if (withFile)
            stream.AddFilePart("image", path, "image/jpeg");
        try {
            (void)http->Post(server.Base() + "upload", stream, stream.ContentType());
        } catch (const EHttpConnectionError &e) {
            ADD_FAILURE() << "no answer: " << e.what();
        } catch (const EHttpError &) {
            // A refusal is an answer too.
        }
    }
}
