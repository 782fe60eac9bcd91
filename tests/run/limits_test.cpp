// pairfold-convert within the process's limits: one usable core, a 64 KiB stack, no thread to be had,
// no memory, too few descriptors; and a run leaves no descriptor open.
#include "run_support.h"

namespace pairfold {
namespace {

using namespace test;

// Where this process may use one core only, a large catalogue is converted on the run's own thread;
// the run's hook still gives the pipeline, and both give the same bytes.
TEST(Limits, OneUsableCoreConvertsWithoutThreads)
{
    ScratchDir dir;
    const std::string catalogue = numbered_catalogue(through_the_pipeline);
    write_file(catalogue_name, catalogue);
    int threads = 0;
    RunHooks hooks;
    hooks.starting_thread = [&](int) { ++threads; };
    std::string alone;
    std::string piped;
    int threads_alone = 0;
    {
        const OnOneCore one_core;  // this thread's, which the run asks for
        run_conversion(RunInputs{}, hooks);
        alone = read_file("Pairfold.sup");
        threads_alone = std::exchange(threads, 0);
        hooks.pipeline_on_one_core = true;
        run_conversion(RunInputs{}, hooks);
        piped = read_file("Pairfold.sup");
    }
    EXPECT_EQ(threads_alone, 0);
    EXPECT_GE(threads, 1);  // a worker beside the run's own thread
    const std::string expected = converted_in_memory(catalogue);
    EXPECT_TRUE(same_text(expected, alone));
    EXPECT_TRUE(same_text(expected, piped));
}

// With a 64 KiB stack both paths work: the large tables are on the heap, and the pipeline's threads
// get stacks of that size too. Sanitizers need more stack than that for themselves.
TEST(Limits, ASmallStackIsEnough)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer build cannot run in a 64 KiB stack";
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string whole = whole_result(numbered_catalogue(records));
        write_file(catalogue_name, numbered_catalogue(records));
        const Outcome o = shell("ulimit -s 64; " + convert_program());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
    }
}

// A process limit that allows no thread at all (ulimit -u below what the user already runs; as root,
// which the limit does not bind, the run is made as "nobody"): the pipeline's catalogue is converted
// on the caller's thread alone, with the same bytes.
TEST(Limits, AProcessLimitThatAllowsNoThreadLeavesTheResultAsItIs)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizers' run-time needs threads of its own";
    ScratchDir dir;
    const std::string whole = whole_result(numbered_catalogue(through_the_pipeline));
    write_file(catalogue_name, numbered_catalogue(through_the_pipeline));
    const StagedProgram program(PAIRFOLD_CONVERT);
    if (const std::string closed = program.closed_folder(); ::geteuid() == 0 && !closed.empty())
        GTEST_SKIP() << "the program cannot be staged where 'nobody' may run it: " << closed << " lets nobody through";
    std::string why;
    const int status = run_unprivileged(
        [&] {
            const Outcome o = shell("bash -c \"ulimit -u 1 && exec '" + program.path() + "'\"");
            if (o.status != 0)
                std::fprintf(stderr, "status %d: %s", o.status, o.err.c_str());
            return o.status;
        },
        {dir.path()}, why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
}

// Out of memory part-way (the read after the first part of the catalogue fails so): "Out of
// memory.", and dbl.sup holds every line before the cut, as for any failure.
TEST(Limits, RunningOutOfMemoryLeavesTheLinesBefore)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        const std::string whole = whole_result(catalogue);
        write_file(catalogue_name, catalogue);
        const int whole_lines = records * 2 / 3;
        const std::size_t cut = first_lines(catalogue, 1 + whole_lines).size() + 100;
        const Outcome o = shell(preloaded("PAIRFOLD_FAULT_READ=SAC_DSTARS.txt:" + std::to_string(cut) + ":nomemory") +
                                convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: Out of memory.\n");
        EXPECT_TRUE(same_text(first_lines(whole, whole_lines), read_file(intermediate_name)));
        EXPECT_FALSE(file_exists("Pairfold.sup"));
    }
}

TEST(Limits, ARunShortOfDescriptorsCreatesNothing)
{
    if (address_sanitized)
        GTEST_SKIP() << "the sanitizers' run-time opens descriptors of its own (a pipe to check memory)";
    const struct {
        int limit;  // 0, 1 and 2 are taken
        int status;
        const char* err;
    } cases[] = {
        {4, 1, "pairfold-convert: dbl.sup: Too many open files.\n"},
        {5, 1, "pairfold-convert: dbl.sup: Too many open files.\n"},
        {6, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ulimit -n " + std::to_string(c.limit));
        ScratchDir dir;
        write_file(catalogue_name, large_catalogue(4));
        // Descriptors this test inherited are closed first: only the standard ones stay taken.
        const Outcome o = shell("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(c.limit) +
                                "; exec " + convert_program());
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(file_exists(intermediate_name), false);
        EXPECT_EQ(file_exists("Pairfold.sup"), c.status == 0);
    }
}

// Every descriptor a run opens is closed when it ends, whichever way it ends.
TEST(Limits, ARunLeavesNoDescriptorOpen)
{
    const auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    ScratchDir dir;
    const auto before = open_descriptors();
    write_file(catalogue_name, one_record_catalogue());
    EXPECT_NO_THROW(run_conversion(RunInputs{}));
    write_file(catalogue_name, std::string(header) + "\n" + record_line([] { RecordFields f; f.primary = "x"; return f; }()));
    EXPECT_THROW(run_conversion(RunInputs{}), Failure);  // a record fails
    fs::remove("Pairfold.sup");
    fs::create_directory("Pairfold.sup");
    write_file(catalogue_name, std::string(header) + "\n");
    EXPECT_THROW(run_conversion(RunInputs{}), Failure);  // the rename fails
    fs::remove(intermediate_name);
    fs::create_directory(intermediate_name);
    EXPECT_THROW(run_conversion(RunInputs{}), Failure);  // dbl.sup cannot be opened
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace pairfold
