// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageLayer.h"
#include "imagedata/JpegDcDecoder.h"

#include "imagedata/LibRawApi.h"
#include "platform/Memory.h"
#include "platform/OnDemandLibrary.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <openjpeg.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Loads a picture from a JPEG, JPEG 2000, RAW or other Qt-readable file into FImage, and
// resamples, turns, frames and saves it as JPEG. The load methods pick a decoder by extension or
// by content; the decoder checks the pixel count, sets FImage and FStoredSize, and leaves the EXIF
// orientation in Params without turning the picture. Params is both input (target size, RAW
// options, quality) and output (orientation, and the JPEG markers that EncodeJpeg puts back).
// Failed loading and saving ends in an EImageError, so a load clears the old picture first.
[[noreturn]] void Fail(const QString &text)
{
    throw EImageError(text.toStdString());
}

// Divides instead of multiplying, so huge sizes from a damaged header cannot overflow the test.
// Zero and negative sizes are refused first, which also keeps the divisor above zero.
void CheckPixelCount(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        Fail(QStringLiteral("The image has no pixels."));
    if (width > MaxImagePixels / height)
        Fail(QStringLiteral("The image is too large (%1 x %2 pixels).").arg(width).arg(height));
}

// From this size on, a picture is worth huge pages of its own (4 MB: two of
// them); a file read whole from a quarter of it.
constexpr size_t HugeBlockBytes = 4 << 20;

// A whole file in memory. A big one is read into memory that the kernel may
// back with huge pages: faulting in thousands of fresh 4 KB pages for the
// bytes of a 24-megapixel JPEG costs more than copying them.
class TFileBytes {
public:
    explicit TFileBytes(const QString &fileName)
    {
        const platform::Result<platform::RegularFile> opened =
            platform::RegularFile::open(fileName, platform::RegularFile::Empty::Refused);
        if (!opened)
            Fail(opened.error());
        QFile file;
        // QFile borrows the descriptor, which stays with opened; without DontCloseHandle it would
        // close it as well.
        if (!file.open(opened.value().fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            Fail(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
        // From 1 MB up to 1 TB the file goes into a block of its own. Smaller files, and those for
        // which no block is to be had, are read by readAll below.
        const qint64 size = file.size();
        if (size >= qint64(HugeBlockBytes / 4) && size < (qint64(1) << 40)) {
            // One byte more than the file holds tells a file that grew.
            size_t capacity = 0;
            FBuffer.reset(static_cast<char *>(platform::allocateHugePageBlock(size_t(size) + 1, capacity)));
            if (FBuffer) {
                qint64 done = 0;
                // A read may return less than asked for, so this goes on until the end, an error
                // or the extra byte. End and error both give 0 or less and are told apart by
                // file.error().
                for (qint64 n = 0; done < size + 1; done += n)
                    if ((n = file.read(FBuffer.get() + done, size + 1 - done)) <= 0)
                        break;
                if (file.error() != QFileDevice::NoError)
                    Fail(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()));
                // For a file of 2,000,000 bytes, a total up to that number means the end was
                // reached; 2,000,001 means the file grew, and it is read afresh from its start.
                if (done <= size) {
                    // No copy is made: the view points into FBuffer, which therefore has to live
                    // as long as the view.
                    FView = QByteArray::fromRawData(FBuffer.get(), done);
                    return;
                }
                FBuffer.reset();
                file.seek(0);
            }
        }
        FView = file.readAll();
        if (file.error() != QFileDevice::NoError)
            Fail(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()));
    }
    // Valid while this object lives.
    [[nodiscard]] const QByteArray &Bytes() const { return FView; }

private:
    struct TFree {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, TFree> FBuffer;
    // Points into FBuffer, or owns its bytes when readAll supplied them.
    QByteArray FView;
};

// An empty picture for a decoder to fill. A big one lives in memory that the
// kernel may back with huge pages: the decoder's first touch of a preview's
// six megabytes then costs three page faults instead of some fifteen hundred.
QImage NewPicture(int width, int height, QImage::Format format)
{
    // Rows are rounded up to a multiple of 4 bytes, as QImage wants them: 5 pixels of 3 bytes are
    // 15, and (15 + 3) with the low two bits cleared is 16.
    const qsizetype bytesPerLine = (qsizetype(width) * (format == QImage::Format_RGB888 ? 3 : 4) + 3) & ~qsizetype(3);
    const size_t bytes = size_t(bytesPerLine) * size_t(height);
    size_t capacity = 0;
    // A small picture and a failed block allocation both end in QImage's own allocation, which may
    // give a null image, so callers test isNull. The pixels are not initialised.
    void *memory = bytes < HugeBlockBytes ? nullptr : platform::allocateHugePageBlock(bytes, capacity);
    if (!memory)
        return QImage(width, height, format);
    // The picture takes over the block: the function given here frees it when the last QImage
    // sharing the pixels goes.
    return QImage(static_cast<uchar *>(memory), width, height, bytesPerLine, format,
                  [](void *picture) { std::free(picture); }, memory);
}

struct TjDeleter {
    void operator()(void *handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// A TurboJPEG handle made by init (compressor or transformer), checked.
TjHandle MakeTj(tjhandle (*init)())
{
    TjHandle handle(init());
    // There is no handle to ask for the error yet, so the text comes from the library's general
    // one.
    if (!handle)
        Fail(QString::fromLatin1(tjGetErrorStr2(nullptr)));
    return handle;
}

[[noreturn]] void FailTj(void *handle)
{
    Fail(QStringLiteral("JPEG: %1").arg(QString::fromLatin1(tjGetErrorStr2(handle))));
}

} // namespace

// --- JPEG decoding ----------------------------------------------------------

// libjpeg reports errors by a long jump: every libjpeg call sits in a member
// of its own whose frame holds nothing with a destructor. Reads a file a
// piece at a time into one small buffer, so a big JPEG costs no fresh memory
// for its bytes.
class TJpegDecoder {
public:
    // FInfo points at other members of this object (errors, progress, source), which is why
    // copying is deleted. If the creation fails, FCreated stays false; ReadHeader then reports it
    // and the destructor leaves FInfo alone.
    TJpegDecoder()
    {
        std::memset(&FInfo, 0, sizeof FInfo);
        FInfo.err = jpeg_std_error(&FErrors.Pub);
        FErrors.Pub.error_exit = ErrorExit;
        FErrors.Pub.emit_message = EmitMessage;
        FErrors.Pub.output_message = [](j_common_ptr) {};
        FProgress.Pub.progress_monitor = LimitScans;
        if (setjmp(FErrors.Jump) == 0) {
            jpeg_create_decompress(&FInfo);
            FCreated = true;
            // Set after the creation, because jpeg_create_decompress zeroes the struct apart from
            // err and client_data.
            FInfo.progress = &FProgress.Pub;
        }
    }
    ~TJpegDecoder()
    {
        if (FCreated)
            jpeg_destroy_decompress(&FInfo);
    }
    TJpegDecoder(const TJpegDecoder &) = delete;
    TJpegDecoder &operator=(const TJpegDecoder &) = delete;

    // Keeps just the address, so data must outlive the decoding.
    void ReadFromMemory(const QByteArray &data)
    {
        FMemory = &data;
    }
    // Bytes read before the frame starts are appended to head, for the
    // markers; the file stays open while this object lives.
    void ReadFromFile(int fd, QByteArray *head)
    {
        FFile.Fd = fd;
        FFile.Head = head;
        FFile.Buffer.reset(new JOCTET[TFileSource::Size]);
    }

    jpeg_decompress_struct &Info() { return FInfo; }
    [[nodiscard]] bool Warned() const { return FErrors.Warning; }
    [[nodiscard]] int ReadError() const { return FFile.Errno; }
    [[noreturn]] void Fail() const
    {
        ::Fail(QStringLiteral("JPEG: %1").arg(QString::fromLatin1(FErrors.Message)));
    }

    // The first step of a decoding; output format and scale are set through Info() between this
    // and Start. Each member that calls libjpeg sets the jump target anew, since a target set by a
    // member that has returned is no longer valid.
    bool ReadHeader()
    {
        if (!FCreated) {
            std::strcpy(FErrors.Message, "Out of memory for the JPEG decoder");
            return false;
        }
        if (setjmp(FErrors.Jump) != 0)
            return false;
        if (FMemory)
            jpeg_mem_src(&FInfo, reinterpret_cast<const unsigned char *>(FMemory->constData()),
                         static_cast<unsigned long>(FMemory->size()));
        else
            UseFileSource();
        // TRUE makes a stream that holds tables but no picture an error.
        jpeg_read_header(&FInfo, TRUE);
        // The header markers are in by now; later pieces would copy picture data into head for
        // nothing.
        FFile.Head = nullptr;
        return true;
    }
    bool Start()
    {
        if (setjmp(FErrors.Jump) != 0)
            return false;
        // For a file with several scans this call already reads them through, so LimitScans can
        // end the decoding here.
        jpeg_start_decompress(&FInfo);
        return true;
    }
    // The picture at 1/8 scale from the DC coefficients (after ReadHeader,
    // instead of Start and ReadRows); false when the decoder gave up, and
    // then this object is of no further use.
    bool ReadDcOnly(TJpegDcDecoder &dc)
    {
        if (setjmp(FErrors.Jump) != 0)
            return false;
        return dc.DecodeScan(&FInfo);
    }
    // All rows into the picture; false when decoding stopped early.
    bool ReadRows(uchar *bits, qsizetype bytesPerLine)
    {
        if (setjmp(FErrors.Jump) != 0)
            return false;
        while (FInfo.output_scanline < FInfo.output_height) {
            JSAMPROW rows[8];
            const JDIMENSION first = FInfo.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(8, FInfo.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = bits + qsizetype(first + i) * bytesPerLine;
            // May deliver fewer rows than asked for, so the loop takes its next row from
            // output_scanline and not from count. After an error the same field tells
            // DecodeJpegWith where the grey part begins.
            jpeg_read_scanlines(&FInfo, rows, count);
        }
        jpeg_finish_decompress(&FInfo);
        return true;
    }

private:
    struct TErrors {
        // Must stay the first member: the callbacks receive a pointer to Pub and cast it to
        // TErrors.
        jpeg_error_mgr Pub;
        std::jmp_buf Jump;
        bool Warning = false;
        char Message[JMSG_LENGTH_MAX] = {};
    };
    struct TProgress {
        jpeg_progress_mgr Pub{};
    };
    struct TFileSource {
        // First member for the same reason, here for the cast in FillFromFile.
        jpeg_source_mgr Pub{};
        int Fd = -1;
        int Errno = 0;
        QByteArray *Head = nullptr;
        // Big enough that the decoder's fast path, which wants a few KB
        // ahead, rarely meets the end of a piece.
        static constexpr size_t Size = 256 * 1024;
        std::unique_ptr<JOCTET[]> Buffer;
    };

    static void ErrorExit(j_common_ptr info)
    {
        auto *errors = reinterpret_cast<TErrors *>(info->err);
        (*info->err->format_message)(info, errors->Message);
        // libjpeg relies on error_exit not returning. The jump lands in the member that made the
        // libjpeg call, which then returns false.
        std::longjmp(errors->Jump, 1);
    }
    static void EmitMessage(j_common_ptr info, int level)
    {
        // A negative level marks damaged data that libjpeg can decode around; other levels are
        // trace messages. With this flag set, DecodeJpegWith keeps a partly decoded picture.
        if (level < 0)
            reinterpret_cast<TErrors *>(info->err)->Warning = true;
    }
    // A progressive file of thousands of tiny scans takes minutes to decode
    // for a picture of no use; such files are refused.
    static void LimitScans(j_common_ptr info)
    {
        // Scan 500 still passes; 501 ends the decoding.
        if (!info->is_decompressor || reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= 500)
            return;
        auto *errors = reinterpret_cast<TErrors *>(info->err);
        std::strcpy(errors->Message, "Progressive JPEG image has more than 500 scans");
        // Cleared so that DecodeJpegWith takes the stop for a failure and not for a partial
        // picture worth keeping.
        errors->Warning = false;
        std::longjmp(errors->Jump, 1);
    }

    static void InitSource(j_decompress_ptr) {}
    static void TermSource(j_decompress_ptr) {}
    static boolean FillFromFile(j_decompress_ptr info)
    {
        auto *source = reinterpret_cast<TFileSource *>(info->src);
        ssize_t n;
        do
            n = ::read(source->Fd, source->Buffer.get(), TFileSource::Size);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            // ERREXIT jumps away, so errno is saved before it. DecodeJpegFile words its message
            // from this value.
            source->Errno = errno;
            ERREXIT(info, JERR_FILE_READ);
        }
        if (n == 0) {
            // A cut-off file ends as if its end marker followed.
            WARNMS(info, JWRN_JPEG_EOF);
            source->Buffer[0] = 0xFF;
            source->Buffer[1] = JPEG_EOI;
            n = 2;
        } else if (source->Head) {
            // Skipped segments get here too, because SkipInFile reads on instead of seeking. The
            // made-up end marker above stays out.
            source->Head->append(reinterpret_cast<const char *>(source->Buffer.get()), qsizetype(n));
        }
        source->Pub.next_input_byte = source->Buffer.get();
        source->Pub.bytes_in_buffer = size_t(n);
        return TRUE;
    }
    static void SkipInFile(j_decompress_ptr info, long count)
    {
        jpeg_source_mgr *source = info->src;
        if (count <= 0)
            return;
        // A skip can be longer than what is buffered: with 1000 bytes left and 5000 to skip, the
        // first round uses up the 1000 and refills, and the other 4000 come from the new piece.
        while (size_t(count) > source->bytes_in_buffer) {
            count -= long(source->bytes_in_buffer);
            (void)(*source->fill_input_buffer)(info);
        }
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
    void UseFileSource()
    {
        // Pub starts with no bytes in its buffer, so libjpeg's first need of data calls
        // FillFromFile. InitSource and TermSource have nothing to do, but libjpeg calls them, so
        // they must be set.
        FFile.Pub.init_source = InitSource;
        FFile.Pub.fill_input_buffer = FillFromFile;
        FFile.Pub.skip_input_data = SkipInFile;
        FFile.Pub.resync_to_restart = jpeg_resync_to_restart;
        FFile.Pub.term_source = TermSource;
        FInfo.src = &FFile.Pub;
    }

    jpeg_decompress_struct FInfo;
    TErrors FErrors;
    TProgress FProgress;
    TFileSource FFile;
    // When null, ReadHeader uses the file source.
    const QByteArray *FMemory = nullptr;
    bool FCreated = false;
};

namespace {

bool IsJpeg(const QByteArray &d)
{
    return d.size() >= 3 && uchar(d[0]) == 0xFF && uchar(d[1]) == 0xD8 && uchar(d[2]) == 0xFF;
}

bool IsJpeg2000(const QByteArray &d)
{
    // The lengths are given because the first signature holds zero bytes. It marks a JP2 box file,
    // the second a bare codestream.
    return d.startsWith(QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12)) ||
           d.startsWith(QByteArray("\xFF\x4F\xFF\x51", 4));
}

// --- JPEG segments --------------------------------------------------------

struct TJpegSegment {
    int Marker = 0;  // second byte of the marker
    qsizetype Start = 0; // offset of the 0xFF
    qsizetype Length = 0; // whole segment, marker included
};

// The segments between SOI and SOS; stops at the first malformed one.
std::vector<TJpegSegment> JpegHeaderSegments(const QByteArray &d)
{
    std::vector<TJpegSegment> result;
    if (!IsJpeg(d))
        return result;
    qsizetype pos = 2;
    // Marker and length bytes must both be there before they are read.
    while (pos + 4 <= d.size() && uchar(d[pos]) == 0xFF) {
        const int marker = uchar(d[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // SOS starts the compressed data, which is not laid out in segments; EOI ends the picture.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // The stored length counts its own two bytes but not the marker: 16 means a segment of 18
        // bytes. Below 2 it cannot be right, and it may not reach past the data.
        const qsizetype len = (uchar(d[pos + 2]) << 8) | uchar(d[pos + 3]);
        if (len < 2 || len > d.size() - pos - 2)
            break;
        result.push_back({marker, pos, len + 2});
        pos += len + 2;
    }
    return result;
}

// Offset of the orientation value inside the JPEG together with the byte
// order, or -1 when the EXIF block holds none.
qsizetype FindExifOrientation(const QByteArray &d, bool &intel)
{
    for (const TJpegSegment &seg : JpegHeaderSegments(d)) {
        // The 4 bytes of marker and length, the 6 of the signature and the 8 of the TIFF header
        // must fit before p is read below.
        if (seg.Marker != 0xE1 || seg.Length < 4 + 6 + 8 || d.mid(seg.Start + 4, 6) != QByteArray("Exif\0\0", 6))
            continue;
        const qsizetype tiff = seg.Start + 10;
        const qsizetype size = seg.Length - 10;
        // The offset comes from the file and may be close to 4 GB; the test avoids the sum off +
        // n, so it cannot overflow.
        auto has = [&](qsizetype off, qsizetype n) { return off >= 0 && off <= size && n <= size - off; };
        const auto *p = reinterpret_cast<const uchar *>(d.constData()) + tiff;
        if (p[0] == 'I' && p[1] == 'I')
            intel = true;
        else if (p[0] == 'M' && p[1] == 'M')
            intel = false;
        else
            continue;
        auto u16 = [&](qsizetype off) { return intel ? p[off] | (p[off + 1] << 8) : (p[off] << 8) | p[off + 1]; };
        auto u32 = [&](qsizetype off) {
            return intel ? quint32(p[off]) | (quint32(p[off + 1]) << 8) | (quint32(p[off + 2]) << 16) |
                               (quint32(p[off + 3]) << 24)
                         : (quint32(p[off]) << 24) | (quint32(p[off + 1]) << 16) | (quint32(p[off + 2]) << 8) |
                               quint32(p[off + 3]);
        };
        // Offsets count from the TIFF header, not from the start of the JPEG. The search covers
        // the first directory and does not follow links to others.
        const qsizetype ifd = u32(4);
        if (!has(ifd, 2))
            continue;
        const int count = u16(ifd);
        for (int i = 0; i < count; ++i) {
            const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
            if (!has(entry, 12))
                break;
            // Tag 0x0112 with type 3 (16-bit) keeps its value inside the entry, 8 bytes in. All 12
            // bytes were checked above, so callers may read or write two there. With the directory
            // at 8, the first entry is at 10 and its value at 18.
            if (u16(entry) == 0x0112 && u16(entry + 2) == 3)
                return tiff + entry + 8;
        }
    }
    return -1;
}

// Overwrites the value in place, so the length of the file stays; where there is no orientation
// entry, none is added. The value must fit one byte: 6 becomes 06 00 in Intel order and 00 06
// otherwise.
void WriteExifOrientation(QByteArray &d, int value)
{
    bool intel = false;
    const qsizetype off = FindExifOrientation(d, intel);
    if (off < 0)
        return;
    d[off] = char(intel ? value : 0);
    d[off + 1] = char(intel ? 0 : value);
}

// --- bicubic resampling ---------------------------------------------------

// Keys' cubic convolution kernel with a = -0.5 (Catmull-Rom).
double Cubic(double x)
{
    // The curve is 1 at 0, passes 0 at 1 and is negative from there to 2: 0.5 gives 0.5625 and 1.5
    // gives -0.0625. Four neighbours at those distances add up to 1.
    x = std::fabs(x);
    if (x < 1)
        return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2)
        return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

struct TContrib {
    // Weights[k] belongs to source pixel First + k.
    int First = 0;
    std::vector<float> Weights;
};

// Weights of the source pixels for every target pixel along one axis. When
// shrinking, the kernel is widened by the scale so that every source pixel
// contributes (no aliasing).
std::vector<TContrib> Contributions(int sourceSize, int targetSize)
{
    const double scale = double(targetSize) / sourceSize;
    // Halving 100 pixels to 50 gives scale 0.5 and support 4. Target pixel 10 then has its centre
    // at 10.5 / 0.5 - 0.5 = 20.5 and takes source pixels 17 to 24, eight instead of the four used
    // when enlarging.
    const double support = scale < 1 ? 2 / scale : 2;
    const double filterScale = scale < 1 ? scale : 1;
    std::vector<TContrib> result(targetSize);
    for (int i = 0; i < targetSize; ++i) {
        // Maps the middle of the target pixel to source coordinates; without the two halves the
        // picture would shift.
        const double centre = (i + 0.5) / scale - 0.5;
        const int first = std::max(0, int(std::floor(centre - support)) + 1);
        const int last = std::min(sourceSize - 1, int(std::floor(centre + support)));
        TContrib &c = result[i];
        c.First = first;
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            const double w = Cubic((j - centre) * filterScale);
            c.Weights.push_back(float(w));
            sum += w;
        }
        // At the borders part of the kernel falls outside the picture. Scaling the weights to a
        // sum of 1 keeps the edges from coming out darker or brighter.
        if (sum != 0)
            for (float &w : c.Weights)
                w = float(w / sum);
    }
    return result;
}

uchar Clamp8(float v)
{
    // The kernel's negative weights can push a sum below 0 or above 255 next to hard edges.
    return uchar(std::clamp(int(std::lround(v)), 0, 255));
}

// A pixel's three channels (and a fourth of nothing) side by side: one
// vector operation does for each the multiply and the add it would have
// alone, in the same order, so the sums are the same to the last bit.
using TPixelSum = float __attribute__((vector_size(16)));

QImage ResampleBicubic(const QImage &source, int width, int height)
{
    // Reads three bytes a pixel, so the source must be Format_RGB888. Going from 6000 x 4000 to
    // 1500 x 1000, the picture between the passes is 1500 x 4000: new width, old height.
    const int sw = source.width();
    const int sh = source.height();
    const auto cols = Contributions(sw, width);
    const auto rows = Contributions(sh, height);
    // Horizontal pass into floats, then the vertical pass into the target.
    // Each source row is turned into floats once, not once for every target
    // pixel it adds to.
    std::vector<float> mid(size_t(width) * sh * 3);
    std::vector<TPixelSum> line(static_cast<size_t>(sw));
    for (int y = 0; y < sh; ++y) {
        const uchar *src = source.constScanLine(y);
        for (int x = 0; x < sw; ++x)
            line[size_t(x)] = TPixelSum{float(src[3 * x]), float(src[3 * x + 1]), float(src[3 * x + 2]), 0};
        float *dst = &mid[size_t(y) * width * 3];
        const auto put = [dst](int x, const TPixelSum &sum) {
            dst[x * 3] = sum[0];
            dst[x * 3 + 1] = sum[1];
            dst[x * 3 + 2] = sum[2];
        };
        for (int x = 0; x < width; ++x) {
            const TContrib &c = cols[size_t(x)];
            TPixelSum sum = {0, 0, 0, 0};
            // Contributions limits its range to the row, so p stays within line.
            const TPixelSum *p = line.data() + c.First;
            for (const float w : c.Weights)
                sum += w * *p++;
            put(x, sum);
        }
    }
    QImage target(width, height, QImage::Format_RGB888);
    std::vector<float> acc(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const TContrib &c = rows[y];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t k = 0; k < c.Weights.size(); ++k) {
            const float w = c.Weights[k];
            const float *s = &mid[size_t(c.First + int(k)) * width * 3];
            // Four floats a step, each with the operations it had alone.
            size_t i = 0;
            // Goes through memcpy because the float rows need not be aligned for a vector. A width
            // of 5 gives 15 floats: three steps of four, and the loop below does the last three.
            for (; i + 4 <= acc.size(); i += 4) {
                TPixelSum sum, add;
                std::memcpy(&sum, &acc[i], sizeof sum);
                std::memcpy(&add, s + i, sizeof add);
                sum += w * add;
                std::memcpy(&acc[i], &sum, sizeof sum);
            }
            for (; i < acc.size(); ++i)
                acc[i] += w * s[i];
        }
        uchar *dst = target.scanLine(y);
        // Values stay floats until here, so overshoot from the horizontal pass is not cut off
        // before the vertical one has used it.
        for (size_t i = 0; i < acc.size(); ++i)
            dst[i] = Clamp8(acc[i]);
    }
    return target;
}

// --- OpenJPEG -------------------------------------------------------------

struct TOpjMemory {
    const QByteArray *Data = nullptr;
    OPJ_OFF_T Pos = 0;
};

OPJ_SIZE_T OpjRead(void *buffer, OPJ_SIZE_T bytes, void *user)
{
    auto *m = static_cast<TOpjMemory *>(user);
    const OPJ_OFF_T left = m->Data->size() - m->Pos;
    // The value -1 is OpenJPEG's sign for the end of the stream. Before that, a request beyond the
    // end gets the bytes that are left.
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T n = std::min<OPJ_SIZE_T>(bytes, OPJ_SIZE_T(left));
    std::memcpy(buffer, m->Data->constData() + m->Pos, n);
    m->Pos += OPJ_OFF_T(n);
    return n;
}

OPJ_OFF_T OpjSkip(OPJ_OFF_T bytes, void *user)
{
    auto *m = static_cast<TOpjMemory *>(user);
    // Stops at the ends of the data and reports the distance really moved: a skip of 100 with 30
    // bytes left gives 30.
    const OPJ_OFF_T to = std::clamp<OPJ_OFF_T>(m->Pos + bytes, 0, m->Data->size());
    const OPJ_OFF_T skipped = to - m->Pos;
    m->Pos = to;
    return skipped;
}

OPJ_BOOL OpjSeek(OPJ_OFF_T pos, void *user)
{
    auto *m = static_cast<TOpjMemory *>(user);
    // The position just behind the last byte is allowed; a read from there reports the end.
    if (pos < 0 || pos > m->Data->size())
        return OPJ_FALSE;
    m->Pos = pos;
    return OPJ_TRUE;
}

// Failures show in the return values, which DecodeJpeg2000 checks; the library's own texts are
// dropped.
void OpjQuiet(const char *, void *) {}

int OrientationOfFlip(int flip)
{
    // LibRaw's flips 3, 5 and 6 are a half turn, a quarter turn left and a quarter turn right,
    // which EXIF numbers 3, 8 and 6. Other values count as upright.
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

} // namespace

void TImageLayer::Clear()
{
    // Params stays as it is, since it also carries the caller's settings.
    FImage = QImage();
    FStoredSize = QSize();
}

void TImageLayer::SetImage(const QImage &image)
{
    // The conversion shares the pixels when the format already fits, so the memory behind image
    // must last as long as the layer uses it.
    FImage = image.convertToFormat(QImage::Format_RGB888);
    FStoredSize = FImage.size();
}

int TImageLayer::JpegExifOrientation(const QByteArray &jpeg)
{
    bool intel = false;
    const qsizetype off = FindExifOrientation(jpeg, intel);
    if (off < 0)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData()) + off;
    const int value = intel ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
    // A number outside 1 to 8 counts as no orientation.
    return value >= 1 && value <= 8 ? value : 0;
}

void TImageLayer::DecodeJpeg(const QByteArray &data)
{
    // Each attempt gets a fresh decoder, since one that gave up cannot go on. DecodeJpegWith
    // returns false on the quick attempt alone; the second returns true or throws. A picture that
    // the quick way does not suit is decoded normally in the first round already.
    for (const bool dcOnly : {true, false}) {
        TJpegDecoder decoder;
        decoder.ReadFromMemory(data);
        if (DecodeJpegWith(decoder, data, dcOnly))
            return;
    }
}

void TImageLayer::DecodeJpegFile(const QString &fileName)
{
    // Opened and closed here rather than through QFile, next to the reads:
    // the descriptor's whole life is in this code's sight (and in the thread
    // sanitizer's).
    const platform::Result<platform::RegularFile> opened =
        platform::RegularFile::open(fileName, platform::RegularFile::Empty::Refused);
    if (!opened)
        Fail(opened.error());
    const int fd = opened.value().fd();
    // A file named like a JPEG that is none (a PNG saved under ".jpg") is
    // read by what it holds.
    unsigned char start[3] = {};
    // Reading with pread leaves the file position at the start, where the decoder will begin.
    if (::pread(fd, start, sizeof start, 0) != qsizetype(sizeof start) || start[0] != 0xFF || start[1] != 0xD8 ||
        start[2] != 0xFF) {
        const platform::Result<QByteArray> bytes = opened.value().readAll();
        if (!bytes)
            Fail(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, bytes.error()));
        // Chooses by content, so the PNG goes to Qt's reader.
        LoadFromBuffer(bytes.value());
        return;
    }
    // A file the quick 1/8 decoding gives up on is read again from its start.
    for (const bool dcOnly : {true, false}) {
        // The first attempt has moved the file position, and the new decoder reads from wherever
        // it stands.
        if (!dcOnly && ::lseek(fd, 0, SEEK_SET) != 0)
            Fail(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
        TJpegDecoder decoder;
        // Collects the header bytes as they pass, so that DecodeJpegWith can find the orientation
        // and the markers without a second read.
        QByteArray head;
        decoder.ReadFromFile(fd, &head);
        try {
            if (DecodeJpegWith(decoder, head, dcOnly))
                return;
        } catch (const EImageError &) {
            // A failed read surfaces as a JPEG error; the saved errno turns it into a message with
            // the file name and the system's reason.
            if (decoder.ReadError() != 0)
                Fail(QStringLiteral("Cannot read \"%1\": %2")
                         .arg(fileName, QString::fromLocal8Bit(std::strerror(decoder.ReadError()))));
            throw;
        }
    }
}

// Returns false when the quick 1/8 decoding gave up; the caller must then start over with a new
// decoder. For a file, head is empty on entry and filled by ReadHeader. FImage and FStoredSize are
// set after the pixels are complete, so a failure leaves them untouched.
bool TImageLayer::DecodeJpegWith(TJpegDecoder &decoder, const QByteArray &head, bool dcOnly)
{
    if (!decoder.ReadHeader())
        decoder.Fail();
    jpeg_decompress_struct &d = decoder.Info();
    const int width = int(d.image_width), height = int(d.image_height);
    CheckPixelCount(width, height);
    // The smallest scale whose picture still covers what the later fit into
    // the box needs: that decoding skips most of the work for big pictures.
    int eighths = 8;
    if (Params.DecodeMaxSize > 0) {
        const int longer = std::max(width, height);
        // For 6000 x 4000 and a box of 1600, two eighths would give 1500, which is too small, so
        // the loop stops at three: 2250. A box larger than the picture needs no more than the
        // picture itself and leaves eighths at 8.
        const int needed = std::min(Params.DecodeMaxSize, longer);
        // Exact arithmetic: longer * n / 8 >= needed.
        while (eighths > 1 && qint64(longer) * (eighths - 1) >= qint64(needed) * 8)
            --eighths;
    }
    // libjpeg turns CMYK and YCCK only into CMYK pixels; those become RGB here.
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    // CMYK pixels cannot take the screen layout, so such pictures end as RGB888 even with
    // ScreenFormat on.
    const bool screen = Params.ScreenFormat && !cmyk;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr J_COLOR_SPACE ScreenPixels = JCS_EXT_BGRX; // 0xffRRGGBB in memory order
#else
    constexpr J_COLOR_SPACE ScreenPixels = JCS_EXT_XRGB;
#endif
    // Has to be set before Handles and Start, which work from it.
    d.out_color_space = cmyk ? JCS_CMYK : screen ? ScreenPixels : JCS_EXT_RGB;
    const QImage::Format format = cmyk || screen ? QImage::Format_RGB32 : QImage::Format_RGB888;
    QImage image;
    // An eighth is enough when it covers the box, as with 6000 pixels and a box of up to 750.
    if (dcOnly && eighths == 1 && TJpegDcDecoder::Handles(d, d.out_color_space)) {
        // At 1/8 scale a block gives one pixel, its DC value: the AC
        // coefficients are skipped, which is most of the decoding's work.
        // Its tables are some 200 KB: on the heap, not a worker's stack.
        const auto dc = std::make_unique<TJpegDcDecoder>();
        if (!dc->Prepare(d) || !decoder.ReadDcOnly(*dc))
            return false;
        // Rounded up, so a partial block at the edge still gets its pixel: a width of 6001 gives
        // 751.
        image = NewPicture(int((qint64(width) + 7) / 8), int((qint64(height) + 7) / 8), format);
        if (image.isNull())
            Fail(QStringLiteral("Out of memory for a %1 x %2 picture.").arg(image.width()).arg(image.height()));
        dc->WritePicture(image);
    } else {
        // FastDct trades accuracy for speed twice: in the inverse transform and in the upsampling
        // of the colour channels.
        d.dct_method = Params.FastDct ? JDCT_IFAST : JDCT_ISLOW;
        d.do_fancy_upsampling = Params.FastDct ? FALSE : TRUE;
        d.scale_num = unsigned(eighths);
        d.scale_denom = 8;
        if (!decoder.Start())
            decoder.Fail();
        image = NewPicture(int(d.output_width), int(d.output_height), format);
        if (image.isNull())
            Fail(QStringLiteral("Out of memory for a %1 x %2 picture.").arg(d.output_width).arg(d.output_height));
        // A warning (such as a cut-off file) still gives the part decoded so
        // far; rows the decoder never reached are grey rather than left as
        // they were.
        if (!decoder.ReadRows(image.bits(), image.bytesPerLine())) {
            // A stop without a warning before it is an outright error, and the picture is given
            // up.
            if (!decoder.Warned())
                decoder.Fail();
            for (int y = int(d.output_scanline); y < image.height(); ++y)
                std::memset(image.scanLine(y), 0x80, size_t(image.bytesPerLine()));
        }
    }
    const int scaledW = image.width(), scaledH = image.height();
    if (cmyk) {
        // Adobe's CMYK JPEGs store the inks inverted, as nearly all CMYK JPEGs do.
        QImage rgb(scaledW, scaledH, QImage::Format_RGB888);
        for (int y = 0; y < scaledH; ++y) {
            const uchar *in = image.constScanLine(y);
            uchar *out = rgb.scanLine(y);
            for (int x = 0; x < scaledW; ++x, in += 4, out += 3) {
                // An inverted ink of 255 means none of it, so each product is the light that
                // colour ink and black let through together: 200 with black at 128 gives 25600 /
                // 255 = 100.
                out[0] = uchar(in[0] * in[3] / 255);
                out[1] = uchar(in[1] * in[3] / 255);
                out[2] = uchar(in[2] * in[3] / 255);
            }
        }
        image = std::move(rgb);
    }
    FImage = std::move(image);
    // The full size from the header, whatever the scale of the decoding.
    FStoredSize = QSize(width, height);
    Params.ExifOrientation = JpegExifOrientation(head);
    Params.JpegMarkers.clear();
    for (const TJpegSegment &seg : JpegHeaderSegments(head)) {
        // A JFIF header is left out because the encoder writes one of its own. APP1 to APP15,
        // other APP0 segments and comments are kept whole, marker bytes included, ready for
        // EncodeJpeg to insert.
        const bool jfif = seg.Marker == 0xE0 && head.mid(seg.Start + 4, 5) == QByteArray("JFIF\0", 5);
        if ((seg.Marker >= 0xE1 && seg.Marker <= 0xEF) || (seg.Marker == 0xE0 && !jfif) || seg.Marker == 0xFE)
            Params.JpegMarkers.append(head.mid(seg.Start, seg.Length));
    }
    return true;
}

namespace {

// OpenJPEG's functions, from the library loaded when the first JPEG 2000
// picture is decoded rather than with the program.
struct TOpenJpegApi {
    // The pointers take their types from the library's header, so calls through the table are
    // type-checked like direct ones.
    decltype(&::opj_create_decompress) CreateDecompress = nullptr;
    decltype(&::opj_destroy_codec) DestroyCodec = nullptr;
    decltype(&::opj_stream_create) StreamCreate = nullptr;
    decltype(&::opj_stream_destroy) StreamDestroy = nullptr;
    decltype(&::opj_stream_set_user_data) StreamSetUserData = nullptr;
    decltype(&::opj_stream_set_user_data_length) StreamSetUserDataLength = nullptr;
    decltype(&::opj_stream_set_read_function) StreamSetReadFunction = nullptr;
    decltype(&::opj_stream_set_skip_function) StreamSetSkipFunction = nullptr;
    decltype(&::opj_stream_set_seek_function) StreamSetSeekFunction = nullptr;
    decltype(&::opj_set_error_handler) SetErrorHandler = nullptr;
    decltype(&::opj_set_warning_handler) SetWarningHandler = nullptr;
    decltype(&::opj_set_info_handler) SetInfoHandler = nullptr;
    decltype(&::opj_set_default_decoder_parameters) SetDefaultDecoderParameters = nullptr;
    decltype(&::opj_setup_decoder) SetupDecoder = nullptr;
    decltype(&::opj_read_header) ReadHeader = nullptr;
    decltype(&::opj_image_destroy) ImageDestroy = nullptr;
    decltype(&::opj_decode) Decode = nullptr;
    decltype(&::opj_end_decompress) EndDecompress = nullptr;
    QByteArray Error; // why it could not be loaded; empty when it was
};

const TOpenJpegApi &OpenJpeg()
{
    // A static local, so loading is tried once, on first use, and a failure stays in Error for
    // later calls. The chain stops at the first function that cannot be resolved; a pointer added
    // to the table needs its line here too.
    static const TOpenJpegApi loaded = platform::OnDemandLibrary::LoadTable<TOpenJpegApi>(
        "libopenjp2.so.7", [](auto &library, TOpenJpegApi &api) {
            return library.Resolve("opj_create_decompress", api.CreateDecompress)
                   && library.Resolve("opj_destroy_codec", api.DestroyCodec)
                   && library.Resolve("opj_stream_create", api.StreamCreate)
                   && library.Resolve("opj_stream_destroy", api.StreamDestroy)
                   && library.Resolve("opj_stream_set_user_data", api.StreamSetUserData)
                   && library.Resolve("opj_stream_set_user_data_length", api.StreamSetUserDataLength)
                   && library.Resolve("opj_stream_set_read_function", api.StreamSetReadFunction)
                   && library.Resolve("opj_stream_set_skip_function", api.StreamSetSkipFunction)
                   && library.Resolve("opj_stream_set_seek_function", api.StreamSetSeekFunction)
                   && library.Resolve("opj_set_error_handler", api.SetErrorHandler)
                   && library.Resolve("opj_set_warning_handler", api.SetWarningHandler)
                   && library.Resolve("opj_set_info_handler", api.SetInfoHandler)
                   && library.Resolve("opj_set_default_decoder_parameters", api.SetDefaultDecoderParameters)
                   && library.Resolve("opj_setup_decoder", api.SetupDecoder)
                   && library.Resolve("opj_read_header", api.ReadHeader)
                   && library.Resolve("opj_image_destroy", api.ImageDestroy)
                   && library.Resolve("opj_decode", api.Decode)
                   && library.Resolve("opj_end_decompress", api.EndDecompress);
        });
    return loaded;
}

} // namespace

void TImageLayer::DecodeJpeg2000(const QByteArray &data)
{
    const TOpenJpegApi &opj = OpenJpeg();
    if (!opj.Error.isEmpty())
        Fail(QStringLiteral("JPEG 2000 decoder unavailable: %1").arg(QString::fromLocal8Bit(opj.Error)));
    // A file that starts with the JP2 box needs a different codec from a bare codestream.
    const bool jp2 = data.startsWith(QByteArray("\x00\x00\x00\x0C", 4));
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t *)> codec(opj.CreateDecompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K),
                                                                 opj.DestroyCodec);
    // Declared before the stream, so it still exists while the stream is destroyed.
    TOpjMemory memory{&data, 0};
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t *)> stream(opj.StreamCreate(65536, OPJ_TRUE),
                                                                   opj.StreamDestroy);
    if (!codec || !stream)
        Fail(QStringLiteral("JPEG 2000 decoder unavailable."));
    // No clean-up function is given, because memory lives in this stack frame.
    opj.StreamSetUserData(stream.get(), &memory, nullptr);
    opj.StreamSetUserDataLength(stream.get(), OPJ_UINT64(data.size()));
    opj.StreamSetReadFunction(stream.get(), OpjRead);
    opj.StreamSetSkipFunction(stream.get(), OpjSkip);
    opj.StreamSetSeekFunction(stream.get(), OpjSeek);
    opj.SetErrorHandler(codec.get(), OpjQuiet, nullptr);
    opj.SetWarningHandler(codec.get(), OpjQuiet, nullptr);
    opj.SetInfoHandler(codec.get(), OpjQuiet, nullptr);
    opj_dparameters_t parameters;
    opj.SetDefaultDecoderParameters(&parameters);
    opj_image_t *raw = nullptr;
    if (!opj.SetupDecoder(codec.get(), &parameters) || !opj.ReadHeader(stream.get(), codec.get(), &raw))
        Fail(QStringLiteral("Damaged JPEG 2000 header."));
    // ReadHeader allocated the image; from here on it is released however the function ends.
    std::unique_ptr<opj_image_t, void (*)(opj_image_t *)> image(raw, opj.ImageDestroy);
    // The picture is an area of a larger grid: x0 = 100 and x1 = 740 give a width of 640. The
    // corners are unsigned 32-bit numbers, hence the 64-bit difference.
    const qint64 width = qint64(image->x1) - image->x0;
    const qint64 height = qint64(image->y1) - image->y0;
    // Comes before Decode, so an oversized picture is refused before its samples are decoded.
    CheckPixelCount(width, height);
    if (!opj.Decode(codec.get(), stream.get(), image.get()) || !opj.EndDecompress(codec.get(), stream.get()))
        Fail(QStringLiteral("Damaged JPEG 2000 data."));
    const OPJ_UINT32 comps = image->numcomps;
    if (comps == 0)
        Fail(QStringLiteral("JPEG 2000 image without components."));
    // With one or two components the first serves as grey for the three channels; from three on,
    // the first three are used and the rest ignored.
    const int used = comps >= 3 ? 3 : 1;
    for (int c = 0; c < used; ++c) {
        const opj_image_comp_t &comp = image->comps[c];
        // A step of 0 would divide by zero below, and the shifts need a precision within this
        // range.
        if (!comp.data || comp.dx == 0 || comp.dy == 0 || comp.prec == 0 || comp.prec > 31)
            Fail(QStringLiteral("Unsupported JPEG 2000 components."));
    }
    QImage out(int(width), int(height), QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const opj_image_comp_t &comp = image->comps[used == 3 ? c : 0];
                // A component may have fewer samples than the picture: with dx = 2, column 5 reads
                // sample 2. The limit to w - 1 keeps the last columns inside the component when
                // sizes do not divide evenly.
                const OPJ_UINT32 cx = std::min<OPJ_UINT32>(OPJ_UINT32(x) / comp.dx, comp.w - 1);
                const OPJ_UINT32 cy = std::min<OPJ_UINT32>(OPJ_UINT32(y) / comp.dy, comp.h - 1);
                qint64 v = comp.data[size_t(cy) * comp.w + cx];
                // Moves signed samples up so that they start at 0: with 8 bits, -128 becomes 0 and
                // 127 becomes 255.
                if (comp.sgnd)
                    v += qint64(1) << (comp.prec - 1);
                // Brings the sample to 8 bits: a 12-bit 4095 becomes 255, a 4-bit 15 becomes 240.
                v = comp.prec > 8 ? v >> (comp.prec - 8) : v << (8 - comp.prec);
                line[x * 3 + c] = uchar(std::clamp<qint64>(v, 0, 255));
            }
        }
    }
    FImage = std::move(out);
    FStoredSize = FImage.size();
    Params.ExifOrientation = 0;
}

void TImageLayer::DecodeWithQt(const QByteArray &data, const QByteArray &format)
{
    QBuffer buffer;
    // Must come before open, as QBuffer ignores setData while it is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The pixels stay as stored and the orientation goes to Params, as with the other decoders.
    reader.setAutoTransform(false);
    // Where the format tells its size up front, an oversized picture is refused before its pixels
    // are read. The real size is checked again afterwards, for formats that do not.
    const QSize size = reader.size();
    if (size.isValid())
        CheckPixelCount(size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull())
        Fail(QStringLiteral("Cannot decode the image: %1").arg(reader.errorString()));
    CheckPixelCount(image.width(), image.height());
    static const int orientations[] = {1, 2, 4, 3, 6, 5, 7, 8}; // by QImageIOHandler::Transformation
    // No transformation gives 0 rather than 1; Qt's Rotate90, number 4, gives 6.
    const int t = int(reader.transformation());
    Params.ExifOrientation = t >= 0 && t < 8 && t != 0 ? orientations[t] : 0;
    SetImage(image);
}

// Gives the embedded thumbnail or the developed picture, depending on Params.RawGetExifThumbnail.
// The LibRaw calls depend on their order: options, open, unpack, process, make the image.
void TImageLayer::DecodeRaw(const QString &fileName)
{
    const TLibRawHandle raw = NewLibRaw();
    if (!raw)
        Fail(QStringLiteral("Cannot read the RAW file \"%1\": %2")
                 .arg(fileName, QString::fromLocal8Bit(LibRaw().Error.isEmpty() ? "out of memory" : LibRaw().Error)));
    raw->params.half_size = Params.RawHalfSize ? 1 : 0;
    raw->params.user_flip = 0; // the callers turn the picture themselves
    raw->params.use_camera_wb = 1;
    // LibRaw opens the file by its name: what it would wait on or cannot
    // read is refused first.
    if (const platform::Status file = platform::checkRegularFile(fileName, platform::RegularFile::Empty::Refused); !file)
        Fail(file.error());
    if (LibRaw().OpenFile(raw.get(), QFile::encodeName(fileName).constData()) != LIBRAW_SUCCESS)
        Fail(QStringLiteral("Cannot read the RAW file \"%1\".").arg(fileName));
    // The size is known once the file is open, so this check runs ahead of the costly unpacking.
    CheckPixelCount(raw->sizes.raw_width, raw->sizes.raw_height);
    Params.ExifOrientation = OrientationOfFlip(raw->sizes.flip);
    if (Params.RawGetExifThumbnail) {
        if (LibRaw().UnpackThumb(raw.get()) != LIBRAW_SUCCESS)
            Fail(QStringLiteral("The RAW file \"%1\" holds no thumbnail.").arg(fileName));
        int error = 0;
        const TLibRawImage thumb(LibRaw().MakeMemThumb(raw.get(), &error));
        if (!thumb)
            Fail(QStringLiteral("The RAW file \"%1\" holds no usable thumbnail.").arg(fileName));
        // DecodeJpeg replaces this value by what the thumbnail's own EXIF block says; the one from
        // the RAW file is put back at the end.
        const int orientation = Params.ExifOrientation;
        if (thumb->type == LIBRAW_IMAGE_JPEG) {
            const QByteArray bytes(reinterpret_cast<const char *>(thumb->data), qsizetype(thumb->data_size));
            DecodeJpeg(bytes);
        } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->colors == 3 && thumb->bits == 8 &&
                   qint64(thumb->width) * thumb->height * 3 <= qint64(thumb->data_size)) {
            CheckPixelCount(thumb->width, thumb->height);
            // The QImage merely wraps LibRaw's memory, and SetImage shares pixels that already
            // have its format, so without copy() FImage would point into memory that thumb frees
            // on return. The rows have no padding, hence the explicit length of width * 3.
            SetImage(QImage(thumb->data, thumb->width, thumb->height, thumb->width * 3, QImage::Format_RGB888).copy());
        } else {
            Fail(QStringLiteral("Unsupported thumbnail in \"%1\".").arg(fileName));
        }
        Params.ExifOrientation = orientation;
        return;
    }
    if (LibRaw().Unpack(raw.get()) != LIBRAW_SUCCESS || LibRaw().DcrawProcess(raw.get()) != LIBRAW_SUCCESS)
        Fail(QStringLiteral("Cannot decode the RAW file \"%1\".").arg(fileName));
    int error = 0;
    const TLibRawImage image(LibRaw().MakeMemImage(raw.get(), &error));
    // The wrapping below relies on three colours of 8 bits; anything else is refused.
    if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8)
        Fail(QStringLiteral("Cannot decode the RAW file \"%1\".").arg(fileName));
    SetImage(QImage(image->data, image->width, image->height, image->width * 3, QImage::Format_RGB888).copy());
}

void TImageLayer::LoadFromBuffer(const QByteArray &data)
{
    Clear();
    // The first bytes decide, not a name; what fits neither signature is left to Qt's own
    // detection.
    if (IsJpeg(data))
        DecodeJpeg(data);
    else if (IsJpeg2000(data))
        DecodeJpeg2000(data);
    else
        DecodeWithQt(data, QByteArray());
}

void TImageLayer::LoadFromFileAuto(const QString &fileName)
{
    // Must outlive the decoding, which works on this view and not on a copy.
    const TFileBytes bytes(fileName);
    LoadFromBuffer(bytes.Bytes());
}

void TImageLayer::LoadRawPreview(const QString &fileName)
{
    Clear();
    // Borrows the switch that DecodeRaw reads, and puts the caller's setting back on both ways
    // out, the normal one and the exception.
    const bool keep = Params.RawGetExifThumbnail;
    Params.RawGetExifThumbnail = true;
    try {
        DecodeRaw(fileName);
    } catch (...) {
        Params.RawGetExifThumbnail = keep;
        throw;
    }
    Params.RawGetExifThumbnail = keep;
}

namespace {
// The kinds LoadFromFile reads by their extension (lower case, no dot).
const QStringList &LayerRawExtensions()
{
    // LoadFromFile and HasReaderFor share these lists, so an extension added here is both
    // announced and sent to the matching decoder.
    static const QStringList list = {"dng", "cr2", "cr3", "crw", "nef", "nrw", "raf", "orf", "rw2", "rwl", "pef", "arw",
                                     "srw", "srf", "sr2", "mrw", "3fr", "kdc", "dcr", "erf", "mef", "mos", "x3f", "iiq"};
    return list;
}
const QStringList &LayerJpegExtensions()
{
    static const QStringList list = {"jpg", "jpeg", "jpe", "jfif", "thm"};
    return list;
}
const QStringList &LayerJpeg2000Extensions()
{
    static const QStringList list = {"jp2", "j2k", "jpc", "j2c", "jpx"};
    return list;
}
} // namespace

bool TImageLayer::HasReaderFor(const QString &extension)
{
    QString ext = extension.toLower();
    // ".JPG", "JPG" and "jpg" are thus the same; an empty text or a lone dot has no reader.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return !ext.isEmpty() && (LayerRawExtensions().contains(ext) || LayerJpegExtensions().contains(ext) ||
                              LayerJpeg2000Extensions().contains(ext) ||
                              QImageReader::supportedImageFormats().contains(ext.toLatin1()));
}

void TImageLayer::LoadFromFile(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    Clear();
    // RAW and JPEG come before TFileBytes because their decoders open the file themselves; a JPEG
    // is then read in pieces instead of whole.
    if (LayerRawExtensions().contains(ext)) {
        DecodeRaw(fileName);
        return;
    }
    if (LayerJpegExtensions().contains(ext)) {
        DecodeJpegFile(fileName);
        return;
    }
    const TFileBytes bytes(fileName);
    const QByteArray &data = bytes.Bytes();
    // The JPEG 2000 kinds go by their extension and are not handed to Qt when the decoding fails.
    if (LayerJpeg2000Extensions().contains(ext))
        DecodeJpeg2000(data);
    else
        DecodeWithQt(data, QByteArray()); // Qt detects the format by the content
}

void TImageLayer::Resample(int width, int height)
{
    if (IsEmpty() || width <= 0 || height <= 0)
        Fail(QStringLiteral("Nothing to resample."));
    CheckPixelCount(width, height);
    // At an unchanged size the pixels stay exactly as they are.
    if (width == FImage.width() && height == FImage.height())
        return;
    // FStoredSize is not changed, so it still tells the size as loaded.
    FImage = ResampleBicubic(FImage, width, height);
}

void TImageLayer::Rotate(int counterClockwiseDegrees)
{
    // An empty layer is left alone here, unlike in Resample, which throws.
    if (IsEmpty())
        return;
    // QTransform turns clockwise for positive angles on screen coordinates.
    FImage = FImage.transformed(QTransform().rotate(-counterClockwiseDegrees));
}

void TImageLayer::EnlargeCanvas(int border, QRgb background)
{
    if (IsEmpty() || border <= 0)
        return;
    // The sums are 64-bit, so a huge border is refused here instead of overflowing before the
    // test.
    CheckPixelCount(qint64(FImage.width()) + 2 * qint64(border), qint64(FImage.height()) + 2 * qint64(border));
    // The border goes on each side: 100 x 80 with a border of 10 becomes 120 x 100.
    QImage canvas(FImage.width() + 2 * border, FImage.height() + 2 * border, QImage::Format_RGB888);
    canvas.fill(QColor::fromRgb(background));
    // Copied row by row, since rows may end in padding that differs between the two pictures. With
    // a border of 10, old row 0 lands in row 10 from byte 30 on; this counts on three bytes a
    // pixel.
    for (int y = 0; y < FImage.height(); ++y)
        std::memcpy(canvas.scanLine(y + border) + size_t(border) * 3, FImage.constScanLine(y), size_t(FImage.width()) * 3);
    FImage = std::move(canvas);
}

QByteArray TImageLayer::EncodeJpeg() const
{
    if (IsEmpty())
        Fail(QStringLiteral("No picture to save."));
    TjHandle tj = MakeTj(tjInitCompress);
    // A null pointer makes tjCompress2 allocate the buffer itself. It has to go back through
    // tjFree, on failure as well.
    uchar *buffer = nullptr;
    ulong size = 0;
    const int quality = std::clamp(Params.JpegQuality, 1, 100);
    if (tjCompress2(tj.get(), FImage.constBits(), FImage.width(), int(FImage.bytesPerLine()), FImage.height(), TJPF_RGB,
                    &buffer, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0) {
        tjFree(buffer);
        FailTj(tj.get());
    }
    QByteArray encoded(reinterpret_cast<const char *>(buffer), qsizetype(size));
    tjFree(buffer);
    if (!Params.JpegMarkers.isEmpty()) {
        // Our markers follow TurboJPEG's JFIF header, as the format wants it.
        qsizetype at = 2;
        const auto segments = JpegHeaderSegments(encoded);
        // With a JFIF header of 18 bytes right behind the two of SOI, the markers go in at 20;
        // without one they go in at 2.
        if (!segments.empty() && segments.front().Marker == 0xE0)
            at = segments.front().Start + segments.front().Length;
        encoded.insert(at, Params.JpegMarkers.join());
    }
    return encoded;
}

void TImageLayer::SaveToFileJpeg(const QString &fileName) const
{
    // Encoding comes first, so if it throws, the target file has not been touched.
    const QByteArray encoded = EncodeJpeg();
    if (const platform::Status written = platform::writeFileSafely(fileName, encoded); !written)
        Fail(written.error());
}

// Returns false, with nothing written, when a side is no whole number of MCUs. At 4:2:0 these are
// 16 x 16, so 4000 x 3008 can be turned but 4000 x 3000 cannot, as 3000 is 187 x 16 + 8. The
// source is read whole before the target is written.
bool TImageLayer::JpegLosslessTransform(const QString &source, const QString &target, TJpegTransform transform)
{
    const TFileBytes bytes(source);
    const QByteArray &data = bytes.Bytes();
    TjHandle tj = MakeTj(tjInitTransform);
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), reinterpret_cast<const uchar *>(data.constData()), ulong(data.size()), &width,
                            &height, &subsamp, &colorspace) != 0)
        FailTj(tj.get());
    CheckPixelCount(width, height);
    // Partial edge blocks cannot be turned losslessly; rather than trimming
    // them away or leaving them unturned, the transform is declined.
    if (subsamp < 0 || subsamp >= TJ_NUMSAMP || width % tjMCUWidth[subsamp] != 0 || height % tjMCUHeight[subsamp] != 0)
        return false;
    tjtransform xform{};
    xform.op = transform == TJpegTransform::Rotate90Clockwise ? TJXOP_ROT90 : TJXOP_ROT270;
    // Makes TurboJPEG fail rather than leave edge blocks unturned, as a second check behind the
    // one above.
    xform.options = TJXOPT_PERFECT;
    uchar *buffer = nullptr;
    ulong size = 0;
    if (tjTransform(tj.get(), reinterpret_cast<const uchar *>(data.constData()), ulong(data.size()), 1, &buffer, &size,
                    &xform, 0) != 0) {
        tjFree(buffer);
        FailTj(tj.get());
    }
    QByteArray turned(reinterpret_cast<const char *>(buffer), qsizetype(size));
    tjFree(buffer);
    // The pixels themselves are turned now; an orientation other than 1 would make viewers turn
    // them once more.
    WriteExifOrientation(turned, 1);
    if (const platform::Status written = platform::writeFileSafely(target, turned); !written)
        Fail(written.error());
    return true;
}

// Gives the number of values that the tag's entry declares, not the values, from the first
// directory of a TIFF file. The result -1 stands for a missing tag as well as for a file that
// cannot be read or is no TIFF.
int TImageLayer::ReadTiffTagCount(const QString &fileName, quint16 tag)
{
    const platform::Result<platform::RegularFile> opened = platform::RegularFile::open(fileName);
    QFile file;
    if (!opened || !file.open(opened.value().fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return -1;
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return -1;
    const bool intel = head.startsWith("II*");
    if (!intel && !head.startsWith(QByteArray("MM\0*", 4)))
        return -1;
    auto u16 = [intel](const QByteArray &b, int off) {
        const auto *p = reinterpret_cast<const uchar *>(b.constData()) + off;
        return intel ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
    };
    auto u32 = [intel](const QByteArray &b, int off) {
        const auto *p = reinterpret_cast<const uchar *>(b.constData()) + off;
        return intel ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
                     : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    };
    // Bytes 4 to 7 of the header hold the offset of the first directory, counted from the start of
    // the file.
    if (!file.seek(u32(head, 4)))
        return -1;
    const QByteArray countBytes = file.read(2);
    if (countBytes.size() < 2)
        return -1;
    const int count = u16(countBytes, 0);
    // The count is a 16-bit number, so this asks for at most 65535 x 12 = 786,420 bytes, however
    // damaged the file is.
    const QByteArray entries = file.read(qint64(count) * 12);
    // A cut-off directory is searched as far as whole entries go: 30 bytes hold two. An entry has
    // its tag at 0 and its value count at 4; a count too big for int is returned as INT_MAX.
    for (int i = 0; i + 1 <= count && (i + 1) * 12 <= entries.size(); ++i)
        if (u16(entries, i * 12) == tag)
            return int(std::min<quint32>(u32(entries, i * 12 + 4), quint32(INT_MAX)));
    return -1;
}
