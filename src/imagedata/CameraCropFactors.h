// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/StringObjectList.h"

#include <QByteArray>
#include <QString>
#include <mutex>

namespace platform {
class IniFile;
}

// One camera's crop factor, as handed out by the table (a copy). The key is
// the make, a blank and the model as the camera writes them.
struct TVuskCameraCropFactorData {
    QByteArray Name;
    double Factor = 0;
    double LoadedFactor = 0;
    bool User = false;

    [[nodiscard]] bool IsModified() const;
};

// The table's entry.
class TVuskCameraCropFactor : public TStringObject {
public:
    TVuskCameraCropFactor(const QByteArray &name, double factor, bool user)
        : TStringObject(name), Factor(factor), LoadedFactor(factor), User(user)
    {
    }
    [[nodiscard]] TVuskCameraCropFactorData Data() const { return {Name(), Factor, LoadedFactor, User}; }

    double Factor;
    double LoadedFactor;
    bool User;
};

// The crop factors by camera, from the shipped table "cameras.txt" and the
// user's own factors (settings section "CameraCrops"), sorted by key with the
// letters A to Z compared without case. The image records on the refresh
// thread ask it while the options dialog may change it: every operation
// takes the table's lock, and entries are handed out as copies.
class TVuskCameraCropFactors {
public:
    TVuskCameraCropFactors() = default;
    TVuskCameraCropFactors(const TVuskCameraCropFactors &) = delete;
    TVuskCameraCropFactors &operator=(const TVuskCameraCropFactors &) = delete;

    void SetFactor(const QByteArray &key, bool user, double factor);
    // An edit of an entry's factor; its user flag stays as it was, so an edit
    // back to the loaded factor leaves the entry unchanged. Nothing for a key
    // without an entry.
    void SetEditedFactor(const QByteArray &key, double factor);
    // Back to the loaded factor, without the user flag.
    void ResetFactor(const QByteArray &key);
    // Reads the table file; throws std::runtime_error when it cannot be read.
    void LoadFromFile(const QString &fileName);
    // The table file's lines ("make model=factor"); malformed lines are skipped.
    void LoadFromText(const QByteArray &text);
    void LoadFromIni(const platform::IniFile &ini, const QString &section);
    void SaveToIni(platform::IniFile &ini, const QString &section) const;

    // The 35 mm focal length rounded to a whole number; 0 for an unknown camera.
    [[nodiscard]] int GetFocalLength35mm(const QByteArray &make, const QByteArray &model, double focalLength) const;
    [[nodiscard]] bool FindFactor(const QByteArray &key, TVuskCameraCropFactorData &entry) const;
    [[nodiscard]] int IndexOf(const QByteArray &key) const;
    [[nodiscard]] bool GetFactor(int index, TVuskCameraCropFactorData &entry) const;
    [[nodiscard]] bool HasUserFactors() const;
    [[nodiscard]] int CountValid() const;
    void Assign(const TVuskCameraCropFactors &other);
    [[nodiscard]] bool Equals(const TVuskCameraCropFactors &other) const;

private:
    [[nodiscard]] TVuskCameraCropFactor *Find(const QByteArray &key) const;
    [[nodiscard]] TVuskCameraCropFactor *At(int index) const;
    [[nodiscard]] std::vector<TVuskCameraCropFactorData> Snapshot() const;

    mutable std::mutex FLock;
    TStringObjectList FEntries{true};
};

// The process-wide table; the settings object fills it at start-up.
[[nodiscard]] TVuskCameraCropFactors &GCropFactors();
