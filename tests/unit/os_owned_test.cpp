// The seam's handle owners: each gives its handle back to the role that made
// it exactly once, at the end of its scope, after a move at its new owner's.

#include <gtest/gtest.h>

#include <utility>

#include "fake_os/fake_os.h"
#include "os/owned.h"

namespace vexa {
namespace {

using test::FakeOs;

constexpr char kFile[] = "C:\\Setup\\data.bin";
constexpr char kKey[] = "SYSTEM\\Key";

bool isOpen(FakeOs& os, FileHandle file) {
    char byte;
    return os.readFile(file, &byte, 1) >= 0;
}

TEST(OwnedHandles, EachClosesThroughItsRoleAtTheEndOfItsScope) {
    FakeOs os;
    os.files[kFile] = {1, 2, 3};
    os.setTypedValue(RegistryRoot::LocalMachine, kKey, "Path", 1, "x");
    FileHandle file;
    RegistryKeyHandle key;
    {
        OwnedFile ownedFile(os, os.openForReading(kFile));
        OwnedFileLock lock(os, os.lockFileAgainstChanges(kFile));
        OwnedRegistryKey ownedKey(os, os.openRegistryKeyForChange(RegistryRoot::LocalMachine, kKey));
        ASSERT_TRUE(ownedFile && lock && ownedKey);
        file = ownedFile.get();
        key = ownedKey.get();
        EXPECT_TRUE(isOpen(os, file));
        EXPECT_EQ(os.lockedFiles, 1);
    }
    EXPECT_FALSE(isOpen(os, file));
    EXPECT_EQ(os.lockedFiles, 0);
    char name[16];
    uint32_t type, size;
    EXPECT_FALSE(os.enumerateRegistryValue(key, 0, name, sizeof name, type, size));
}

TEST(OwnedHandles, MovesHandOverAndAssignmentClosesTheHandleItReplaces) {
    FakeOs os;
    os.files[kFile] = {1};
    OwnedFile first(os, os.openForReading(kFile));
    OwnedFile second(os, os.openForReading(kFile));
    FileHandle firstHandle = first.get(), secondHandle = second.get();

    OwnedFile moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.get(), firstHandle);
    EXPECT_TRUE(isOpen(os, firstHandle));

    moved = std::move(second);
    EXPECT_FALSE(isOpen(os, firstHandle));
    EXPECT_TRUE(isOpen(os, secondHandle));
    moved.reset();
    EXPECT_FALSE(isOpen(os, secondHandle));
    moved.reset();   // an empty owner closes nothing
}

TEST(OwnedHandles, ReleaseGivesTheHandleUpAndAFailedOpenOwnsNothing) {
    FakeOs os;
    os.files[kFile] = {1};
    FileHandle kept;
    {
        OwnedFile file(os, os.openForReading(kFile));
        kept = file.release();
        EXPECT_FALSE(file);
        OwnedFile missing(os, os.openForReading("C:\\missing"));
        EXPECT_FALSE(missing);
        OwnedFileLock noLock(os, os.lockFileAgainstChanges("C:\\missing"));
        EXPECT_FALSE(noLock);
    }
    EXPECT_TRUE(isOpen(os, kept));
    EXPECT_EQ(os.lockedFiles, 0);
}

}  // namespace
}  // namespace vexa
