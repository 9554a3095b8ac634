// Replays every input of the fuzz corpora (fuzz/corpus/TARGET/, which also keeps each input
// that once made a harness fail) through its harness: each must be answered soundly. A few
// well-formed inputs also show that the harnesses reach what they are meant to.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/command_line_fuzz.h"
#include "fuzz/pages_fuzz.h"
#include "fuzz/pimage_fuzz.h"
#include "fuzz/pimtool_fuzz.h"
#include "fuzz/script_fuzz.h"
#include "fuzz/trailer_fuzz.h"
#include "support/headless_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The corpus of a target: file name -> bytes.
std::map<std::string, std::vector<uint8_t>> corpus(const std::string& target) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(fs::path(KV_FUZZ_CORPUS) / target)) {
        files[entry.path().filename().string()] = bytes_of(entry.path());
    }
    return files;
}

template <class Outcome>
Outcome run_on(Outcome (*run)(const uint8_t*, size_t), const std::vector<uint8_t>& input) {
    return run(input.data(), input.size());
}

class FuzzCorpusTest : public kvtest::HeadlessTest {};

TEST_F(FuzzCorpusTest, ImageReaderInputsGiveMemoryBack) {
    for (const auto& [name, input] : corpus("pimage")) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(run_on(pimage_fuzz::run, input).memory_balanced);
    }
    // The vehicles read as a list of their own type only.
    const auto o = run_on(pimage_fuzz::run, corpus("pimage").at("DEFAULT.LTR"));
    EXPECT_GT(o.images[2], 0);
    EXPECT_EQ(o.images[0] + o.images[1] + o.images[3] + o.images[4], 0);
}

TEST_F(FuzzCorpusTest, TrailerInputsEndByTheGamesRules) {
    std::map<std::string, trailer_fuzz::Outcome> outcomes;
    for (const auto& [name, input] : corpus("trailer")) {
        SCOPED_TRACE(name);
        trailer_fuzz::Outcome o;
        {
            kvtest::StdoutCapture console;  // a fatal error's message
            o = run_on(trailer_fuzz::run, input);
        }
        outcomes[name] = o;
        EXPECT_FALSE(o.error_file);
        if (o.end_code == -1) {
            EXPECT_EQ(o.sets_read, 3);
            EXPECT_TRUE(o.memory_balanced);
        } else {
            EXPECT_EQ(o.end_code, 1);
        }
    }
    // A whole opening picture and the image sets, but a broken battlefield block.
    EXPECT_EQ(outcomes.at("opening_only").end_code, -1);
    EXPECT_FALSE(outcomes.at("opening_only").default_loaded);
    EXPECT_EQ(outcomes.at("small_blocks").end_code, 1);  // no opening picture
}

TEST_F(FuzzCorpusTest, ScriptInputsAreParsedSoundly) {
    for (const auto& [name, input] : corpus("script")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run_on(script_fuzz::run, input).fault, "");
    }
    const auto game = run_on(script_fuzz::run, corpus("script").at("game.kvs"));
    EXPECT_TRUE(game.accepted);
    EXPECT_GT(game.events, 20);
    EXPECT_FALSE(run_on(script_fuzz::run, corpus("script").at("backwards.kvs")).accepted);
}

TEST_F(FuzzCorpusTest, CommandLinesAreRefusedWithAReasonOrRun) {
    std::map<std::string, command_line_fuzz::Outcome> outcomes;
    for (const auto& [name, input] : corpus("command_line")) {
        SCOPED_TRACE(name);
        command_line_fuzz::Outcome o;
        {
            kvtest::StdoutCapture console;  // the help pages
            o = run_on(command_line_fuzz::run, input);
        }
        outcomes[name] = o;
        if (o.refused) {
            EXPECT_NE(o.message, "");
        } else if (o.end_code == -1) {
            EXPECT_TRUE(o.memory_balanced);
        } else {
            EXPECT_EQ(o.end_code, 0);
        }
    }
    EXPECT_TRUE(outcomes.at("refused").refused);
    EXPECT_EQ(outcomes.at("help").end_code, 0);
    EXPECT_EQ(outcomes.at("help").buttons, 3);
    EXPECT_EQ(outcomes.at("switches").buttons, 2);
    EXPECT_EQ(outcomes.at("switches").end_code, -1);
}

TEST_F(FuzzCorpusTest, PageBlocksAreReadSoundly) {
    std::map<std::string, pages_fuzz::Outcome> outcomes;
    for (const auto& [name, input] : corpus("pages")) {
        SCOPED_TRACE(name);
        outcomes[name] = run_on(pages_fuzz::run, input);
        EXPECT_EQ(outcomes[name].fault, "");
    }
    // 25 lines of instructions in three screenfuls, and the copyright page in one.
    EXPECT_EQ(outcomes.at("two_pages").screenfuls, 4);
}

TEST_F(FuzzCorpusTest, PimtoolReadsOrRefusesWithItsOwnMessage) {
    std::map<std::string, pimtool_fuzz::Outcome> outcomes;
    for (const auto& [name, input] : corpus("pimtool")) {
        SCOPED_TRACE(name);
        outcomes[name] = run_on(pimtool_fuzz::run, input);
        EXPECT_EQ(outcomes[name].fault, "");
    }
    EXPECT_TRUE(outcomes.at("lighthouse.png").png_read);
    EXPECT_EQ(outcomes.at("lighthouse.png").info_code, 1);
    EXPECT_TRUE(outcomes.at("UNUSED.PIM").list_read);
    EXPECT_EQ(outcomes.at("UNUSED.PIM").info_code, 0);
    EXPECT_TRUE(outcomes.at("small_trailer").trailer_read);
}

}  // namespace
