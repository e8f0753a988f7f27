// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One reply of a photo-community service: any bytes either raise the reply
// error or parse into albums, photos, categories and the service's refusal,
// whose texts and addresses are then used as a run would use them.
#include "community/ImageCommunity.h"

#include <cstddef>
#include <cstdint>

template <typename TClient>
void FuzzCommunityReply(const uint8_t *data, size_t size)
{
    // No request is ever made: the client only reads.
    TClient client(nullptr, nullptr);
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)client.ParseReply(reply);
    } catch (const EImageCommunityReplyError &) {
        return;
    }
    for (int i = 0; i < client.AlbumCount(); ++i)
        (void)client.FindAlbumByName(client.AlbumAt(i)->Name);
    for (int i = 0; i < client.ImageCount(); ++i)
        for (int urlSize = 0; urlSize < 6; ++urlSize)
            (void)client.ImageAt(i)->GetUrl(urlSize);
    for (int i = 0; i < client.CategoryCount(); ++i)
        (void)client.CategoryAt(i)->Caption.size();
    if (const TImageCommunityImage *posted = client.PostedImage())
        (void)posted->GetUrl(0);
    (void)EncodeQueryValue(client.CreatedAlbumId());
    (void)client.LastErrorMessage().size();
}
