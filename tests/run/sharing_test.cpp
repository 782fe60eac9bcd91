// Runs that cannot spoil each other, the catalogue or a result: runs at once in one folder, a lock
// held by another process, one file under two names, a shortage of descriptors, and a floating-point
// state that someone else set. Real processes and real files throughout.
#include "failure.h"
#include "files.h"
#include "hooks.h"
#include "run.h"
#include "run_support.h"
#include "test_support.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pairfold {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Every run that reports success has a byte-exact result; every other run is refused at once; no
// run's lines end up in another's result, and a later lone run works.
// On a file system without locks (NFS without its lock daemon: flock fails with ENOLCK, or with
// EOPNOTSUPP elsewhere) the run goes on without them.
TEST(Sharing, AFileSystemWithoutLocksIsUsedWithoutThem)
{
    for (const std::size_t kib : {std::size_t{64}, std::size_t{4200}}) {
        for (const char* error : {"ENOLCK", "EOPNOTSUPP"}) {
            SCOPED_TRACE(std::to_string(kib) + " KiB, " + error);
            ScratchDir dir;
            write_file(catalogue_name, large_catalogue(kib));
            const Outcome o = shell(preloaded(std::string("PAIRFOLD_FAULT_NOLOCKS=") + error) + convert_program());
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_TRUE(same_text(converted_in_memory(large_catalogue(kib)), read_file("Pairfold.sup")));
        }
    }
}

// A rename that fails because dbl.sup is gone (another program removed it) names dbl.sup, not the
// result it was to replace, which stays.
TEST(Sharing, ARenameWhoseDblSupIsGoneNamesDblSup)
{
    ScratchDir dir;
    write_file(catalogue_name, large_catalogue(64));
    write_file("Pairfold.sup", "previous\r\n");
    const Outcome o = shell(preloaded("PAIRFOLD_FAULT_RENAME_LOST=1") + convert_program());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: File not found.\n");
    EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
}

TEST(Sharing, RunsAtOnceInOneFolderEitherSucceedExactlyOrAreRefused)
{
    ScratchDir dir;
    write_file(catalogue_name, large_catalogue(4096));
    const struct {
        std::vector<std::string> arguments;
        const char* result;
    } kinds[] = {{{}, "Pairfold.sup"}, {{"--sort"}, "Pairfold_2.3s_9x9.sup"}};
    const std::vector<std::string> expected = {converted_in_memory(large_catalogue(4096)),
                                               converted_in_memory(large_catalogue(4096), true)};

    int successes = 0;
    int refusals = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& kind : kinds)
            fs::remove(kind.result);
        std::vector<pid_t> pids;
        for (int i = 0; i < 4; ++i)
            pids.push_back(start_convert(kinds[i % 2].arguments, "run" + std::to_string(i)));
        bool wrote[2] = {false, false};
        for (int i = 0; i < 4; ++i) {
            const Outcome o = finish(pids[static_cast<std::size_t>(i)], "run" + std::to_string(i));
            if (o.status == 0) {
                ++successes;
                wrote[i % 2] = true;
                EXPECT_EQ(o.out, std::string(kinds[i % 2].result) + "\n");
            } else {
                ++refusals;
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, refused) << "a run was neither refused nor successful";
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (wrote[k])
                EXPECT_TRUE(read_file(kinds[k].result) == expected[static_cast<std::size_t>(k)])
                    << kinds[k].result << " holds other lines than its own run's";
            else
                EXPECT_FALSE(file_exists(kinds[k].result)) << "a refused run touched a result";
        }
        EXPECT_FALSE(file_exists(intermediate_name)) << "every run that locked it renamed it";
    }
    std::printf("[ sharing ] 12 rounds of 4 runs: %d succeeded, %d refused\n", successes, refusals);
    EXPECT_EQ(convert("").status, 0) << "a later lone run works";
    EXPECT_EQ(read_file("Pairfold.sup"), expected[0]);
}

TEST(Sharing, ARunIsRefusedWhileAnotherProcessHoldsTheLockAndTouchesNothing)
{
    ScratchDir dir;
    write_file(catalogue_name, large_catalogue(4));
    write_file(intermediate_name, "another run's lines\r\n");
    write_file("Pairfold.sup", "an earlier result\r\n");
    const std::string catalogue = read_file(catalogue_name);

    // flock(1) holds the lock in a process of its own until it is stopped.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(intermediate_name, O_RDONLY);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        (void)!::write(ready[1], held ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    const Outcome o = convert("");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, refused);
    EXPECT_EQ(read_file(intermediate_name), "another run's lines\r\n");
    EXPECT_EQ(read_file("Pairfold.sup"), "an earlier result\r\n");
    EXPECT_EQ(read_file(catalogue_name), catalogue);
    EXPECT_EQ(convert("").status, 0) << "with the lock given back the run goes ahead";
}

// With "dbl.sup" the catalogue itself under another name, a run would empty the catalogue. A
// symbolic link named "dbl.sup" is never followed, so that one is refused as any link there is.
TEST(Sharing, TheCatalogueUnderTheIntermediateNameIsRefusedAndKept)
{
    const struct {
        const char* layout;
        void (*make)();
        const char* err = refused;
    } layouts[] = {
        {"dbl.sup a symbolic link to the catalogue", [] { fs::create_symlink(catalogue_name, intermediate_name); },
         "pairfold-convert: dbl.sup: File access denied.\n"},
        {"dbl.sup a hard link to the catalogue", [] { fs::create_hard_link(catalogue_name, intermediate_name); }},
        {"the catalogue a symbolic link to dbl.sup",
         [] {
             fs::rename(catalogue_name, intermediate_name);
             fs::create_symlink(intermediate_name, catalogue_name);
         }},
        {"a read-only catalogue hard-linked as dbl.sup",
         [] {
             fs::permissions(catalogue_name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             fs::create_hard_link(catalogue_name, intermediate_name);
         }},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.layout);
        ScratchDir dir;
        write_file(catalogue_name, large_catalogue(4));
        const std::string catalogue = read_file(catalogue_name);
        l.make();
        const Outcome o = convert("");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, l.err);
        EXPECT_EQ(read_file(catalogue_name), catalogue);
        EXPECT_FALSE(file_exists("Pairfold.sup"));
    }
}

// The run needs three descriptors beside the standard ones: the catalogue, "dbl.sup" and a second
// descriptor of it that holds its lock through the rename. Short of them, nothing is created.
// While a run reads, the catalogue is locked shared (another may read it, nobody may take it to
// write); "dbl.sup" is locked from its open until after the rename, its close included.
TEST(Sharing, TheLocksAreHeldWhileTheRunNeedsThem)
{
    ScratchDir dir;
    write_file(catalogue_name, one_record_catalogue());
    struct {
        bool catalogue_exclusive_refused = false;
        bool catalogue_shared_refused = true;
        bool output_refused_while_open = false;
        bool output_refused_after_close = false;
    } seen;
    RunHooks hooks;
    hooks.files_ready = [&] {
        seen.catalogue_exclusive_refused = lock_refused(catalogue_name, LOCK_EX);
        seen.catalogue_shared_refused = lock_refused(catalogue_name, LOCK_SH);
        seen.output_refused_while_open = lock_refused(intermediate_name, LOCK_SH);
    };
    hooks.output_closed = [&] { seen.output_refused_after_close = lock_refused(intermediate_name, LOCK_SH); };
    EXPECT_EQ(run_conversion(RunInputs{}, hooks), "Pairfold.sup");
    EXPECT_TRUE(seen.catalogue_exclusive_refused);
    EXPECT_FALSE(seen.catalogue_shared_refused);
    EXPECT_TRUE(seen.output_refused_while_open);
    EXPECT_TRUE(seen.output_refused_after_close);
    EXPECT_FALSE(lock_refused("Pairfold.sup", LOCK_EX)) << "every lock ends with the run";
}

// Another program renames "dbl.sup" away between this run's open and its lock: the run lets that
// file be, opens the name afresh and writes the new file.
TEST(Sharing, ADblSupRenamedAwayBeforeItsLockIsOpenedAfresh)
{
    ScratchDir dir;
    const std::string catalogue = one_record_catalogue();
    write_file(catalogue_name, catalogue);
    write_file(intermediate_name, "another program's file\n");
    int opens = 0;
    RunHooks hooks;
    hooks.output_opened = [&] {
        if (++opens == 1) {
            EXPECT_EQ(std::rename(intermediate_name, "elsewhere.sup"), 0);
        }
    };
    EXPECT_EQ(run_conversion(RunInputs{}, hooks), "Pairfold.sup");
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(read_file("elsewhere.sup"), "another program's file\n");
    EXPECT_EQ(read_file("Pairfold.sup"), "05,35.2,0,-05,23,0,51,ABC12/XYZ 345,Double/_AB=12.5\"_mag_5.1x8.4_PA123_SAO987_WIDE PAIR,-98\r\n");
    EXPECT_FALSE(file_exists(intermediate_name));
}

// Another program renames a file of its own onto "dbl.sup" once the run has written it: that file is
// not the run's result. Nothing is published; the other file stays at "dbl.sup", the earlier result
// as it was.
TEST(Sharing, AFileRenamedOntoDblSupIsNotPublished)
{
    ScratchDir dir;
    write_file(catalogue_name, one_record_catalogue());
    write_file("Pairfold.sup", "previous\r\n");
    write_file("theirs.sup", "another program's file\n");
    RunHooks hooks;
    hooks.output_closed = [] { EXPECT_EQ(std::rename("theirs.sup", intermediate_name), 0); };
    std::string failure = "none";
    try {
        run_conversion(RunInputs{}, hooks);
    } catch (const Failure& f) {
        failure = f.file_name() + ": " + f.display_text();
    }
    EXPECT_EQ(failure, "dbl.sup: I/O error 11.");
    EXPECT_EQ(read_file(intermediate_name), "another program's file\n");
    EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
}

// In a folder with the sticky bit that anyone may write (as /tmp), only a file's owner may rename it
// or replace it. A refused rename names the file that is not the user's: "dbl.sup", or the result.
TEST(Sharing, ARenameRefusedInAStickyFolderNamesTheOtherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's file needs root";
    const struct {
        const char* row;
        const char* roots;  // the file root makes, mode 666, before the run as another user
        const char* refused;
    } cases[] = {
        {"root's dbl.sup", intermediate_name, "dbl.sup: File access denied."},
        {"root's result", "Pairfold.sup", "Pairfold.sup: File access denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ScratchDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        write_file(catalogue_name, one_record_catalogue());
        write_file(c.roots, "root's\r\n");
        ASSERT_EQ(::chmod(c.roots, 0666), 0);
        const std::string wanted = c.refused;
        std::string why;
        const int status = run_unprivileged(
            [&wanted] {
                try {
                    run_conversion(RunInputs{});
                    std::fprintf(stderr, "published\n");
                } catch (const Failure& f) {
                    if (f.file_name() + ": " + f.display_text() == wanted)
                        return 0;
                    std::fprintf(stderr, "got %s: %s\n", f.file_name().c_str(), f.display_text().c_str());
                }
                return 1;
            },
            {}, why);
        ASSERT_GE(status, 0) << why;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(file_exists("Pairfold.sup"), std::string(c.roots) == "Pairfold.sup");
    }
}

// A read-only catalogue hard-linked as "dbl.sup" is refused by the check made before the open, as a
// sharing violation; for a user without privileges the open would fail first, with another text.
TEST(Sharing, AReadOnlyCatalogueHardLinkedAsTheIntermediateFileIsRefusedBeforeTheOpen)
{
    ScratchDir dir;
    const std::string catalogue = one_record_catalogue();
    write_file(catalogue_name, catalogue);
    ASSERT_EQ(::chmod(catalogue_name, 0444), 0);
    fs::create_hard_link(catalogue_name, intermediate_name);
    std::string why;
    const int status = run_unprivileged(
        [] {
            try {
                run_conversion(RunInputs{});
            } catch (const Failure& f) {
                if (f.message() == "I/O error 11" && f.file_name() == intermediate_name)
                    return 0;
                std::fprintf(stderr, "got %s: %s\n", f.file_name().c_str(), f.message().c_str());
            }
            return 1;
        },
        {dir.path()}, why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(catalogue_name), catalogue);
    EXPECT_FALSE(file_exists("Pairfold.sup"));
}

}  // namespace
}  // namespace pairfold
