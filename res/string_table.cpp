// The library's string table (Chinese, Simplified), in UTF-8.
#include "res/string_table.h"

#include "res/resource_ids.h"

namespace velno {

const char* LibraryStringTable(int id) {
    switch (id) {
        case IDS_NO_RESPONSE:
            return "望远镜对命令没响应。\n请检查开关是否已打开，\n接计算机的串口电缆是否已插上。";
        case IDS_UNDER_CONTROL:
            return "望远镜现在通过计算机控制。\n确认电缆和其他东西\n没有妨碍望远镜的移动。";
        default:
            return nullptr;
    }
}

}  // namespace velno
