// The fixed table from Qt keys to the virtual-key codes that stored key maps hold.
#include "platform/controls/KeyCodes.h"

#include <gtest/gtest.h>

#include <Qt>

namespace {

using namespace platform;

// Both tests pass Qt key values to VirtualKeyFromQtKey and compare the results with literal
// numbers, so a change that would give stored key maps a new meaning fails here. They share no
// state and need no application object.
TEST(KeyCodes, QtKeysGiveTheStoredCodes)
{
    struct Case {
        int qt;
        int vk;
    };
    // The mapping is many to one: Return, Enter and Select all give 13, and Asterisk gives the
    // same 0x77 as F8. A code therefore cannot be turned back into one Qt key.
    const Case cases[] = {
        {Qt::Key_Return, 13},     {Qt::Key_Enter, 13},      {Qt::Key_Select, 13},
        {Qt::Key_Left, 37},       {Qt::Key_Up, 38},         {Qt::Key_Right, 39},
        {Qt::Key_Down, 40},       {Qt::Key_0, 0x30},        {Qt::Key_5, 0x35},
        {Qt::Key_9, 0x39},        {Qt::Key_A, 0x41},        {Qt::Key_D, 68},
        {Qt::Key_Z, 0x5A},        {Qt::Key_Asterisk, 0x77}, {Qt::Key_NumberSign, 0x78},
        {Qt::Key_F8, 0x77},       {Qt::Key_F9, 0x78},       {Qt::Key_F1, 0x70},
        {Qt::Key_F2, 0x71},       {Qt::Key_F24, 0x87},      {Qt::Key_Context1, 0x70},
        {Qt::Key_Context2, 0x71}, {Qt::Key_Escape, 27},     {Qt::Key_Back, 27},
        {Qt::Key_PageUp, 33},     {Qt::Key_PageDown, 34},   {Qt::Key_Home, 36},
        {Qt::Key_End, 35},        {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},
        {Qt::Key_Space, 32},      {Qt::Key_Delete, 46},     {Qt::Key_Call, 0x72},
        {Qt::Key_Hangup, 0x73},   {Qt::Key_VolumeUp, 0xAF}, {Qt::Key_VolumeDown, 0xAE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(c.qt), c.vk) << "Qt key 0x" << std::hex << c.qt;
}

TEST(KeyCodes, KeysWithoutACodeGiveZero)
{
    // Zero stands for no code, here for bare modifiers, a dead key and 0 itself.
    for (int qt : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_Meta),
                   int(Qt::Key_unknown), int(Qt::Key_Dead_Acute), 0})
        EXPECT_EQ(VirtualKeyFromQtKey(qt), 0) << "Qt key 0x" << std::hex << qt;
}

} // namespace
