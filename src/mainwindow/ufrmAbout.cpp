// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmAbout.h"

#include "foundation/Strings.h"
#include "platform/Version.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QList<TCredit> AboutCredits()
{
    return {
        {"Qt", "windows, threads and networking", "https://www.qt.io/"},
        {"ExifTool", "reading and writing metadata", "https://exiftool.org/"},
        {"GPSBabel", "reading GPS files of many formats", "https://www.gpsbabel.org/"},
        {"Leaflet", "the map page", "https://leafletjs.com/"},
        {"OpenStreetMap", "map tiles", "https://www.openstreetmap.org/copyright"},
        {"GeoNames", "place names", "https://www.geonames.org/"},
        {"libjpeg-turbo", "JPEG decoding and thumbnails", "https://libjpeg-turbo.org/"},
        {"LibRaw", "camera RAW previews", "https://www.libraw.org/"},
        {"OpenJPEG", "JPEG 2000 images", "https://www.openjpeg.org/"},
        {"pugixml", "XML", "https://pugixml.org/"},
        {"libcurl", "web requests", "https://curl.se/"},
        {"libzip", "KMZ and settings backups", "https://libzip.org/"},
        {"Nettle", "password encryption", "https://www.lysator.liu.se/~nisse/nettle/"},
        {"shapelib", "time-zone and border shapes", "http://shapelib.maptools.org/"},
        {"zlib", "compression", "https://zlib.net/"},
        {"GoogleTest", "tests", "https://github.com/google/googletest"},
    };
}

QString AboutProductLink(const QString &languageCode)
{
    return languageCode.toUpper().contains(QLatin1String("DE")) ? QStringLiteral("https://lodestamp.org/de/")
                                                                : QStringLiteral("https://lodestamp.org/en/");
}

QString AboutCaption(int edition)
{
    QString caption = GetUiText(90) + QStringLiteral(" Lodestamp");
    if (edition == 1)
        caption += QStringLiteral(" wuro Edition");
    return caption;
}

QString AboutVersionLine()
{
    return QStringLiteral("Lodestamp " LODESTAMP_VERSION);
}

TfrmAbout::TfrmAbout(QWidget *owner, int edition, const QString &languageCode) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(AboutCaption(edition));
    auto *layout = new QVBoxLayout(this);
    auto *version = new QLabel(AboutVersionLine(), this);
    version->setObjectName(QStringLiteral("TntLabel1"));
    QFont big = version->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    version->setFont(big);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(AboutProductLink(languageCode).toHtmlEscaped()),
                            this);
    link->setObjectName(QStringLiteral("lblProductLink"));
    link->setOpenExternalLinks(true);
    link->setAlignment(Qt::AlignCenter);
    layout->addWidget(link);
    auto *thanks = new QLabel(GetUiText(252) + QStringLiteral("..."), this);
    thanks->setObjectName(QStringLiteral("lblManyThanks"));
    layout->addWidget(thanks);
    QString credits;
    for (const TCredit &c : AboutCredits())
        credits += QStringLiteral("<a href=\"%1\">%2</a> for %3<br>")
                       .arg(c.Url.toHtmlEscaped(), c.Name.toHtmlEscaped(), c.Use.toHtmlEscaped());
    auto *list = new QLabel(credits, this);
    list->setObjectName(QStringLiteral("lblCreditComponents"));
    list->setOpenExternalLinks(true);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Ok)->setText(GetUiText(8));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
