// Runs the subdump tool as people do and reads what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind. exitCode stays -1 when the tool did not start or did not
// exit normally, so it cannot be taken for one of the codes 0, 1 and 2 the tests expect.
struct Output {
    std::vector<std::string> lines;
    int exitCode = -1;
};

// Standard output only, or with withErrors its standard error after it.
Output RunSubdump(const std::string& arguments, bool withErrors = false) {
    Output out;
#ifdef SUBDUMP_PATH
    // The command goes through the shell. The tool's path is quoted here, while arguments are
    // passed as they stand, so callers quote file paths with Quoted.
    const std::string command = std::string("\"") + SUBDUMP_PATH + "\" " + arguments +
                                (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::string text;
    // Output is gathered in blocks with their byte counts, so a line may span two blocks and is
    // split off later.
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // pclose waits for the tool and gives its wait status. It comes after reading to the end,
    // since closing early could stop a tool that is still writing.
    const int status = pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        // Without a final newline end is npos, and substr cuts the huge length down to the rest of
        // the text. With one, as in "a\nb\n", the loop ends after two lines and adds no empty
        // third.
        out.lines.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
#else
    (void)arguments;
    (void)withErrors;
#endif
    return out;
}

// Wraps a path in double quotes, so that one with spaces stays a single argument in the shell.
std::string Quoted(const fs::path& path) {
    std::string out = path.string();
    out.insert(out.begin(), '"');
    out.push_back('"');
    return out;
}

bool Has(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

class Subdump : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so without the tool the tests count as
    // skipped and not as failed.
    void SetUp() override {
#ifndef SUBDUMP_PATH
        GTEST_SKIP() << "the subdump tool is not built in this configuration";
#endif
    }
    fs::path sample_ = fs::path(SUBPLAYER_SOURCE_DIR) / "samples" / "sample.srt";
};

TEST_F(Subdump, PrintsOneJsonLinePerCueOfTheSample) {
    const Output out = RunSubdump(Quoted(sample_));
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 4u);  // the document, then each cue
    // rfind with position 0 looks at the start of the line only, so this is a test for a prefix.
    EXPECT_EQ(out.lines[0].rfind("{\"document\":{\"format\":\"srt\",\"encoding\":\"utf-8\"", 0), 0u)
        << out.lines[0];
    const struct {
        const char* start;
        const char* text;
    } rows[] = {
        {"{\"start\":500,\"end\":4000,", "\"text\":\"Привет! Это пример субтитров.\""},
        {"{\"start\":4500,\"end\":8000,",
         "\"text\":\"поверх видео\",\"bold\":false,\"italic\":true"},
        {"{\"start\":8500,\"end\":11500,", "\"text\":\"французских булок, да выпей чаю.\""},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string& line = out.lines[i + 1];
        EXPECT_EQ(line.rfind(rows[i].start, 0), 0u) << line;
        EXPECT_TRUE(Has(line, rows[i].text)) << line;
        EXPECT_TRUE(Has(line, "\"format\":\"srt\",\"encoding\":\"utf-8\",\"alignment\":2")) << line;
        EXPECT_EQ(line.back(), '}');
    }
}

// A cue is due from its start up to but not including its end: 500 finds the first cue, 11500 no
// longer finds the last. 4200 falls in the gap between 4000 and 4500.
TEST_F(Subdump, AtPrintsOnlyTheCuesDueThen) {
    const struct {
        const char* at;
        std::size_t cues;
        const char* start;
    } rows[] = {{"500", 1, "\"start\":500,"},
                {"5000", 1, "\"start\":4500,"},
                {"4200", 0, ""},
                {"11500", 0, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        const Output out = RunSubdump(std::string("--at ") + row.at + " " + Quoted(sample_));
        EXPECT_EQ(out.exitCode, 0);
        // The document line is printed even when no cue is due.
        ASSERT_EQ(out.lines.size(), row.cues + 1);
        if (row.cues == 1) {
            EXPECT_TRUE(Has(out.lines[1], row.start)) << out.lines[1];
        }
    }
}

// Tells two kinds of failure apart: exit code 1 with one status line when the file does not load,
// exit code 2 when the arguments make no sense.
TEST_F(Subdump, SaysWhyWhenNothingLoadsAndRejectsBadArguments) {
    const fs::path video = fs::path(SUBPLAYER_SOURCE_DIR) / "samples" / "sample.mp4";
    Output out = RunSubdump(Quoted(video));
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].rfind("{\"status\":\"media-file\",\"message\":\"", 0), 0u)
        << out.lines[0];

    out = RunSubdump(Quoted(sample_.parent_path() / "no-such-file.srt"));
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_TRUE(Has(out.lines[0], "\"status\":\"not-found\"")) << out.lines[0];

    // In order: no file, --at without a value, a time that is no number, a negative rate, an
    // unknown option and two files.
    for (const char* bad :
         {"", "--at", "--at soon x.srt", "--fps -1 x.srt", "--what x.srt", "a.srt b.srt"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RunSubdump(bad).exitCode, 2);
    }
}

TEST_F(Subdump, EscapesTextForJson) {
    std::random_device random;
    // The random number keeps test runs at the same time from sharing a file.
    const fs::path path =
        fs::temp_directory_path() / ("subdump-escape-" + std::to_string(random()) + ".srt");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the tool opens it.
    std::ofstream(path, std::ios::binary) << "1\n00:00:01,000 --> 00:00:02,000\n"
                                             "say \"hi\" \\ \tnow\x1B!\n";
    const Output out = RunSubdump(Quoted(path));
    // Removed before the assertions, because a failed ASSERT leaves the test at once.
    fs::remove(path);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_TRUE(Has(out.lines[1], R"("text":"say \"hi\" \\ \tnow\u001B!")")) << out.lines[0];
}

TEST_F(Subdump, NamesTheEncodingAndWhy) {
    std::random_device random;
    const fs::path path =
        fs::temp_directory_path() / ("subdump-encoding-" + std::to_string(random()) + ".srt");
    // "Dzień dobry, żółta łódź" in Windows-1250.
    std::ofstream(path, std::ios::binary)
        << "1\n00:00:01,000 --> 00:00:02,000\nDzie\xF1 dobry, \xBF\xF3\xB3"
           "ta \xB3\xF3"
           "d\x9F\n";
    // The reason for the encoding goes to standard error, so that stream is merged in here.
    const Output out = RunSubdump(Quoted(path), true);
    fs::remove(path);
    // The streams interleave: the document line, the cue and stderr's one line.
    ASSERT_EQ(out.lines.size(), 3u);
    // Finds a line by its prefix, because the order of the merged streams is not fixed. With no
    // match it gives an empty string, and the expectations on it fail.
    const auto find = [&](const char* prefix) {
        const auto it =
            std::find_if(out.lines.begin(), out.lines.end(),
                         [&](const std::string& line) { return line.starts_with(prefix); });
        return it == out.lines.end() ? std::string() : *it;
    };
    const std::string cue = find("{\"start\"");
    const std::string why = find("encoding ");
    EXPECT_TRUE(Has(find("{\"document\""), "\"encoding\":\"windows-1250\""));
    EXPECT_TRUE(Has(cue, "\"text\":\"Dzień dobry, żółta łódź\"")) << cue;
    // The winner's score and the runner-up's.
    EXPECT_EQ(why.rfind("encoding windows-1250: windows-1250 ", 0), 0u) << why;
    EXPECT_TRUE(Has(why, ", then windows-")) << why;

    // Valid UTF-8 is settled without scores, so the line names no runner-up.
    const Output sample = RunSubdump(Quoted(sample_), true);
    EXPECT_EQ(std::count(sample.lines.begin(), sample.lines.end(), "encoding utf-8: valid UTF-8"),
              1);
}

// A script's meaning in full, and --at's values evaluated at that time.
TEST_F(Subdump, PrintsTagsAndEvaluatedValues) {
    std::random_device random;
    const fs::path path =
        fs::temp_directory_path() / ("subdump-tags-" + std::to_string(random()) + ".ass");
    std::ofstream(path, std::ios::binary)
        << "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n[Fonts]\n"
           "fontname: a.ttf\n15*$\n\n[Events]\nFormat: Start, End, Text\n"
           "Dialogue: 0:00:01.00,0:00:03.00,{\\move(0,0,200,100)\\t(0,1000,\\fs40)"
           "\\clip(1,2,3,4)}{\\k50}Ka{\\kf100}ra{\\p1}m 0 0 l 8 0 8 8\n";
    const Output all = RunSubdump(Quoted(path));
    // 2000 is 1000 ms into the cue, which runs from 1000 to 3000. The move is halfway, at 100,50;
    // the size animation has just reached 40; the second syllable began at 500 and lasts 1000, so
    // its fill is (1000 - 500) / 1000 = 0.5.
    const Output at = RunSubdump("--at 2000 " + Quoted(path));
    fs::remove(path);
    ASSERT_EQ(all.lines.size(), 2u);
    // The rows refer to lines owned by all and at, which outlive the table. The four characters
    // 15*$ of the embedded font carry six bits each, hence 3 bytes.
    const struct {
        const char* name;
        const std::string& line;
        const char* part;
    } rows[] = {
        {"embedded fonts by name and size", all.lines[0],
         R"("fonts":[{"name":"a.ttf","bytes":3}])"},
        {"the move", all.lines[1], R"("move":{"from":{"x":0,"y":0},"to":{"x":200,"y":100})"},
        {"the clip", all.lines[1], R"("clip":{"inverse":false,"rect":[1,2,3,4]})"},
        {"an animation", all.lines[1],
         R"("animations":[{"start":0,"end":1000,"accel":1,"to":{"fs":40}}])"},
        {"a syllable", all.lines[1], R"("karaoke":{"kind":"kf","start":500,"duration":1000})"},
        {"a drawing", all.lines[1],
         R"("drawing":{"scale":1,"baselineOffset":0,"path":"m 0,0 l 8,0 8,8"})"},
        {"the evaluated position", at.lines.at(1), R"("position":{"x":100,"y":50})"},
        {"the evaluated size", at.lines.at(1), R"("size":40)"},
        {"the evaluated fill", at.lines.at(1),
         R"("karaoke":{"kind":"kf","start":500,"duration":1000,"fill":0.5})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Has(row.line, row.part)) << row.line;
    }
}

}  // namespace
