// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

TEST(SystemInfo, ProxyTexts)
{
    const struct { const char *text; const char *server; int port; } cases[] = {
        {"ftp=ftp.example:21;http=proxy.example:8080", "proxy.example", 8080},
        {"http=proxy.example:8080;https=secure:443", "proxy.example", 8080},
        {"ftp=ftp.example:21", "", 0},
        {"http=noport", "", 0},
        {"proxy.example:3128", "proxy.example", 3128},
        {"proxy.example", "", 0},
        {"http://user:secret@proxy.example:3128/", "proxy.example", 3128},
        {"proxy.example:", "proxy.example", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray server = "stale";
        int port = -1;
        ParseProxyText(c.text, server, port);
        EXPECT_EQ(server, QByteArray(c.server));
        EXPECT_EQ(port, c.port);
    }

    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://cache.lan:8118");
    QByteArray server;
    int port = 0;
    GetInternetExplorerProxy(server, port);
    EXPECT_EQ(server, "cache.lan");
    EXPECT_EQ(port, 8118);
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
}

TEST(SystemInfo, Names)
{
    EXPECT_LE(GetWindowsUserName().size(), 15);
    const QByteArray computer = GetWindowsComputerName();
    EXPECT_LE(computer.size(), 15);
    EXPECT_EQ(computer, computer.toUpper());
    EXPECT_FALSE(computer.contains('.'));
}
