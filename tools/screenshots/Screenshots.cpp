// SPDX-License-Identifier: GPL-3.0-or-later
// Opens every form offscreen with sample content and saves each as a PNG, so
// layouts can be reviewed as pictures. Usage: lodestamp_screenshots [folder]

#include "dialogs/ufrmSaveReport.h"
#include "imagedata/ImageDataLogItems.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct TShot
{
    const char *Name;
    std::function<std::unique_ptr<QWidget>(QWidget *main)> Create;
};

std::unique_ptr<QWidget> customForm(QWidget *main)
{
    auto form = std::make_unique<TfrmLodestampCustomForm>(main);
    form->setWindowTitle(QStringLiteral("Dialog base form"));
    auto *layout = new QVBoxLayout(form->ContentPanel());
    layout->addWidget(new QLabel(QStringLiteral("Derived dialogs fill this panel; OK, Cancel and Help come from the base.")));
    layout->addWidget(new QLineEdit(QStringLiteral("Sample text")));
    auto *check = new QCheckBox(
        QStringLiteral("A check box whose long caption wraps over several lines instead of being cut off at the "
                       "edge of the dialog"));
    check->setFixedWidth(260);
    MakeCheckBoxWordWrap(check);
    layout->addWidget(check);
    layout->addStretch();
    return form;
}

// A run of three images, one saved with a warning; the log outlives the form.
std::unique_ptr<QWidget> saveReport(QWidget *main)
{
    static TImageDataLogItems log;
    log.Clear();
    for (int i = 1; i <= 3; ++i)
        log.Add(QStringLiteral("/home/user/Pictures/2026/Trip/IMG_%1.JPG").arg(i), QStringLiteral("/usr/bin/exiftool"),
                0.42, i == 2 ? QStringLiteral("Warning: [minor] Maker notes could not be parsed") : QString(), 0,
                nullptr, "-m -overwrite_original -@ args.txt");
    log.SetDuration(1.3);
    return std::make_unique<TfrmSaveReport>(main, &log);
}

const TShot Shots[] = {
    {"frmLodestampCustomForm", customForm},
    {"frmSaveReport", saveReport},
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LODESTAMP_SCREENSHOTS_DIR);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    QMainWindow main;
    main.resize(1040, 780);
    main.show();
    int failures = 0;
    for (const TShot &shot : Shots) {
        const std::unique_ptr<QWidget> widget = shot.Create(&main);
        widget->show();
        QApplication::processEvents();
        const QString file = QDir(folder).filePath(QLatin1String(shot.Name) + QLatin1String(".png"));
        if (widget->grab().save(file, "PNG")) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
