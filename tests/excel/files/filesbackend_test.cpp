#include <gtest/gtest.h>
#include "excel/files/filesbackend.h"
TEST(FilesBackend, Builds) { rankora::FilesBackend b; }
