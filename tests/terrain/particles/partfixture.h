// A fresh particle manager with its classes, in a working folder of the
// test's own (with the program heaps the file layer needs).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/errlog.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"

class PartFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(
            test_MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        filestest_Setup();
        part_Shutdown();
        part_CreateManager();
        part_RegisterEmitterClasses();
    }
    void TearDown() override
    {
        part_Shutdown();
        ErrLogEnabled = 0;
        std::filesystem::current_path(old_);
    }
    static void Read(const std::string& text) { part_ReadDefinitionBuffer(text.data(), text.size(), "test.ptl"); }
    std::filesystem::path old_;
};
