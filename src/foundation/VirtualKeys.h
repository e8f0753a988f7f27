// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keyboard shortcuts as the settings store them: a 16-bit value with the
// Windows virtual-key code in the low byte (F1 = 112, "S" = 83) and 8192 for
// Shift, 16384 for Ctrl, 32768 for Alt; 0 is no shortcut. One table maps Qt
// keys to these codes, for the shortcut settings and for keys that arrive
// from the map page as key codes.

#include <QKeySequence>
#include <QtGlobal>

inline constexpr quint16 scShift = 0x2000;
inline constexpr quint16 scCtrl = 0x4000;
inline constexpr quint16 scAlt = 0x8000;

// The virtual-key code of a Qt key (Qt::Key, with Qt::KeypadModifier for the
// number pad's keys); 0 for a key without one.
[[nodiscard]] int QtKeyToVirtualKey(int qtKey, bool keypad = false);
// The Qt key of a virtual-key code; 0 for a code without one. The number
// pad's keys set keypad.
[[nodiscard]] int VirtualKeyToQtKey(int virtualKey, bool *keypad = nullptr);

// The first key combination of a sequence as a shortcut value; 0 when it is
// empty, its key has no virtual-key code or it holds Meta, which the value
// cannot hold.
[[nodiscard]] quint16 ShortCutFromKeySequence(const QKeySequence &sequence);
[[nodiscard]] quint16 ShortCutFromKey(int qtKey, Qt::KeyboardModifiers modifiers);
// The key sequence of a shortcut value; empty for 0 or an unknown key code.
[[nodiscard]] QKeySequence KeySequenceFromShortCut(quint16 shortCut);
