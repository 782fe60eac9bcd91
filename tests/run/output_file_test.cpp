// pairfold-convert's output file, dbl.sup, and its result, as real processes on real files: a file-size
// limit, a full disk and an interrupted cut-back leave whole lines; the lines are on the disk before
// the rename; a dbl.sup that is a FIFO, a socket, a symbolic link, a second name of another file or
// the file standard output goes to is refused.
#include "run_support.h"

namespace pairfold {
namespace {

using namespace test;

// A file that stops taking bytes mid-line: a file-size limit (dash's ulimit -f counts 512-byte
// blocks), with SIGXFSZ at its default action, which the program itself must ignore. The write that
// crosses the limit stores part of its bytes and the next one fails with EFBIG, as on a full disk.
// "dbl.sup" keeps exactly the whole lines that reached it, and the earlier result stays. Where a bad
// record follows, the lines before it are written first: a failed write of them is the failure
// reported, on this thread and through the pipeline alike.
TEST(OutputFile, AFileSizeLimitLeavesWholeLinesAndTheWriteFailureComesFirst)
{
    constexpr long just_before_the_bad_record = -1;  // the limit falls in the last line before it
    const struct {
        const char* why;
        int records;
        int bad;  // the record that is not a number, or 0
        long blocks;
        bool write_fails;
    } cases[] = {
        {"this thread, no bad record", on_this_thread, 0, 150, true},
        {"the pipeline, no bad record", through_the_pipeline, 0, 2100, true},
        {"this thread, the limit crossed just before a bad record", on_this_thread, 1500, just_before_the_bad_record, true},
        {"the pipeline, the limit crossed just before a bad record", through_the_pipeline, 25000, just_before_the_bad_record, true},
        {"this thread, a bad record within the limit", on_this_thread, 1500, 8000, false},
        {"the pipeline, a bad record within the limit", through_the_pipeline, 25000, 8000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        const std::string whole = whole_result(numbered_catalogue(c.records));
        write_file(catalogue_name, numbered_catalogue(c.records, c.bad));
        write_file("Pairfold.sup", "previous\r\n");
        const std::string before_bad = c.bad > 0 ? first_lines(whole, c.bad - 1) : whole;
        const long blocks = c.blocks != just_before_the_bad_record ? c.blocks : static_cast<long>(before_bad.size() - 1) / 512;
        const std::size_t room = static_cast<std::size_t>(blocks) * 512;
        const Outcome o = shell("ulimit -f " + std::to_string(blocks) + "; " + convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
        if (c.write_fails) {
            EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 27.\n");
            ASSERT_LT(room, before_bad.size());
            ASSERT_NE(whole[room - 1], '\n') << "the limit must fall mid-line";
            EXPECT_TRUE(same_text(whole_lines_within(whole, room), read_file(intermediate_name)));
        } else {
            EXPECT_EQ(o.err, "pairfold-convert: SAC_DSTARS.txt:" + std::to_string(c.bad + 1) +
                                 ": 'vAR' is not a valid floating point value.\n");
            EXPECT_TRUE(same_text(before_bad, read_file(intermediate_name)));
        }
    }
}

// A real full disk: a small tmpfs, where one can be mounted (root, or a namespace that allows it).
TEST(OutputFile, AFullDiskLeavesWholeLines)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string whole = whole_result(numbered_catalogue(records));
        write_file(catalogue_name, numbered_catalogue(records));
        fs::create_directory("small");
        if (::mount("tmpfs", "small", "tmpfs", 0, "size=96k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
        write_file("small/Pairfold.sup", "previous\r\n");
        const Outcome o = convert("-C small ../SAC_DSTARS.txt");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 28.\n");
        const std::string written = read_file("small/dbl.sup");
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(whole_lines_of(whole, written));
        EXPECT_EQ(read_file("small/Pairfold.sup"), "previous\r\n");
        ::umount("small");
    }
}

// A dbl.sup that is not a regular file is refused as access denied, at once: nothing is written to
// whoever reads a FIFO, nothing is renamed over the result, and the FIFO or socket stays.
TEST(OutputFile, ADblSupThatIsNotARegularFileIsRefused)
{
    enum class Kind { fifo_without_reader, fifo_with_reader, socket };
    for (const int records : both_paths) {
        for (const Kind kind : {Kind::fifo_without_reader, Kind::fifo_with_reader, Kind::socket}) {
            SCOPED_TRACE(std::to_string(records) + " records, kind " + std::to_string(static_cast<int>(kind)));
            ScratchDir dir;
            write_file(catalogue_name, numbered_catalogue(records));
            write_file("Pairfold.sup", "previous\r\n");
            int reader = -1;
            int server = -1;
            if (kind == Kind::socket) {
                server = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, intermediate_name);
                ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(::listen(server, 1), 0);
            } else {
                ASSERT_EQ(::mkfifo(intermediate_name, 0600), 0);
                if (kind == Kind::fifo_with_reader)
                    reader = ::open(intermediate_name, O_RDONLY | O_NONBLOCK);
            }
            Running run({});
            const std::optional<int> status = run.ended_within(5s);
            ASSERT_TRUE(status.has_value()) << "the run waits";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
            EXPECT_EQ(read_file("run.err"), "pairfold-convert: dbl.sup: File access denied.\n");
            EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
            struct stat st {};
            ASSERT_EQ(::lstat(intermediate_name, &st), 0);
            EXPECT_TRUE(kind == Kind::socket ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode));
            if (reader >= 0) {
                char byte = 0;
                EXPECT_LE(::read(reader, &byte, 1), 0) << "the reader got lines";
                ::close(reader);
            }
            if (server >= 0)
                ::close(server);
        }
    }
}

// A regular dbl.sup with a second name (a hard link to the published result, or to any other file)
// is refused as a sharing violation before anything is emptied or renamed: both names keep their
// bytes, and stay one file.
TEST(OutputFile, ADblSupWithASecondNameIsRefusedAndTouchesNothing)
{
    for (const int records : both_paths) {
        for (const char* other : {"Pairfold.sup", "notes.txt"}) {
            SCOPED_TRACE(std::to_string(records) + " records, dbl.sup also named " + other);
            ScratchDir dir;
            write_file(catalogue_name, numbered_catalogue(records));
            write_file(other, "someone's bytes\r\n");
            fs::create_hard_link(other, intermediate_name);
            const Outcome o = convert("");
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 11.\n");
            EXPECT_TRUE(same_text("someone's bytes\r\n", read_file(other)));
            EXPECT_EQ(fs::hard_link_count(other), 2U);
            EXPECT_TRUE(fs::equivalent(other, intermediate_name));
        }
    }
}

// Past a file-size limit, a cut-back that a signal interrupts is tried again: dbl.sup still ends
// with the last whole line that reached it. (Every cut fails once with EINTR first.)
TEST(OutputFile, AnInterruptedCutBackStillLeavesWholeLines)
{
    for (const int records : both_paths) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        const std::string whole = converted_in_memory(catalogue);
        write_file(catalogue_name, catalogue);
        const long blocks = static_cast<long>(whole.size() / 2 / 512);
        const std::size_t room = static_cast<std::size_t>(blocks) * 512;
        ASSERT_NE(whole[room - 1], '\n') << "the limit must fall mid-line";
        const Outcome o = shell("ulimit -f " + std::to_string(blocks) + "; " + preloaded("PAIRFOLD_FAULT_TRUNCATE=1") +
                                convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 27.\n");
        const std::size_t feed = whole.rfind('\n', room - 1);
        EXPECT_TRUE(same_text(whole.substr(0, feed + 1), read_file(intermediate_name)));
    }
}

// Standard output sent into dbl.sup or into the result is refused before anything is written, the
// message naming the file that standard output is: the printed name never lands in a result, and
// the shell's file is never published.
TEST(OutputFile, StandardOutputIntoTheRunsOwnFilesIsRefused)
{
    const struct {
        const char* arguments;
        const char* file;  // what standard output is
    } cases[] = {
        {">> dbl.sup", "dbl.sup"},
        {"> dbl.sup", "dbl.sup"},
        {">> Pairfold.sup", "Pairfold.sup"},
        {"--sort >> Pairfold_2.3s_9x9.sup", "Pairfold_2.3s_9x9.sup"},
        {"--sort --sep 7 >> dbl.sup", "dbl.sup"},
    };
    for (const int records : both_paths) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(records) + " records, " + c.arguments);
            ScratchDir dir;
            write_file(catalogue_name, numbered_catalogue(records));
            for (const char* name : {"Pairfold.sup", "Pairfold_2.3s_9x9.sup", "Pairfold_7s_9x9.sup", "dbl.sup"})
                write_file(name, "previous\r\n");
            const Outcome o = convert(c.arguments);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "pairfold-convert: " + std::string(c.file) + ": I/O error 11.\n");
            for (const char* name : {"Pairfold.sup", "Pairfold_2.3s_9x9.sup", "Pairfold_7s_9x9.sup"})
                EXPECT_EQ(read_file(name), "previous\r\n") << name;
        }
    }
    // Output appended to another file is a plain run.
    ScratchDir dir;
    write_file(catalogue_name, numbered_catalogue(few_on_this_thread));
    const Outcome o = convert(">> names.txt");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file("names.txt"), "Pairfold.sup\n");
}

// The lines are on the disk before the file takes the result's name, and the new name after it:
// dbl.sup is synced, renamed, then the folder synced. A failed sync of dbl.sup fails the run before
// the rename, the lines kept in dbl.sup; one of the folder fails nothing, the result being in place.
TEST(OutputFile, TheLinesAreOnTheDiskBeforeTheRenameAndTheNameAfterIt)
{
    const struct {
        const char* row;
        const char* failing;  // PAIRFOLD_FAULT_SYNC
        int status;
        const char* err;
        const char* syncs;
    } cases[] = {
        {"every sync done", "none", 0, "", "fdatasync dbl.sup\nrename dbl.sup Pairfold.sup\nfsync folder\n"},
        {"dbl.sup's sync fails", "dbl.sup", 1, "pairfold-convert: dbl.sup: I/O error 5.\n", "fdatasync dbl.sup\n"},
        {"the folder's sync fails", "folder", 0, "", "fdatasync dbl.sup\nrename dbl.sup Pairfold.sup\nfsync folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ScratchDir dir;
        const std::string catalogue = large_catalogue(64);
        write_file(catalogue_name, catalogue);
        write_file("Pairfold.sup", "previous\r\n");
        const std::string log = dir.path() + "/../" + fs::path(dir.path()).filename().string() + ".syncs";
        const Outcome o = shell(preloaded("PAIRFOLD_FAULT_SYNCS='" + log + "' PAIRFOLD_FAULT_SYNC=" + c.failing) + convert_program());
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(read_file(log), c.syncs);
        fs::remove(log);
        const std::string lines = converted_in_memory(catalogue);
        EXPECT_TRUE(c.status == 0 ? read_file("Pairfold.sup") == lines
                                  : read_file("Pairfold.sup") == "previous\r\n" && read_file(intermediate_name) == lines);
    }
}

// "dbl.sup" is never followed: a symbolic link of that name is refused as access denied, wherever it
// points, and what it points to is not touched. In a shared folder a planted link would otherwise
// let a run empty another user's file.
TEST(OutputFile, ADblSupThatIsASymbolicLinkIsRefusedAndWhatItPointsToIsUntouched)
{
    const struct {
        const char* layout;
        const char* target;
        const char* holds;  // the target's bytes, or nullptr for none
    } layouts[] = {
        {"a link to another file", "victim", "someone's own lines\n"},
        {"a dangling link", "nothing-here", nullptr},
        {"a link to another folder's dbl.sup", "other/dbl.sup", "another run's lines\r\n"},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.layout);
        ScratchDir dir;
        write_file(catalogue_name, one_record_catalogue());
        fs::create_directory("other");
        if (l.holds != nullptr)
            write_file(l.target, l.holds);
        fs::create_symlink(l.target, intermediate_name);
        const Outcome o = convert("");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: File access denied.\n");
        EXPECT_TRUE(fs::is_symlink(intermediate_name));
        EXPECT_FALSE(file_exists("Pairfold.sup"));
        if (l.holds != nullptr)
            EXPECT_EQ(read_file(l.target), l.holds);
        else
            EXPECT_FALSE(file_exists(l.target));
    }
}

}  // namespace
}  // namespace pairfold
