// SPDX-License-Identifier: GPL-3.0-or-later
// ExifTool's listing, its "-listx" tag tables and the release feed are outside
// bytes: the parsers must end and stay in bounds whatever they are given.
#include "imagedata/ExifTool.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TExifTool tool(QString(), 1252);
    tool.SetCustomTags({{"City", false}});
    tool.ParseOutput(bytes);
    for (int i = 0; i < tool.GetItemCount(); ++i)
        (void)tool.GetItem(i)->DisplayName.size();
    TExifToolLanguageItems items;
    items.LoadFromXml(bytes);
    (void)items.GetDescription("IPTC", "City", "zh");
    (void)items.HasIptcTag("", "City");
    TExifToolVersionInfo feed;
    try {
        feed.LoadFromXml(bytes);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
