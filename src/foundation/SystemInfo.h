// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Questions to the operating system: names of the user and the computer (the
// stored passwords are bound to them) and the proxy server.

// The logged-on user's name; empty when it is longer than 15 characters or
// cannot be found (the stored-password format relies on this limit).
[[nodiscard]] QByteArray GetWindowsUserName();
// The computer's name as a NetBIOS-style name: the host name without domain,
// upper case, at most 15 characters; empty on failure.
[[nodiscard]] QByteArray GetWindowsComputerName();

// The proxy server for web requests, from the http_proxy (then HTTP_PROXY,
// https_proxy, HTTPS_PROXY) environment. Server empty and port 0 when none is
// set or the entry names no port.
void GetInternetExplorerProxy(QByteArray &server, int &port);
// The proxy text rules: a per-protocol list ("ftp=h:21;http=h2:8080") counts
// only its "http=" entry; a single entry is host and port. Accepts a URL form
// ("http://user@host:3128/") as the environment holds it.
void ParseProxyText(const QByteArray &text, QByteArray &server, int &port);
