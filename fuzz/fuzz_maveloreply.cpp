// SPDX-License-Identifier: GPL-3.0-or-later
// Replies of the second photo-community service.
#include "community/ImageCommunityMavelo.h"

#include "CommunityReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzCommunityReply<TImageCommunityMavelo>(data, size);
    return 0;
}
