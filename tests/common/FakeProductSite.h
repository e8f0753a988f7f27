// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product's web site on 127.0.0.1: the version texts, the language-pack
// list and flags, the GeoNames address and the proxy test, as a test sets
// them. The proxy test answers from the start.
#include "FakeHttpServer.h"

#include "settings/Settings.h"

namespace testsupport {

class FakeProductSite : public FakeHttpServer {
public:
    FakeProductSite() { On("proxytest.dat", "proxy test"); }
    // The settings ask this site from now on.
    void Serve(TSettings &settings) const { settings.ProductSite = QString::fromLatin1(Base()); }
};

} // namespace testsupport
