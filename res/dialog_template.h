// The driver-selection dialog's template (IDD_TELESCOPE_CONFIG, 1000):
// Chinese (Simplified), UTF-8. Positions and sizes are in dialog units; the
// style words are the ones a Windows dialog template stores. Every view
// builds its window from this one table, so it is kept as constant data in
// a header that the library and the view libraries both include.
#pragma once

#include <cstdint>

#include "res/resource_ids.h"

namespace velno {

enum class DialogControlKind { DefaultButton, Button, ListBox, Static, Edit, UpDown };

struct DialogItemTemplate {
    int id;  // -1 for a control nobody addresses
    DialogControlKind kind;
    const char* windowClass;
    const char* text;  // may carry one mnemonic marked with '&'
    int x, y, cx, cy;
    uint32_t style;
};

struct DialogTemplate {
    int id;
    int languageId;
    uint32_t style;
    int x, y, cx, cy;
    const char* caption;
    const char* fontName;
    int fontPointSize;
    const DialogItemTemplate* items;  // in template order = tab order
    int itemCount;
};

// Window style bits the views look at.
constexpr uint32_t kStyleTabStop = 0x00010000;
constexpr uint32_t kStyleGroup = 0x00020000;
constexpr uint32_t kStyleDisabled = 0x08000000;
constexpr uint32_t kStyleVScroll = 0x00200000;
constexpr uint32_t kStyleBorder = 0x00800000;
constexpr uint32_t kListBoxSort = 0x0002;
constexpr uint32_t kListBoxNotify = 0x0001;
constexpr uint32_t kEditNumber = 0x2000;
constexpr uint32_t kUpDownWrap = 0x0001;
constexpr uint32_t kUpDownArrowKeys = 0x0020;

inline constexpr DialogItemTemplate kDriverSelectItems[] = {
    {IDOK, DialogControlKind::DefaultButton, "Button", "确认", 41, 95, 50, 14, 0x50010001},
    {IDCANCEL, DialogControlKind::Button, "Button", "取消", 107, 95, 50, 14, 0x50010000},
    {IDC_DRIVER_LIST, DialogControlKind::ListBox, "ListBox", "", 7, 7, 184, 66, 0x50A10003},
    {-1, DialogControlKind::Static, "Static", "串口[&S]:", 7, 74, 34, 8, 0x50020000},
    {-1, DialogControlKind::Static, "Static", "COM", 46, 74, 17, 8, 0x50020000},
    {IDC_PORT_EDIT, DialogControlKind::Edit, "Edit", "", 64, 72, 32, 12, 0x50812080},
    {IDC_PORT_SPIN, DialogControlKind::UpDown, "msctls_updown32", "Spin1", 104, 71, 11, 14,
     0x500000B6},
    {IDC_DRIVER_CONFIG, DialogControlKind::Button, "Button", "配置[&C]...", 141, 72, 50, 14,
     0x50010000},
};

inline constexpr DialogTemplate kDriverSelectTemplate = {
    IDD_TELESCOPE_CONFIG,
    2052,  // Chinese (Simplified, PRC)
    0x80C800C0,
    0,
    0,
    198,
    116,
    "配置望远镜",
    "宋体",
    9,
    kDriverSelectItems,
    static_cast<int>(sizeof(kDriverSelectItems) / sizeof(kDriverSelectItems[0])),
};

}  // namespace velno
