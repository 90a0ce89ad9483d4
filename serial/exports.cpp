// The functions the library exports for serial drivers (placeholders until
// the serial link lands).
#include "velno/driver.h"

int VelnoSendData(const char*) {
    return 0;
}
int VelnoSendBinaryData(const char*, int) {
    return 0;
}
void VelnoSerialBufferEmpty(void) {}
int VelnoSerialBufferCharCount(void) {
    return 0;
}
void VelnoSerialBufferRead(char*, int) {}
int VelnoExecuteCommand(const char*, int, char*) {
    return 0;
}
int VelnoExecuteBinaryCommand(const char*, int, int, char*) {
    return 0;
}
