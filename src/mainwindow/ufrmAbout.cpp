// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmAbout.h"

#include "community/ImageCommunitySettings.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "platform/Version.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the About dialog and the texts shown in it. The free functions supply credits, links,
// caption, version line and translators, and the constructor lays them out from top to bottom. The
// edition number steers the content: 1 extends the caption and adds a "Powered by" row, 2 swaps
// the icon for a logo and drops the support block. Translated texts are fetched while the
// constructor runs, so the language must be in force before the dialog is created.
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

// The code only has to contain DE, so a longer one such as DE-AT also gets the German page.
// Everything else, an empty code included, gets the English one.
QString AboutProductLink(const QString &languageCode)
{
    return ContainsTextW(languageCode, QStringLiteral("DE")) ? QStringLiteral("https://lodestamp.org/de/")
                                                             : QStringLiteral("https://lodestamp.org/en/");
}

// Only edition 1 changes the caption; edition 2 keeps the plain one.
QString AboutCaption(int edition)
{
    QString caption = GetUiText(90) + QStringLiteral(" Lodestamp");
    if (edition == 1)
        caption += QStringLiteral(" wuro Edition");
    return caption;
}

QString AboutVersionLine()
{
    return QStringLiteral("Lodestamp ") + QString::fromLatin1(GetProgramVersionText(QByteArray(), true));
}

// Asks each listed language for its own translator credit and joins the answers as "names
// (language); names (language)". The result is empty when no language names anyone, and the
// constructor then hides the whole section.
QString AboutTranslators()
{
    // Spanish, Russian, French, Italian, Czech, Swedish, Dutch, Danish,
    // Japanese, Chinese, Portuguese and Norwegian.
    static const std::pair<const char *, int> languages[] = {
        {"es", 284}, {"rs", 288}, {"fr", 269}, {"it", 273},   {"cs", 261},   {"sv", 285},
        {"nl", 264}, {"da", 262}, {"ja", 1239}, {"zh", 1238}, {"pt", 279}, {"no", 277}};
    // The key serves twice: for the lookup, and to recognise an answer that is only the key
    // itself.
    static const QByteArray key = QByteArrayLiteral("translator-credits");
    QStringList entries;
    for (const auto &[code, textId] : languages) {
        // Line breaks and runs of spaces in a credit become single spaces, so each language stays
        // one entry.
        const QString names = GetTextIn(code, key).simplified();
        // An answer equal to the key means the language has no credit, and it must not appear as a
        // name. Both values go into one arg() call, so a "%2" inside a name is not replaced.
        if (!names.isEmpty() && names != QLatin1String(key))
            entries << QStringLiteral("%1 (%2)").arg(names, GetUiText(textId));
    }
    return entries.join(QStringLiteral("; "));
}

namespace {

// The label shows rich text, so address and text are both escaped: a plain & or < would otherwise
// be read as markup. Qt opens the link by itself; a caller that wants linkActivated must switch
// that off again. The parent owns the label.
QLabel *LinkLabel(QWidget *parent, const char *name, const QString &url, const QString &text)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()),
                             parent);
    label->setObjectName(QLatin1String(name));
    label->setOpenExternalLinks(true);
    return label;
}

// A label and its link centred together, 4 pixels apart.
QHBoxLayout *CentredRow(QWidget *first, QWidget *second)
{
    // Created without a parent: the layout that receives it through addLayout becomes its owner.
    // The two widgets must already have theirs.
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch();
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch();
    return row;
}

} // namespace

// Each widget gets the dialog or one of its frames as parent and is deleted with it. The order of
// the addWidget and addLayout calls is the order on screen.
TfrmAbout::TfrmAbout(QWidget *owner, int edition, const QString &languageCode) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(AboutCaption(edition));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setPixmap(ProgramIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    // The second community's edition shows its logo in place of the icon.
    auto *mavelo = new QFrame(this);
    mavelo->setObjectName(QStringLiteral("pnlMavelo"));
    const QColor background = palette().color(QPalette::Window);
    // Light means that all three channels reach 205: 240,240,240 gets no frame, while 50,50,50 or
    // 255,255,200 gets a box around the logo.
    const bool light = background.red() >= 205 && background.green() >= 205 && background.blue() >= 205;
    mavelo->setFrameShape(light ? QFrame::NoFrame : QFrame::Box);
    auto *maveloLayout = new QHBoxLayout(mavelo);
    QLabel *logo = LinkLabel(mavelo, "Image1", QStringLiteral("https://" LODESTAMP_MAVELO_WEB_ADDRESS "/help/lodestamp/"),
                             QStringLiteral("mavelo"));
    logo->setCursor(Qt::PointingHandCursor);
    maveloLayout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addWidget(mavelo);
    // Icon and logo are both built in every edition and exactly one is shown; a hidden widget
    // takes no room in the layout.
    icon->setVisible(edition != 2);
    mavelo->setVisible(edition == 2);

    auto *version = new QLabel(AboutVersionLine(), this);
    version->setObjectName(QStringLiteral("TntLabel1"));
    QFont big = version->font();
    // The size follows the label's own font, so a 10 point font gives 16 points.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    version->setFont(big);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    if (edition == 1) {
        auto *powered = new QLabel(QStringLiteral("Powered by"), this);
        powered->setObjectName(QStringLiteral("lblPoweredByWuro"));
        layout->addLayout(CentredRow(
            powered, LinkLabel(this, "lblWuroWebsite", QString::fromLatin1(DefaultWuroWebUrl), QStringLiteral("wuro"))));
    }

    auto *credits = new QFrame(this);
    credits->setObjectName(QStringLiteral("Panel1"));
    credits->setFrameShape(QFrame::StyledPanel);
    auto *creditsLayout = new QVBoxLayout(credits);
    auto *thanks = new QLabel(GetUiText(252) + QStringLiteral("..."), credits);
    thanks->setObjectName(QStringLiteral("lblManyThanks"));
    thanks->setAlignment(Qt::AlignCenter);
    creditsLayout->addWidget(thanks);
    auto *exifTool = new QLabel(platform::DelphiFormat(GetUiText(253), {QStringLiteral(LODESTAMP_EXIFTOOL_AUTHOR)}), credits);
    exifTool->setObjectName(QStringLiteral("lblCreditExifTool"));
    creditsLayout->addLayout(
        CentredRow(exifTool, LinkLabel(credits, "lnkCreditExifTool", QStringLiteral("https://exiftool.org/"),
                                       QStringLiteral("ExifTool"))));
    // The components line and the testing credit, each with the name of
    // whom it thanks.
    auto *components = new QLabel(platform::DelphiFormat(GetUiText(254), {QString::fromUtf8(AboutComponentsCredit)}),
                                  credits);
    components->setObjectName(QStringLiteral("lblCreditComponents"));
    // The target is no web address, only something for the label to report when it is clicked.
    auto *componentsLink = LinkLabel(credits, "lnkCreditComponents", QStringLiteral("#components"),
                                     QStringLiteral("Open Source Components"));
    // The link unfolds the list of what this build is made of.
    componentsLink->setOpenExternalLinks(false);
    creditsLayout->addLayout(CentredRow(components, componentsLink));
    // Each credit becomes one line with its name as the link, for example "zlib for compression".
    // All three fields are escaped because the label reads the whole string as markup.
    QString componentList;
    for (const TCredit &c : AboutCredits())
        componentList += QStringLiteral("<a href=\"%1\">%2</a> for %3<br>")
                             .arg(c.Url.toHtmlEscaped(), c.Name.toHtmlEscaped(), c.Use.toHtmlEscaped());
    auto *list = new QLabel(componentList, credits);
    list->setObjectName(QStringLiteral("lblComponentList"));
    list->setOpenExternalLinks(true);
    list->setAlignment(Qt::AlignCenter);
    // The list starts folded, and the first click on the components link shows it.
    list->hide();
    creditsLayout->addWidget(list);
    // With the list as context object, the connection ends when the list is destroyed, so the
    // captured pointer is not used after that.
    connect(componentsLink, &QLabel::linkActivated, list, [list] { list->setVisible(!list->isVisible()); });
    auto *testing = new QLabel(platform::DelphiFormat(GetUiText(1037), {QString::fromUtf8(AboutTestingCredit)}),
                               credits);
    testing->setObjectName(QStringLiteral("lblCreditTesting"));
    testing->setAlignment(Qt::AlignCenter);
    creditsLayout->addWidget(testing);
    // Fetched once, since the same string fills the label and decides whether the section shows.
    const QString translators = AboutTranslators();
    auto *translations = new QLabel(GetUiText(299), credits);
    translations->setObjectName(QStringLiteral("lblTranslations"));
    translations->setAlignment(Qt::AlignCenter);
    auto *people = new QLabel(translators, credits);
    people->setObjectName(QStringLiteral("lblTranslationPeople"));
    // The names come from the language packs: shown as they stand.
    people->setTextFormat(Qt::PlainText);
    people->setWordWrap(true);
    people->setAlignment(Qt::AlignCenter);
    creditsLayout->addWidget(translations);
    creditsLayout->addWidget(people);
    // Heading and names are hidden together, so no heading stands above an empty line.
    translations->setVisible(!translators.isEmpty());
    people->setVisible(!translators.isEmpty());
    layout->addWidget(credits);

    if (edition != 2) {
        auto *support = new QLabel(GetUiText(109), this);
        support->setObjectName(QStringLiteral("TntLabel2"));
        support->setAlignment(Qt::AlignCenter);
        layout->addWidget(support);
        QLabel *address = LinkLabel(this, "SpTBXLabel1", QStringLiteral("mailto:" LODESTAMP_SUPPORT_EMAIL),
                                    QStringLiteral(LODESTAMP_SUPPORT_EMAIL));
        // LinkLabel leaves the alignment at its default, so links placed outside a CentredRow are
        // centred here.
        address->setAlignment(Qt::AlignCenter);
        layout->addWidget(address);
        const QString product = AboutProductLink(languageCode);
        // The address is also the visible text, so the user sees which language's page opens.
        QLabel *link = LinkLabel(this, "lblLodestampLink", product, product);
        link->setAlignment(Qt::AlignCenter);
        layout->addWidget(link);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    // Replaces Qt's own caption, so the button follows the program's language instead of Qt's
    // translation.
    buttons->button(QDialogButtonBox::Ok)->setText(GetUiText(8));
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Holds the dialog at the size its content asks for: the user cannot resize it, but it grows
    // and shrinks by itself as the component list is unfolded and folded.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
