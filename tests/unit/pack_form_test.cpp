/*
 * Tests a packing tool that runs as its own process. Each test gets a fresh temporary directory
 * holding the sample frames, written as numbered .jpg files. The tool is then run through the
 * shell with an output path followed by the frame paths. The first test compares the output byte
 * for byte with what the runtime's definition writer produces from the same frames. The second
 * spoils the input list in three ways and expects a nonzero exit, exactly one line on standard
 * error naming the problem, and no output file.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/formdef.h"
#include "tests/support/formdef_samples.h"
#include "tools/kavro_form.h"

namespace {

namespace fs = std::filesystem;
using kavro::samples::Bytes;

class PackForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name joins the run's random seed and the test's name, so two tests, or two
        // runs with different seeds, never share a directory.
        dir_ =
            fs::temp_directory_path() /
            ("pack_form_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run with the same seed and test name, so the test
        // starts from an empty directory.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const auto frames = kavro::samples::smallFrames();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            inputs_.push_back(
                path("frame" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg"));
            write(inputs_.back(), frames[i]);
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static void write(const std::string& file, const Bytes& data) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
    }
    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs pack_form on `args`; returns its exit status, its standard error in `errors`.
    int run(const std::vector<std::string>& args, std::string& errors) const {
        // Each word is wrapped in single quotes, so a path containing spaces reaches the tool as
        // one argument.
        std::string command = "'" PACK_FORM "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        // Standard error goes to a file in the test directory, which is read back after the
        // command ends.
        command += " 2>'" + path("errors.txt") + "'";
        const int status = std::system(command.c_str());
        errors = slurp(path("errors.txt"));
        // A process killed by a signal gives -1 here. Callers that compare the result with 0
        // therefore count it as a failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::vector<std::string> inputs_;
};

TEST_F(PackForm, WritesTheDefinitionOfTheFrames) {
    std::vector<std::string> args{path("kavro.frm")};
    args.insert(args.end(), inputs_.begin(), inputs_.end());
    std::string errors;
    ASSERT_EQ(run(args, errors), 0) << errors;
    EXPECT_EQ(errors, "");
    const Bytes expected =
        rt::formdef::write(kavro::kavroDefinition(kavro::samples::smallFrames()));
    EXPECT_EQ(slurp(path("kavro.frm")), std::string(expected.begin(), expected.end()));
}

TEST_F(PackForm, RefusesBadInputsWithOneLine) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> spoil;  // edits the list of inputs
        const char* message;
    };
    const Case cases[] = {
        {"25 inputs", [](auto& inputs) { inputs.pop_back(); }, "usage: pack_form OUT.frm"},
        {"missing input", [&](auto& inputs) { inputs[3] = path("gone/frame03.jpg"); },
         "gone/frame03.jpg: No such file or directory"},
        {"not a JPEG file",
         [&](auto& inputs) {
             inputs[7] = path("text.jpg");
             write(inputs[7], Bytes{'h', 'e', 'l', 'l', 'o'});
         },
         "text.jpg is not a JPEG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the inputs, so one case's edit never carries over
        // into the next.
        std::vector<std::string> inputs = inputs_;
        c.spoil(inputs);
        std::vector<std::string> args{path("out.frm")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::string errors;
        EXPECT_NE(run(args, errors), 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Exactly one newline in standard error means the tool reported exactly one line.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        // A refused run must not leave an output file behind, not even a partial one.
        EXPECT_FALSE(fs::exists(path("out.frm")));
    }
}

}  // namespace
