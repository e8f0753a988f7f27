// SPDX-License-Identifier: GPL-3.0-or-later
// Replies of the first photo-community service.
#include "community/ImageCommunityWuro.h"

#include "CommunityReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzCommunityReply<TImageCommunityWuro>(data, size);
    return 0;
}
