// Compiled only so that the precompiled GoogleTest header exists: the test
// programs reuse this program's (tests/gtest_pch.cmake).
#include <gtest/gtest.h>
