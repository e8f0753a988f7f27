// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A certificate for 127.0.0.1 that the tests make themselves, for HTTPS test
// servers, and that the program's HTTP client trusts in this process.

#include <QString>

namespace testsupport {

struct TestCertificate {
    QString CertificateFile; // PEM
    QString KeyFile;         // PEM
};

// Made once per process (a self-signed P-256 certificate for the address
// 127.0.0.1); from then on the client trusts it through CURL_CA_BUNDLE,
// and only it.
[[nodiscard]] const TestCertificate &TrustedTestCertificate();

} // namespace testsupport
