// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestCertificate.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

// Makes a P-256 key and a self-signed certificate with OpenSSL, writes both as PEM files and
// points CURL_CA_BUNDLE at the certificate. The work happens in the first call of
// TrustedTestCertificate, so a client must read the variable after that call. A step that goes
// through check raises std::runtime_error when it fails.
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509 *certificate, int nid, const char *value)
{
    // The certificate is both issuer and subject here. The "hash" value is computed from its
    // public key, so the key must be set before that extension is added.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

template <typename Write>
void writePem(const QString &path, Write write)
{
    // The deleter closes the file even when the check on the PEM write throws.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(QFile::encodeName(path).constData(), "wb"), &std::fclose);
    check(file != nullptr, "file");
    check(write(file.get()) == 1, "PEM");
}

TestCertificate make(const QString &folder)
{
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key");
    std::unique_ptr<X509, void (*)(X509 *)> certificate(X509_new(), &X509_free);
    X509 *x = certificate.get();
    // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    addExtension(x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(x, NID_ext_key_usage, "serverAuth");
    addExtension(x, NID_subject_key_identifier, "hash");
    addExtension(x, NID_subject_alt_name, "IP:127.0.0.1");
    // The signature covers the fields as they are now, so later changes would invalidate it.
    // X509_sign returns the signature's length, or 0 on failure.
    check(X509_sign(x, key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate files{folder + "/certificate.pem", folder + "/key.pem"};
    writePem(files.CertificateFile, [&](FILE *f) { return PEM_write_X509(f, x); });
    writePem(files.KeyFile,
             [&](FILE *f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return files;
}

} // namespace

const TestCertificate &TrustedTestCertificate()
{
    // Static, so the PEM files last until the process ends. If make throws, the certificate stays
    // uninitialised and the next call tries again.
    static QTemporaryDir folder;
    static const TestCertificate certificate = [] {
        TestCertificate made = make(folder.path());
        qputenv("CURL_CA_BUNDLE", QFile::encodeName(made.CertificateFile));
        return made;
    }();
    return certificate;
}

} // namespace testsupport
