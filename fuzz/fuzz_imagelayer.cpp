// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of outside image bytes: every input either gives a picture within
// the pixel cap or a clean EImageError; the EXIF orientation scan stays in
// bounds of the JPEG's segments. Where the quick 1/8 decoding takes a JPEG,
// its picture is libjpeg's own at that scale, pixel for pixel, whenever
// libjpeg decodes the file without a warning.
#include "imagedata/ImageLayer.h"
#include "imagedata/JpegDcDecoder.h"

#include <QImage>

#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <jpeglib.h>
#include <memory>

namespace {

struct TErrors {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    bool Warned = false;
};

// The picture at 1/8 scale by the quick decoder (quick) or by libjpeg; null
// when that decoder gave up or, for libjpeg, warned. Every libjpeg call is
// made in this frame, which holds nothing with a destructor past setjmp.
QImage Eighth(const uint8_t *data, size_t size, bool quick, TJpegDcDecoder &dc)
{
    jpeg_decompress_struct info{};
    TErrors errors{};
    info.err = jpeg_std_error(&errors.Pub);
    errors.Pub.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<TErrors *>(i->err)->Jump, 1); };
    errors.Pub.emit_message = [](j_common_ptr i, int level) {
        if (level < 0)
            reinterpret_cast<TErrors *>(i->err)->Warned = true;
    };
    QImage *image = new QImage;
    if (setjmp(errors.Jump) != 0) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGB;
    if (qint64(info.image_width) * info.image_height <= MaxImagePixels) {
        if (quick) {
            if (TJpegDcDecoder::Handles(info, JCS_EXT_RGB) && dc.Prepare(info) && dc.DecodeScan(&info)) {
                *image = QImage(int((info.image_width + 7) / 8), int((info.image_height + 7) / 8), QImage::Format_RGB888);
                if (!image->isNull())
                    dc.WritePicture(*image);
            }
        } else {
            info.scale_num = 1;
            info.scale_denom = 8;
            jpeg_start_decompress(&info);
            *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
            while (!image->isNull() && info.output_scanline < info.output_height) {
                JSAMPROW row = image->scanLine(int(info.output_scanline));
                jpeg_read_scanlines(&info, &row, 1);
            }
            jpeg_finish_decompress(&info);
            if (errors.Warned)
                *image = QImage();
        }
    }
    jpeg_destroy_decompress(&info);
    QImage result = std::move(*image);
    delete image;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const int orientation = TImageLayer::JpegExifOrientation(bytes);
    if (orientation < 0 || orientation > 8)
        std::abort();
    // Scaled decoding keeps each run small; the cap is checked before it.
    // A box of 8 pixels makes every JPEG decode at 1/8 scale, the quick
    // decoding of the DC values.
    for (const int box : {256, 8}) {
        TImageLayer layer;
        layer.Params.DecodeMaxSize = box;
        try {
            layer.LoadFromBuffer(bytes);
            if (qint64(layer.Width()) * layer.Height() > MaxImagePixels)
                std::abort();
        } catch (const EImageError &) {
        }
    }
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    const auto dc = std::make_unique<TJpegDcDecoder>();
    const QImage quick = Eighth(data, size, true, *dc);
    if (quick.isNull())
        return 0;
    const QImage reference = Eighth(data, size, false, *dc);
    if (!reference.isNull() && reference != quick)
        std::abort();
    return 0;
}
