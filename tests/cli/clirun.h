#pragma once
// rankora-cli run as a user runs it, from a scratch folder of the test, on
// Linux through the shell and on Windows through cmd.exe.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rankora::testing {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CliFixture : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        const int pid = ::_getpid();
#else
        const int pid = ::getpid();
#endif
        dir_ = std::filesystem::temp_directory_path() /
               ("rankora-cli-test-" + std::to_string(pid) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // Under Wine a program that has just ended may hold its files a moment
        // longer; a scratch folder left behind then is no failure of the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A file of this content in the scratch folder; its path.
    std::string file(const std::string& name, const std::string& content) const {
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string path(const std::string& name) const {
        return (dir_ / name).string();
    }

    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs rankora-cli with the arguments (quoted for the shell), stdin from a
    // file when given.
    Outcome run(const std::vector<std::string>& args, const std::string& stdinFile = "") const {
        return runTool(RANKORA_CLI_PATH, args, stdinFile);
    }
    // The same with a copy of the tool elsewhere.
    Outcome runTool(const std::string& tool, const std::vector<std::string>& args,
                    const std::string& stdinFile = "") const {
        // Files of their own for every run: under Wine the last program may
        // still hold its output files when the next run's shell opens them
        // ("Sharing violation").
        const std::string n = std::to_string(++runs_);
        const std::filesystem::path out = dir_ / ("stdout-" + n), err = dir_ / ("stderr-" + n);
#ifdef _WIN32
        // cmd.exe: double quotes, and the whole line quoted once more, since
        // cmd /c takes off the first and the last quote.
        std::string cmd = "\"\"" + std::filesystem::absolute(tool).make_preferred().string() + "\"";
        for (const std::string& a : args) cmd += " \"" + a + "\"";
        if (!stdinFile.empty()) cmd += " < \"" + stdinFile + "\"";
        cmd += " > \"" + out.string() + "\" 2> \"" + err.string() + "\"\"";
        const int status = std::system(cmd.c_str());
#else
        std::string cmd = "'" + tool + "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        if (!stdinFile.empty()) cmd += " < '" + stdinFile + "'";
        cmd += " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int raw = std::system(cmd.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        return {status, slurp(out), slurp(err)};
    }

    std::filesystem::path dir_;
    mutable int runs_ = 0;
};

}  // namespace rankora::testing
