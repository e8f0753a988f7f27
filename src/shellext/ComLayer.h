// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small COM-like layer between the context-menu library and its hosts
// (the launcher a file manager runs, the program's registration, the tests):
// identifiers, result codes, reference-counted interfaces with the shapes of
// the shell's IClassFactory, IDataObject, IShellExtInit and IContextMenu, the
// menu a handler fills, and the flag constants with their Windows values.
//
// Library and host are built from this one header and meet only through
// virtual calls and plain data, never through each other's symbols. Every
// inline function here is compiled into each module on its own.

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;

[[nodiscard]] constexpr bool operator==(const GUID &a, const GUID &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// The registry's text form: "{7506374C-A693-427B-8DDD-99DAFB79433D}".
[[nodiscard]] inline QString GUIDToString(const GUID &g)
{
    const auto hex = [](quint64 value, int digits) {
        return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
    };
    QString text = QLatin1Char('{') + hex(g.Data1, 8) + QLatin1Char('-') + hex(g.Data2, 4) + QLatin1Char('-')
        + hex(g.Data3, 4) + QLatin1Char('-') + hex(g.Data4[0], 2) + hex(g.Data4[1], 2) + QLatin1Char('-');
    for (int i = 2; i < 8; ++i)
        text += hex(g.Data4[i], 2);
    return text + QLatin1Char('}');
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Result codes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
inline constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064u);
inline constexpr std::uint32_t SEVERITY_SUCCESS = 0;
inline constexpr std::uint32_t SEVERITY_ERROR = 1;
inline constexpr std::uint32_t FACILITY_NULL = 0;

[[nodiscard]] constexpr HRESULT MAKE_HRESULT(std::uint32_t severity, std::uint32_t facility, std::uint32_t code)
{
    return HRESULT((severity << 31) | (facility << 16) | code);
}
[[nodiscard]] constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
[[nodiscard]] constexpr bool FAILED(HRESULT hr) { return hr < 0; }
[[nodiscard]] constexpr std::uint32_t HRESULT_CODE(HRESULT hr) { return std::uint32_t(hr) & 0xFFFF; }

// Context-menu request flags (QueryContextMenu).
inline constexpr UINT CMF_NORMAL = 0x0000;
inline constexpr UINT CMF_DEFAULTONLY = 0x0001;
inline constexpr UINT CMF_VERBSONLY = 0x0002;
inline constexpr UINT CMF_EXPLORE = 0x0004;
inline constexpr UINT CMF_NOVERBS = 0x0008;
inline constexpr UINT CMF_CANRENAME = 0x0010;
// Command-string kinds (GetCommandString).
inline constexpr UINT GCS_VERBA = 0x0000;
inline constexpr UINT GCS_HELPTEXTA = 0x0001;
inline constexpr UINT GCS_VALIDATEA = 0x0002;
inline constexpr UINT GCS_VERBW = 0x0004;
inline constexpr UINT GCS_HELPTEXTW = 0x0005;
// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
// Clipboard formats, aspects and storage media of a data object.
inline constexpr std::uint16_t CF_HDROP = 15;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default; // objects end through Release
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown *outer, const IID &iid, void **object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The dropped-files list a data object hands out for CF_HDROP: full paths in
// the order of the selection.
struct DROPFILES {
    QStringList Files;
};

struct FORMATETC {
    std::uint16_t cfFormat = 0;
    const void *ptd = nullptr;
    std::uint32_t dwAspect = 0;
    std::int32_t lindex = -1;
    std::uint32_t tymed = 0;
};

struct STGMEDIUM {
    std::uint32_t tymed = 0;
    const DROPFILES *hGlobal = nullptr;
    IUnknown *pUnkForRelease = nullptr; // released by ReleaseStgMedium
};

inline void ReleaseStgMedium(STGMEDIUM &medium)
{
    if (medium.pUnkForRelease)
        medium.pUnkForRelease->Release();
    medium = STGMEDIUM();
}

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(const FORMATETC &format, STGMEDIUM &medium) = 0;

protected:
    ~IDataObject() = default;
};

// The number of dropped names, or with an index below it one name.
[[nodiscard]] inline UINT DragQueryFile(const DROPFILES *drop, UINT index, QString *name)
{
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return UINT(drop->Files.size());
    if (index >= UINT(drop->Files.size()))
        return 0;
    if (name)
        *name = drop->Files.at(qsizetype(index));
    return UINT(drop->Files.at(qsizetype(index)).size());
}

// A menu the handler fills: each item has a caption, a command id, an
// enabled state, an optional submenu and an optional bitmap (the same for
// the checked and the unchecked state).
class TMenu;
using HMENU = TMenu *;

struct TMenuItem {
    QString Caption;
    UINT Id = 0;
    bool Enabled = true;
    std::shared_ptr<TMenu> Submenu;
    QImage Bitmap;
};

class TMenu {
public:
    // MF_GRAYED or MF_DISABLED make the item disabled.
    void Append(UINT flags, UINT id, const QString &caption)
    {
        Items.push_back(TMenuItem{caption, id, (flags & (MF_GRAYED | MF_DISABLED)) == 0, nullptr, QImage()});
    }
    // At the position, or at the end for a position past it.
    void Insert(UINT position, TMenuItem item)
    {
        const auto at = position < Items.size() ? Items.begin() + position : Items.end();
        Items.insert(at, std::move(item));
    }
    bool SetItemBitmaps(UINT position, const QImage &bitmap)
    {
        if (position >= Items.size())
            return false;
        Items[position].Bitmap = bitmap;
        return true;
    }
    // The item with the id here or in a submenu; null when none has it.
    [[nodiscard]] const TMenuItem *FindById(UINT id) const
    {
        for (const TMenuItem &item : Items) {
            if (item.Id == id)
                return &item;
            if (item.Submenu)
                if (const TMenuItem *inner = item.Submenu->FindById(id))
                    return inner;
        }
        return nullptr;
    }

    std::vector<TMenuItem> Items;
};

// What the handler may ask of its host: showing a message to the user.
class IShellHost {
public:
    virtual void ShowMessage(const QString &text) = 0;

protected:
    ~IShellHost() = default;
};

struct CMINVOKECOMMANDINFO {
    UINT cbSize = sizeof(CMINVOKECOMMANDINFO);
    UINT fMask = 0;
    IShellHost *host = nullptr; // in place of the owner window; null: messages go to standard error
    const char *lpVerb = nullptr; // a command offset (MAKEINTRESOURCEA) or a verb text
    const char *lpParameters = nullptr;
    const char *lpDirectory = nullptr;
    int nShow = 1;
};

[[nodiscard]] inline const char *MAKEINTRESOURCEA(UINT offset)
{
    return reinterpret_cast<const char *>(std::uintptr_t(offset & 0xFFFF));
}
// A verb whose high word is set is a text, not an offset.
[[nodiscard]] inline bool IS_INTRESOURCE(const char *verb)
{
    return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0;
}

class IShellExtInit : public IUnknown {
public:
    virtual HRESULT Initialize(const void *pidlFolder, IDataObject *dataObject, const void *hkeyProgId) = 0;

protected:
    ~IShellExtInit() = default;
};

class IContextMenu : public IUnknown {
public:
    virtual HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT flags) = 0;
    virtual HRESULT InvokeCommand(const CMINVOKECOMMANDINFO *info) = 0;
    virtual HRESULT GetCommandString(std::uintptr_t idCmd, UINT type, UINT *reserved, char *name, UINT cchMax) = 0;

protected:
    ~IContextMenu() = default;
};

// The exports of the library, as a host looks them up.
using DllGetClassObjectFunc = HRESULT (*)(const CLSID &, const IID &, void **);
using DllCanUnloadNowFunc = HRESULT (*)();
using DllRegisterServerFunc = HRESULT (*)();

// A data object of a host: hands out a fixed list of paths.
class TDropFilesDataObject final : public IDataObject {
public:
    explicit TDropFilesDataObject(QStringList files) { FDrop.Files = std::move(files); }

    HRESULT QueryInterface(const IID &iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *object = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++FRefCount; }
    ULONG Release() override
    {
        const ULONG count = --FRefCount;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetData(const FORMATETC &format, STGMEDIUM &medium) override
    {
        if (format.cfFormat != CF_HDROP || format.dwAspect != DVASPECT_CONTENT || !(format.tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = &FDrop;
        medium.pUnkForRelease = this;
        AddRef();
        return S_OK;
    }

private:
    ~TDropFilesDataObject() = default;

    DROPFILES FDrop;
    std::atomic<ULONG> FRefCount{1};
};

// Holds one reference and releases it at the end of the scope.
template <class Interface>
class TComPtr {
public:
    TComPtr() = default;
    explicit TComPtr(Interface *adopted) : FPointer(adopted) {}
    ~TComPtr() { reset(); }
    TComPtr(const TComPtr &) = delete;
    TComPtr &operator=(const TComPtr &) = delete;
    TComPtr(TComPtr &&other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
    TComPtr &operator=(TComPtr &&other) noexcept
    {
        if (this != &other) {
            reset();
            FPointer = std::exchange(other.FPointer, nullptr);
        }
        return *this;
    }

    void reset()
    {
        if (Interface *p = get())
            p->Release();
        FPointer = nullptr;
    }
    // For an out parameter that receives the interface as a void pointer;
    // releases the current reference first.
    [[nodiscard]] void **put()
    {
        reset();
        return &FPointer;
    }
    [[nodiscard]] Interface *get() const { return static_cast<Interface *>(FPointer); }
    Interface *operator->() const { return get(); }
    explicit operator bool() const { return FPointer != nullptr; }

private:
    void *FPointer = nullptr;
};
