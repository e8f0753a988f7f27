// SPDX-License-Identifier: GPL-3.0-or-later
// lodestamp-shellext: the host a file manager runs for the context menu.
//
//   lodestamp-shellext --command N -- PATH...   runs command N (0 to 3)
//   lodestamp-shellext --list -- PATH...        prints the menu for the paths
//
// It loads the context-menu library from its own folder, hands it the paths
// as a file manager hands it the selection, asks for the menu and invokes
// the command; the library's messages are shown in a message box.
#include "settings/ShellExtensionRegistry.h"
#include "shellext/ZqKontextMenuShellExt.h"
#include "platform/InstallLayout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <dlfcn.h>
#include <memory>

namespace {

constexpr UINT FirstCommandId = 1;
constexpr UINT LastCommandId = 0x7FFF;

void printError(const QString &text)
{
    std::fprintf(stderr, "lodestamp-shellext: %s\n", text.toLocal8Bit().constData());
}

int usage()
{
    std::fprintf(stderr, "Usage: lodestamp-shellext --command N -- PATH...\n"
                         "       lodestamp-shellext --list -- PATH...\n");
    return 2;
}

// Shows the library's messages; the application object is made only when a
// message comes. It is given the program's name alone: the words after it
// are the selected names, and a file named "-platformpluginpath" must not
// tell Qt where to load plugins from.
class TMessageBoxHost final : public IShellHost {
public:
    explicit TMessageBoxHost(char *programName) : FArgv{programName, nullptr} {}
    void ShowMessage(const QString &text) override
    {
        printError(text);
        if (!QApplication::instance())
            FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lodestamp"), text, QMessageBox::Ok);
        box.exec();
    }

private:
    int FArgc = 1;
    char *FArgv[2];
    std::unique_ptr<QApplication> FApplication;
};

// This program's folder; the library is taken from there and nowhere else.
QString ownFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void printMenu(const TMenu &menu, int depth)
{
    for (const TMenuItem &item : menu.Items) {
        QString line = QString(depth * 4, QLatin1Char(' '));
        if (!item.Submenu)
            line += QString::number(item.Id - FirstCommandId) + QLatin1Char(' ');
        line += item.Caption;
        if (!item.Enabled)
            line += QStringLiteral(" (greyed)");
        if (!item.Bitmap.isNull())
            line += QStringLiteral(" [icon %1x%2]").arg(item.Bitmap.width()).arg(item.Bitmap.height());
        std::printf("%s\n", line.toUtf8().constData());
        if (item.Submenu)
            printMenu(*item.Submenu, depth + 1);
    }
}

TComPtr<IShellExtInit> initializedHandler(IClassFactory *factory, const QStringList &paths)
{
    TComPtr<IShellExtInit> handler;
    if (FAILED(factory->CreateInstance(nullptr, IID_IShellExtInit, handler.put())))
        return {};
    TComPtr<IDataObject> selection(new TDropFilesDataObject(paths));
    if (FAILED(handler->Initialize(nullptr, selection.get(), nullptr)))
        return {};
    return handler;
}

int run(int &argc, char **argv)
{
    bool list = false;
    int command = -1;
    QStringList paths;
    int i = 1;
    for (; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "--")
            break;
        if (word == "--list") {
            list = true;
        } else if (word == "--command" && i + 1 < argc) {
            bool ok = false;
            command = QByteArray(argv[++i]).toInt(&ok);
            if (!ok || command < 0 || command > 3)
                return usage();
        } else {
            return usage();
        }
    }
    if (i == argc || list == (command >= 0))
        return usage();
    // A file manager may give names relative to the shown folder. A name
    // whose bytes are no UTF-8 text cannot be handed on as the same name: it
    // is reported instead of silently becoming another one.
    QStringList undecodable;
    for (++i; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) != bytes)
            undecodable.append(name);
        else
            paths.append(QDir::cleanPath(QDir::current().absoluteFilePath(name)));
    }

    TMessageBoxHost host(argv[0]);
    const QString libraryName = QLatin1String(ShellExtensionLibraryName);
    const QString libraryPath = platform::programModuleFolder(ownFolder(), libraryName) + libraryName;
    void *library = ::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        host.ShowMessage(QStringLiteral("Cannot load %1: %2").arg(libraryPath, QString::fromLocal8Bit(::dlerror())));
        return 1;
    }
    const auto getClassObject = reinterpret_cast<DllGetClassObjectFunc>(::dlsym(library, "DllGetClassObject"));
    const auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunc>(::dlsym(library, "DllCanUnloadNow"));
    TComPtr<IClassFactory> factory;
    if (!getClassObject || FAILED(getClassObject(CLSID_ZqKontextMenuShellExt, IID_IClassFactory, factory.put()))) {
        host.ShowMessage(QStringLiteral("%1 serves no context menu").arg(libraryPath));
        return 1;
    }

    int status = 0;
    {
        TComPtr<IShellExtInit> handler = initializedHandler(factory.get(), paths);
        TComPtr<IContextMenu> menuHandler;
        TMenu menu;
        if (!handler || FAILED(handler->QueryInterface(IID_IContextMenu, menuHandler.put()))
            || FAILED(menuHandler->QueryContextMenu(&menu, 0, FirstCommandId, LastCommandId, CMF_NORMAL))) {
            printError(QStringLiteral("the context menu could not be built"));
            status = 1;
        } else if (list) {
            printMenu(menu, 0);
        } else if (const TMenuItem *item = menu.FindById(FirstCommandId + UINT(command)); !item) {
            printError(QStringLiteral("the menu has no command %1").arg(command));
            status = 1;
        } else {
            // A greyed command cannot be chosen: the library says why, as it
            // does for a selection that holds nothing it can start with.
            if (!item->Enabled) {
                TComPtr<IDataObject> nothing(new TDropFilesDataObject({}));
                (void)handler->Initialize(nullptr, nothing.get(), nullptr);
            }
            CMINVOKECOMMANDINFO info;
            info.host = &host;
            info.lpVerb = MAKEINTRESOURCEA(UINT(command));
            if (FAILED(menuHandler->InvokeCommand(&info)))
                status = 1;
        }
    }
    factory.reset();
    if (canUnloadNow && canUnloadNow() == S_OK)
        ::dlclose(library);
    if (!list && !undecodable.isEmpty()) {
        host.ShowMessage(QStringLiteral("These names are not valid UTF-8 and were not handed to Lodestamp; "
                                        "rename them to open them:\n") + undecodable.join(QLatin1Char('\n')));
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv);
}
