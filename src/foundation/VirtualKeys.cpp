// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/VirtualKeys.h"

#include <QKeyCombination>

namespace {

// One row of the key table. A Qt key may have two rows that differ in Keypad: Key_Plus is 0x6B on
// the pad and 0xBB on the main keyboard.
struct TKeyPair {
    int Qt;
    int Vk;
    bool Keypad;
};

// Keys other than letters, digits and function keys, which map by ranges.
// Where two Qt keys share a code, the first listed is the one a code gives.
constexpr TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, 0x08, false}, {Qt::Key_Tab, 0x09, false},      {Qt::Key_Backtab, 0x09, false},
    {Qt::Key_Clear, 0x0C, false},     {Qt::Key_Return, 0x0D, false},   {Qt::Key_Enter, 0x0D, false},
    {Qt::Key_Pause, 0x13, false},     {Qt::Key_CapsLock, 0x14, false}, {Qt::Key_Escape, 0x1B, false},
    {Qt::Key_Space, 0x20, false},     {Qt::Key_PageUp, 0x21, false},   {Qt::Key_PageDown, 0x22, false},
    {Qt::Key_End, 0x23, false},       {Qt::Key_Home, 0x24, false},     {Qt::Key_Left, 0x25, false},
    {Qt::Key_Up, 0x26, false},        {Qt::Key_Right, 0x27, false},    {Qt::Key_Down, 0x28, false},
    {Qt::Key_Print, 0x2C, false},     {Qt::Key_Insert, 0x2D, false},   {Qt::Key_Delete, 0x2E, false},
    {Qt::Key_Help, 0x2F, false},      {Qt::Key_Menu, 0x5D, false},
    {Qt::Key_Asterisk, 0x6A, true},   {Qt::Key_Plus, 0x6B, true},      {Qt::Key_Minus, 0x6D, true},
    {Qt::Key_Period, 0x6E, true},     {Qt::Key_Slash, 0x6F, true},     {Qt::Key_NumLock, 0x90, false},
    {Qt::Key_ScrollLock, 0x91, false},
    {Qt::Key_Semicolon, 0xBA, false}, {Qt::Key_Colon, 0xBA, false},    {Qt::Key_Plus, 0xBB, false},
    {Qt::Key_Equal, 0xBB, false},     {Qt::Key_Comma, 0xBC, false},    {Qt::Key_Less, 0xBC, false},
    {Qt::Key_Minus, 0xBD, false},     {Qt::Key_Underscore, 0xBD, false}, {Qt::Key_Period, 0xBE, false},
    {Qt::Key_Greater, 0xBE, false},   {Qt::Key_Slash, 0xBF, false},    {Qt::Key_Question, 0xBF, false},
    {Qt::Key_QuoteLeft, 0xC0, false}, {Qt::Key_AsciiTilde, 0xC0, false}, {Qt::Key_BracketLeft, 0xDB, false},
    {Qt::Key_BraceLeft, 0xDB, false}, {Qt::Key_Backslash, 0xDC, false}, {Qt::Key_Bar, 0xDC, false},
    {Qt::Key_BracketRight, 0xDD, false}, {Qt::Key_BraceRight, 0xDD, false}, {Qt::Key_Apostrophe, 0xDE, false},
    {Qt::Key_QuoteDbl, 0xDE, false},
};

} // namespace

// Tries the contiguous ranges first, then the table in two passes: rows matching the keypad flag,
// then main-key rows. Key_Left with the flag set finds no pad row and still gives 0x25. The result
// is 0 for a key without a code.
int QtKeyToVirtualKey(int qtKey, bool keypad)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    // Digits are the one range the flag splits: Key_5 gives 0x65 on the pad and 0x35 otherwise.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (keypad ? 0x60 : 0x30) + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    // A keypad flag on a key the pad does not have means the main key.
    for (const bool pad : {keypad, false})
        for (const TKeyPair &p : KeyTable)
            if (p.Qt == qtKey && p.Keypad == pad)
                return p.Vk;
    return 0;
}

// Reverses QtKeyToVirtualKey, though not exactly, since several Qt keys can share a code:
// Key_Colon maps to 0xBA, which comes back as Key_Semicolon. The keypad pointer may be null; an
// unknown code gives 0.
int VirtualKeyToQtKey(int virtualKey, bool *keypad)
{
    // Cleared up front so that every return, the failing one included, leaves the caller a defined
    // value.
    if (keypad)
        *keypad = false;
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return Qt::Key_A + (virtualKey - 0x41);
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return Qt::Key_0 + (virtualKey - 0x30);
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        if (keypad)
            *keypad = true;
        return Qt::Key_0 + (virtualKey - 0x60);
    }
    // 0x87 is 0x70 + 23, the code of F24.
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return Qt::Key_F1 + (virtualKey - 0x70);
    // The scan stops at the first row with the code, so row order matters: 0x0D gives Key_Return,
    // not Key_Enter.
    for (const TKeyPair &p : KeyTable) {
        if (p.Vk == virtualKey) {
            if (keypad)
                *keypad = p.Keypad;
            return p.Qt;
        }
    }
    return 0;
}

quint16 ShortCutFromKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int vk = QtKeyToVirtualKey(qtKey, modifiers.testFlag(Qt::KeypadModifier));
    // The result has no flag for Meta. Dropping the modifier would turn the combination into a
    // different shortcut, so it gives 0, as a key without a code does.
    if (vk == 0 || modifiers.testFlag(Qt::MetaModifier))
        return 0;
    quint16 shortCut = quint16(vk);
    if (modifiers.testFlag(Qt::ShiftModifier))
        shortCut |= scShift;
    if (modifiers.testFlag(Qt::ControlModifier))
        shortCut |= scCtrl;
    if (modifiers.testFlag(Qt::AltModifier))
        shortCut |= scAlt;
    return shortCut;
}

// Only the first combination of a multi-step sequence is used.
quint16 ShortCutFromKeySequence(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return 0;
    const QKeyCombination combination = sequence[0];
    return ShortCutFromKey(combination.key(), combination.keyboardModifiers());
}

QKeySequence KeySequenceFromShortCut(quint16 shortCut)
{
    bool keypad = false;
    // The low byte holds the key code and the modifier flags are tested separately, so the mask
    // must come before the look-up.
    const int key = VirtualKeyToQtKey(shortCut & 0xFF, &keypad);
    if (key == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
    // Without this modifier a pad key would not survive the way back: 0x65 becomes Key_5, which
    // ShortCutFromKey would then store as 0x35.
    if (keypad)
        modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}
