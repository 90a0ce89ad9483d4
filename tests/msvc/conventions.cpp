#include "conventions.h"

namespace msvc {

void GuardedStorage::Fill() {
    for (unsigned& word : before) {
        word = kGuard;
    }
    for (unsigned char& byte : object) {
        byte = kFill;
    }
    for (unsigned& word : after) {
        word = kGuard;
    }
}

bool GuardedStorage::GuardsIntact() const {
    for (unsigned word : before) {
        if (word != kGuard) {
            return false;
        }
    }
    for (unsigned word : after) {
        if (word != kGuard) {
            return false;
        }
    }
    return true;
}

}  // namespace msvc
