/*
 * Checks directory entries, listings and the static file helpers against real files that each test
 * makes in its own KVTestDirectory. An entry takes its status while it is built, whereas a listing
 * stays empty until read() fills its linked list, which names() then sorts for comparison.
 * Failures are expected as ES_ codes, false or a reason text. The current directory belongs to the
 * whole process, so tests that change it must put it back before they end. Checks of access rights
 * run through runUnprivileged().
 */
#include "utilities/profile/directory.h"

#include "support/log_test_support.h"
#include "support/unprivileged_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Opening the stream creates the file or empties an existing one. The stream closes on return, so
// the bytes are on disk before the caller looks: "12345" gives a file of size 5.
void touch(const std::string& path, const std::string& text = "")
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Walks the list from its head and sorts the copies, because a file system returns names in no
// fixed order. Duplicates are kept, so a repeated read would show up here.
std::vector<std::string> names(const KVATUDirectory& directory)
{
    std::vector<std::string> found;
    for (auto* node = directory.entries.head; node != nullptr; node = node->next)
        found.push_back(node->value.getName().std());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(DirectoryEntry, ReadsTheStatusOfTheFile)
{
    KVTestDirectory dir;
    touch(dir.file("data.bin"), "12345");
    KVATUDirectoryEntry entry(KVATUString(dir.path()), KVATUString("data.bin"));
    EXPECT_TRUE(entry.isValid());
    EXPECT_FALSE(entry.isDirectory());
    EXPECT_FALSE(entry.isSoftLink());
    EXPECT_EQ(entry.size, 5u);
    // The mask keeps the file type bits of the mode, and 0x8000 is a regular file. The permission
    // bits are left out because they depend on the umask.
    EXPECT_EQ(entry.mode & 0xF000u, 0x8000u);
    EXPECT_GT(entry.modifyTime, 0);
    EXPECT_EQ(entry.getFullName(), dir.path() + "/data.bin");

    KVATUDirectoryEntry folder{KVATUString(dir.path())};
    EXPECT_TRUE(folder.isDirectory());

    // A file that cannot be looked up still gives a usable object: construction succeeds, the
    // entry is invalid and its size is zero.
    KVATUDirectoryEntry missing(KVATUString(dir.path()), KVATUString("none"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.isDirectory());
    EXPECT_EQ(missing.size, 0u);
}

TEST(DirectoryEntry, BareNameIsLookedUpInTheCurrentDirectory)
{
    KVTestDirectory dir;
    touch(dir.file("here.txt"));
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Built while the test directory is current but questioned only after the old one is restored,
    // so this passes only if the status is read during construction.
    KVATUDirectoryEntry entry{KVATUString("here.txt")};
    std::filesystem::current_path(before);
    EXPECT_TRUE(entry.isValid());
    EXPECT_EQ(entry.getDirectory(), "");
}

TEST(DirectoryEntry, SplitsAFullNameAtTheLastSeparator)
{
    // A forward slash wins over a backslash: "dir/sub\file" splits after "dir" although the
    // backslash comes later. Backslashes separate only when there is no slash, as in
    // "C:\logs\x.01", and with neither the directory is empty.
    struct Case {
        const char* full;
        const char* directory;
        const char* name;
    } cases[] = {
        {"dir/sub\\file", "dir", "sub\\file"},
        {"C:\\logs\\x.01", "C:\\logs", "x.01"},
        {"a/b/c", "a/b", "c"},
        {"plain", "", "plain"},
    };
    for (const Case& c : cases) {
        KVATUDirectoryEntry entry{KVATUString(c.full)};
        EXPECT_EQ(entry.getDirectory(), c.directory) << c.full;
        EXPECT_EQ(entry.getName(), c.name) << c.full;
    }
    EXPECT_EQ(KVATUDirectoryEntry::getFullName("d", "n"), "d/n");
}

TEST(DirectoryEntry, DisplayOfAnInvalidEntry)
{
    KVATUDirectoryEntry entry(KVATUString("/nonexistent-dir"), KVATUString("x"));
    // Mode and device are set by hand to give known output; both print in hexadecimal, so 255
    // appears as ff.
    entry.mode = 0x41ed;
    entry.device = 255;
    std::ostringstream out;
    entry.display(out);
    // Shows that display() gives the stream back in decimal. If the hexadecimal setting leaked,
    // this would print "a".
    out << 10;
    EXPECT_EQ(out.str(), "Directory   : /nonexistent-dir\n"
                         "Name        : x\n"
                         "Valid       : 0\n"
                         "Size(Bytes) : 0\n"
                         "Create Time : 01/01/70 00:00:00\n"
                         "Modify Time : 01/01/70 00:00:00\n"
                         "Access Time : 01/01/70 00:00:00\n"
                         "Mode        : 41ed\n"
                         "Device      : ff\n"
                         "10");
}

TEST(DirectoryEntry, SameDevice)
{
    KVTestDirectory dir;
    touch(dir.file("a"));
    // The blanks around the second path must not count. No file "b" exists, so the answer cannot
    // depend on the status of that file itself.
    EXPECT_TRUE(KVATUDirectoryEntry::isSameDevice(dir.file("a"), "  " + dir.path() + "/b  "));
    EXPECT_TRUE(KVATUDirectoryEntry::isSameDevice("relative", "./relative"));
    // On Linux /proc is a mounted file system of its own, so its device number differs from that
    // of the test directory.
    EXPECT_FALSE(KVATUDirectoryEntry::isSameDevice(dir.file("a"), "/proc/self"));
}

TEST(Directory, ListsEveryNameAndAppendsOnEachRead)
{
    KVTestDirectory dir;
    touch(dir.file("a.txt"));
    touch(dir.file("b.txt"));
    std::filesystem::create_directory(dir.file("sub"));
    // Names without a leading dot are found too, so ".*" does not act as a shell wildcard here.
    KVATUDirectory listing(dir.path(), ".*");
    EXPECT_TRUE(listing.isValid());
    EXPECT_EQ(listing.getDirName(), dir.path());
    EXPECT_EQ(listing.read(0), KVATUDirectory::ES_OK);
    EXPECT_EQ(names(listing), (std::vector<std::string>{".", "..", "a.txt", "b.txt", "sub"}));
    for (auto* node = listing.entries.head; node != nullptr; node = node->next) {
        if (node->value.getName() == "sub") {
            EXPECT_TRUE(node->value.isDirectory());
        }
    }
    // The string argument does not redirect the read: the same five names are appended again,
    // giving 5 + 5 = 10 entries.
    EXPECT_EQ(listing.read(KVATUString("ignored"), 1), KVATUDirectory::ES_OK);
    EXPECT_EQ(listing.entries.count, 10u);

    KVATUDirectory copy(listing);
    EXPECT_EQ(copy.entries.count, 10u);
    // Starts with another name and no entries, so both checks below prove that assignment replaced
    // them.
    KVATUDirectory assigned("elsewhere", "");
    assigned = listing;
    EXPECT_EQ(assigned.getDirName(), dir.path());
    EXPECT_EQ(assigned.entries.count, 10u);
}

TEST(Directory, ExcludeListLeavesOutOneNamePerEntry)
{
    KVTestDirectory dir;
    touch(dir.file("a.txt"));
    touch(dir.file("b.txt"));
    KVTValSlist<KVATUString> exclude;
    exclude.append("a.txt");
    exclude.append("a.txt");
    exclude.append("..");
    exclude.append("other");
    KVATUDirectory listing(dir.path(), "");
    // The listing keeps the address of the caller's list, and read() removes matches from that
    // very list. The list must therefore outlive the read. Afterwards the pointer is null, so a
    // further read excludes nothing unless the list is set again.
    listing.setExcludeList(&exclude);
    EXPECT_EQ(listing.getExcludeList(), &exclude);
    EXPECT_EQ(listing.read(0), KVATUDirectory::ES_OK);
    EXPECT_EQ(names(listing), (std::vector<std::string>{".", "b.txt"}));
    EXPECT_EQ(listing.getExcludeList(), nullptr);
    // The names met were taken out of the list; one "a.txt" was never met.
    std::vector<std::string> left;
    for (auto* node = exclude.head; node != nullptr; node = node->next)
        left.push_back(node->value.std());
    EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "other"}));
}

TEST(Directory, ReadOfAMissingDirectory)
{
    KVTestDirectory dir;
    // Naming a missing directory is no error at construction; only read() reports it, and it adds
    // no entries.
    KVATUDirectory missing(dir.file("none"), "");
    EXPECT_EQ(missing.read(0), KVATUDirectory::ES_DIR_NOT_FOUND);
    EXPECT_EQ(missing.entries.count, 0u);
}

TEST(Directory, AccessChecks)
{
    KVTestDirectory dir;
    touch(dir.file("file"));
    // The mode uses the permission bits 4 for read, 2 for write and 1 for execute; 0 asks for no
    // right. An existing plain file is still ES_INVALID_DIR, and so is a path that leads through
    // one, while a name that is simply absent gives ES_NOT_FOUND.
    struct Case {
        std::string path;
        unsigned int mode;
        KVATUDirectory::ES_ERR_CODE code;
    } cases[] = {
        {dir.path(), 7, KVATUDirectory::ES_OK},
        {dir.path(), 0, KVATUDirectory::ES_OK},
        {dir.file("file"), 4, KVATUDirectory::ES_INVALID_DIR},
        {dir.file("missing"), 4, KVATUDirectory::ES_NOT_FOUND},
        {dir.file("file/below"), 4, KVATUDirectory::ES_INVALID_DIR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVATUDirectory::access(c.path, c.mode), c.code) << c.path << " " << c.mode;

    // Rights are those of the caller, whoever owns the directory.
    KVUnprivilegedResult result = runUnprivileged([] {
        KVTestDirectory own;
        // 0555 takes write permission from the owner as well: asking for 2 is denied, while 5,
        // read plus execute, is granted.
        chmod(own.path().c_str(), 0555);
        bool ok = KVATUDirectory::access(own.path(), 2) == KVATUDirectory::ES_ACCESS_DENIED &&
                  KVATUDirectory::access(own.path(), 5) == KVATUDirectory::ES_OK &&
                  KVATUDirectory::access("/root", 4) == KVATUDirectory::ES_ACCESS_DENIED;
        chmod(own.path().c_str(), 0755);
        return ok;
    });
    // GTEST_SKIP returns from the test, so a machine that cannot switch users reports a skip
    // instead of a failure.
    if (result == KVUnprivilegedResult::cannotDropPrivileges)
        GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(result, KVUnprivilegedResult::passed);
}

TEST(Directory, CreateIfNotExistsCreatesTheDirectory)
{
    KVTestDirectory dir;
    std::string path = dir.file("new");
    EXPECT_EQ(KVATUDirectory::createIfNotExists(path, 0), KVATUDirectory::ES_OK);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // A directory that already exists counts as success, so the call can be repeated. A plain file
    // of that name does not, and missing parents are not created.
    EXPECT_EQ(KVATUDirectory::createIfNotExists(path, 0), KVATUDirectory::ES_OK);
    touch(dir.file("file"));
    EXPECT_EQ(KVATUDirectory::createIfNotExists(dir.file("file"), 0), KVATUDirectory::ES_CREATE_FAILED);
    EXPECT_EQ(KVATUDirectory::createIfNotExists(dir.file("no/such/parent"), 0), KVATUDirectory::ES_CREATE_FAILED);
}

TEST(Directory, ChangeAndReadTheCurrentDirectory)
{
    KVTestDirectory dir;
    KVATUString before;
    // Fatal on failure, because without the saved directory the test could not return to it at the
    // end.
    ASSERT_EQ(KVATUDirectory::getcwd(before), KVATUDirectory::ES_OK);
    EXPECT_EQ(KVATUDirectory::chdir("."), KVATUDirectory::ES_OK);
    EXPECT_EQ(KVATUDirectory::chdir(dir.file("missing")), KVATUDirectory::ES_NOT_FOUND);
    touch(dir.file("file"));
    EXPECT_EQ(KVATUDirectory::chdir(dir.file("file")), KVATUDirectory::ES_INVALID_DIR);
    ASSERT_EQ(KVATUDirectory::chdir(dir.path()), KVATUDirectory::ES_OK);
    KVATUString now;
    EXPECT_EQ(KVATUDirectory::getcwd(now), KVATUDirectory::ES_OK);
    // The system reports the current directory with symbolic links resolved, while the test
    // directory's path may contain some, hence the canonical form.
    EXPECT_EQ(now, std::filesystem::canonical(dir.path()).string());
    // Leaves the test directory before it is destroyed; later tests that use relative names depend
    // on this.
    EXPECT_EQ(KVATUDirectory::chdir(before), KVATUDirectory::ES_OK);
}

TEST(Directory, DeleteFileGivesTheReason)
{
    KVTestDirectory dir;
    touch(dir.file("gone"));
    KVATUString reason = "none";
    EXPECT_TRUE(KVATUDirectory::deleteFile(dir.file("gone"), reason));
    EXPECT_FALSE(KVATUDirectory::fileExists(dir.file("gone")));
    EXPECT_FALSE(KVATUDirectory::deleteFile(dir.file("gone"), reason));
    EXPECT_EQ(reason, "The named file does not exist or is a null pathname.");
    // Directories are refused, and the reason replaces the text of the previous failure.
    EXPECT_FALSE(KVATUDirectory::deleteFile(dir.path(), reason));
    EXPECT_EQ(reason, "The named file is a directory and the effective user of the calling process is not super-user");
    touch(dir.file("f"));
    EXPECT_FALSE(KVATUDirectory::deleteFile(dir.file("f/x"), reason));
    EXPECT_EQ(reason, "A component of the path prefix is not a directory");
    // fileExists() is true for directories too, which also shows that the refused deletion left
    // this one in place.
    EXPECT_TRUE(KVATUDirectory::fileExists(dir.path()));
}

}  // namespace
