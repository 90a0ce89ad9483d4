// The library's two messages to the user, word for word as they must appear.
#pragma once

#include <string>

namespace velno::test {

const std::string kNoResponse =
    "望远镜对命令没响应。\n请检查开关是否已打开，\n接计算机的串口电缆是否已插上。";
const std::string kUnderControl =
    "望远镜现在通过计算机控制。\n确认电缆和其他东西\n没有妨碍望远镜的移动。";

}  // namespace velno::test
