/*
 * Exercises the way from raw bytes to timed cues: decoding the text, detecting the subtitle
 * format, parsing, sorting and stacking, or else a status and a message saying why nothing was
 * loaded. A few sample texts are recoded by ToWide, ToCp1251 and ToCp1252, so that one expected
 * result serves several encodings. Tables of rows feed LoadSubtitles from memory, while a fixture
 * writes files into its own folder for LoadSubtitleFile. Two tests switch the kind of block used
 * for scanning, a choice that outlives the call, so they end by setting it back.
 */
#include "subtitles/subtitle_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cue_text.h"
#include "subtitles/binary_text.h"
#include "subtitles/utf8_blocks.h"
#include "encodings.h"

namespace subtitles {
namespace {

namespace fs = std::filesystem;
using test_support::Describe;
using test_support::ToCp1251;
using test_support::ToCp1252;
using test_support::ToWide;

// Three cues whose letters, the dash included, exist in Windows-1251 too, so the same text can be
// written in several encodings. A character outside that code page would spoil the rows built with
// ToCp1251.
constexpr std::string_view kSrt =
    "1\n00:00:00,500 --> 00:00:04,000\nПривет! Это пример.\n\n"
    "2\n00:00:04,500 --> 00:00:08,000\n<i>Ёлки</i> — в лесу.\n\n"
    "3\n00:00:08,500 --> 00:00:11,500\nСъешь же ещё этих булок.\n";
// The accented letters belong to Windows-1252 and are absent from Windows-1251.
constexpr std::string_view kFrenchSrt =
    "1\n00:00:01,000 --> 00:00:02,000\nDéjà l'été, garçon !\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\nÀ bientôt, élève.\n";
// The timestamps leave out the hours, which WebVTT allows.
constexpr std::string_view kVtt =
    "WEBVTT\n\n00:01.000 --> 00:02.000\nОдин\n\n00:03.000 --> 00:04.000\nДва\n";
// The Format line names five columns with Text last, so only the first four commas of the Dialogue
// line separate fields; the comma in "Hello, world" is part of the text.
constexpr std::string_view kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
    "Style: Default,Arial,20,&H00FFFFFF,2\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,Hello, world\n";
// Times are frame numbers and the bar is a line break within a cue, so this makes two cues, not
// three.
constexpr std::string_view kMicroDvd = "{25}{50}Раз|два\n{75}{100}три\n";

// Generated container headers, as the first bytes of real files look.
std::string RiffHeader() {
    // The length is passed because the header holds zero bytes, at which a plain literal would
    // end: 4 + 4 + 8 + 4 + 8 = 28. The literal is cut before AVI since A is a hex digit and would
    // be read as part of the escape.
    std::string h(
        "RIFF\x24\x10\x00\x00"
        "AVI LIST\x04\x01\x00\x00hdrlavih",
        28);
    return h + std::string(200, '\0');
}
// Two boxes, each opening with its big-endian size: 0x20 stands for the 32 bytes of ftyp with its
// brands, 0x08 for a free box with no content. Those sizes have to keep agreeing with the lengths
// passed to the constructors.
std::string FtypHeader() {
    return std::string(
               "\x00\x00\x00\x20"
               "ftypisom\x00\x00\x02\x00"
               "isomiso2avc1mp41",
               32) +
           std::string(
               "\x00\x00\x00\x08"
               "free",
               8);
}
// Four packets of 188 bytes, 752 in all. A single 0x47 is just the letter G; its return at offsets
// 188, 376 and 564 is what sets a stream apart from text.
std::string TransportStream() {
    std::string ts;
    for (int packet = 0; packet < 4; ++packet) {
        ts += '\x47';
        ts += std::string(187, '\xFF');
    }
    return ts;
}

// One input and what must come of it. A row with status Empty still names its format, since that
// is known before the cues turn out unusable. Encoding and cue count are compared only where a
// document is returned.
struct LoadRow {
    const char* name;
    std::string bytes;
    LoadStatus status;
    std::optional<SubtitleFormat> format;
    std::optional<TextEncoding> encoding;
    std::size_t cues;
};

// Each byte on its own: the reference of CountStrayControls.
std::size_t ReferenceStrayControls(std::string_view text) {
    std::size_t controls = 0;
    for (const char c : text) {
        // Where char is signed, a byte such as 0x96 would be negative, pass the test for less than
        // 0x20 and be counted.
        const auto byte = static_cast<unsigned char>(c);
        // Tab, line feed, vertical tab, form feed and carriage return are 0x09 to 0x0D. NUL is not
        // among the exceptions, so it counts as stray.
        const bool allowed = (byte >= 0x09 && byte <= 0x0D) || byte == 0x1A || byte == 0x1B;
        controls += byte < 0x20 && !allowed;
    }
    return controls;
}

TEST(StrayControls, EveryBlockKindCountsAsEachByteDoes) {
    // Every byte below 0x21 and high bytes around them, at every place of a few
    // blocks, in text of any length.
    const std::string_view words = "Text\r\n <i>\xD0\x96</i>";
    std::string text;
    for (std::size_t i = 0; i < 300; ++i) {
        text += words[i % words.size()];
        // 7 and 0x21 (33) share no factor, so 33 steps in a row give each value from 0 to 0x20
        // once. The gap from 100 to 200 leaves a stretch of over 100 bytes without a stray
        // control.
        if (i < 100 || i > 200) text += static_cast<char>((i * 7) % 0x21);  // blocks without too
        if (i % 5 == 0) text += static_cast<char>(0x80 + i % 0x80);
    }
    for (const AsciiBlocks blocks : {AsciiBlocks::Word, AsciiBlocks::Sse2, AsciiBlocks::Avx2}) {
        // A different answer means the request was not taken up, and the loop would only measure
        // another kind again under this label.
        if (UseAsciiBlocks(blocks) != blocks) continue;  // not in this build or processor
        SCOPED_TRACE(testing::Message() << "blocks " << static_cast<int>(blocks));
        // The start moves across more than two 32-byte vectors. The size grows by 13, which is
        // odd, so the leftover after whole blocks of 8, 16 or 32 bytes takes every possible
        // length; size 0 checks the empty piece.
        for (std::size_t from = 0; from < 70; ++from) {
            for (std::size_t size = 0; from + size <= text.size(); size += 13) {
                const std::string_view piece = std::string_view(text).substr(from, size);
                ASSERT_EQ(CountStrayControls(piece), ReferenceStrayControls(piece))
                    << "from " << from << ", " << size << " bytes";
            }
        }
    }
    // The setting is not tied to this test, so without this line later tests would run with the
    // last kind tried.
    UseAsciiBlocks(SupportedAsciiBlocks());
}

// Runs each row of bytes through the whole loader and compares status, format, encoding and number
// of cues. UnknownFormat means that no format was recognised, as for prose or empty input; Empty
// means that one was, but that no cue in it can be shown.
TEST(SubtitleLoader, DecodesDetectsAndParsesOrSaysWhyNot) {
    std::string controls = std::string(kSrt);
    // These 60 stray bytes must turn the text into Binary, while the single 0x07 in fewControls
    // must not.
    for (int i = 0; i < 20; ++i) controls += "\x01\x02\x03";
    std::string fewControls = std::string(kSrt) + "\x07";
    const std::string utf8(kSrt);
    std::string damaged = utf8;
    // Neither byte can be part of a letter here: 0xFF never occurs in UTF-8, and 0xC3 needs a
    // continuation but meets the lead byte of the next letter. The file must still count as UTF-8
    // and keep its three cues.
    damaged.insert(damaged.find("Съешь"), "\xFF\xC3");
    // ToWide takes the text, the bytes per unit, whether it is little-endian and whether to write
    // a mark, so (kSrt, 2, false, true) is UTF-16BE with a mark. Strings built with a length hold
    // NULs that would otherwise cut them short. The two ID3 rows belong together: the three
    // letters alone must not make a media file, they need the binary header after them.
    const LoadRow rows[] = {
        {"SubRip UTF-8", utf8, LoadStatus::Ok, SubtitleFormat::SubRip, TextEncoding::Utf8, 3},
        {"SubRip UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, LoadStatus::Ok, SubtitleFormat::SubRip,
         TextEncoding::Utf8, 3},
        {"SubRip UTF-16LE with a mark", ToWide(kSrt, 2, true, true), LoadStatus::Ok,
         SubtitleFormat::SubRip, TextEncoding::Utf16Le, 3},
        {"SubRip UTF-16BE with a mark", ToWide(kSrt, 2, false, true), LoadStatus::Ok,
         SubtitleFormat::SubRip, TextEncoding::Utf16Be, 3},
        {"SubRip UTF-16LE without a mark", ToWide(kSrt, 2, true, false), LoadStatus::Ok,
         SubtitleFormat::SubRip, TextEncoding::Utf16Le, 3},
        {"SubRip Windows-1251", ToCp1251(kSrt), LoadStatus::Ok, SubtitleFormat::SubRip,
         TextEncoding::Windows1251, 3},
        {"SubRip Windows-1252", ToCp1252(kFrenchSrt), LoadStatus::Ok, SubtitleFormat::SubRip,
         TextEncoding::Windows1252, 2},
        {"SubRip with damaged UTF-8", damaged, LoadStatus::Ok, SubtitleFormat::SubRip,
         TextEncoding::Utf8, 3},
        {"SubRip with a stray control byte", fewControls, LoadStatus::Ok, SubtitleFormat::SubRip,
         TextEncoding::Utf8, 3},
        {"WebVTT UTF-16BE", ToWide(kVtt, 2, false, true), LoadStatus::Ok, SubtitleFormat::WebVtt,
         TextEncoding::Utf16Be, 2},
        {"ASS", std::string(kAss), LoadStatus::Ok, SubtitleFormat::AdvancedSubStationAlpha,
         TextEncoding::Utf8, 1},
        {"MicroDVD Windows-1251", ToCp1251(kMicroDvd), LoadStatus::Ok, SubtitleFormat::MicroDvd,
         TextEncoding::Windows1251, 2},
        {"NUL bytes in 8-bit text", utf8 + std::string("\0\0\0\x01garbage", 11), LoadStatus::Binary,
         std::nullopt, std::nullopt, 0},
        {"SubRip with a trailing NUL", utf8 + '\0', LoadStatus::Ok, SubtitleFormat::SubRip,
         TextEncoding::Utf8, 3},
        {"SubRip with a NUL inside and one after",
         std::string("1\n00:00:01,000 --> 00:00:02,000\nA\0B\n\0", 37), LoadStatus::Ok,
         SubtitleFormat::SubRip, TextEncoding::Utf8, 1},
        {"many control bytes", controls, LoadStatus::Binary, std::nullopt, std::nullopt, 0},
        {"NUL characters in UTF-16", ToWide(kSrt, 2, true, true) + std::string(64, '\0'),
         LoadStatus::Binary, std::nullopt, std::nullopt, 0},
        {"RIFF", RiffHeader(), LoadStatus::MediaFile, std::nullopt, std::nullopt, 0},
        {"MP4", FtypHeader(), LoadStatus::MediaFile, std::nullopt, std::nullopt, 0},
        {"Matroska", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9), LoadStatus::MediaFile,
         std::nullopt, std::nullopt, 0},
        {"ASF",
         std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C\x00", 17),
         LoadStatus::MediaFile, std::nullopt, std::nullopt, 0},
        {"Ogg", std::string("OggS\0\x02\0\0", 8), LoadStatus::MediaFile, std::nullopt, std::nullopt,
         0},
        {"MP3 with ID3", std::string("ID3\x03\x00\x00\x00\x00\x0F\x76", 10), LoadStatus::MediaFile,
         std::nullopt, std::nullopt, 0},
        {"PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), LoadStatus::MediaFile,
         std::nullopt, std::nullopt, 0},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), LoadStatus::MediaFile,
         std::nullopt, std::nullopt, 0},
        {"GIF", "GIF89a\x01\x00\x01\x00", LoadStatus::MediaFile, std::nullopt, std::nullopt, 0},
        {"MPEG transport stream", TransportStream(), LoadStatus::MediaFile, std::nullopt,
         std::nullopt, 0},
        {"text starting like ID3", "ID3 tags explained\n", LoadStatus::UnknownFormat, std::nullopt,
         std::nullopt, 0},
        {"empty", "", LoadStatus::UnknownFormat, std::nullopt, std::nullopt, 0},
        {"prose", "Dear friend,\nthis is a letter.\n", LoadStatus::UnknownFormat, std::nullopt,
         std::nullopt, 0},
        {"SubRip with no usable cue", "1\n00:00:05,000 --> 00:00:01,000\nbackwards\n",
         LoadStatus::Empty, SubtitleFormat::SubRip, std::nullopt, 0},
        {"WebVTT header only", "WEBVTT\n", LoadStatus::Empty, SubtitleFormat::WebVtt, std::nullopt,
         0},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The 0 means that the frame rate is unknown; only the MicroDVD row has times that depend
        // on it, and just its cues are counted.
        const LoadResult result = LoadSubtitles(row.bytes, 0);
        // One side is made a std::string so that the text of the names is compared and shown on
        // failure.
        EXPECT_EQ(StatusName(result.status), std::string(StatusName(row.status))) << result.message;
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(result.document.has_value(), row.status == LoadStatus::Ok);
        // There is no document to ask for the format in this case, so the message has to carry it.
        if (row.format && row.status == LoadStatus::Empty) {
            EXPECT_NE(result.message.find(FormatName(*row.format)), std::string::npos)
                << result.message;
        }
        // The rows that go on are those with status Ok, and they all set both optionals
        // dereferenced below.
        if (!result.document) continue;
        EXPECT_EQ(FormatName(result.document->format), std::string(FormatName(*row.format)));
        EXPECT_EQ(EncodingName(result.document->encoding),
                  std::string(EncodingName(*row.encoding)));
        EXPECT_EQ(result.document->cues.size(), row.cues);
    }
}

// A NUL anywhere in UTF-8 text is read as U+FFFD, however far in: the UTF-8
// check tells the loader whether there is one, with every kind of block.
TEST(SubtitleLoader, ReadsANulAnywhereInUtf8TextAsAReplacementCharacter) {
    // A destructor does the resetting because a failed ASSERT returns from the test at once and
    // would skip a last statement.
    struct WidestAfterwards {
        ~WidestAfterwards() { UseAsciiBlocks(SupportedAsciiBlocks()); }
    } widestAfterwards;
    const std::string head = "1\n00:00:01,000 --> 00:00:02,000\n";
    // At least 300 bytes of mixed ASCII and multibyte letters, long enough for the NUL to fall
    // many blocks into the text.
    std::string line;
    while (line.size() < 300) line += "Ð­ÑÐ¾ â¬, Where were you? ";
    for (const AsciiBlocks blocks : {AsciiBlocks::Word, AsciiBlocks::Sse2, AsciiBlocks::Avx2}) {
        if (UseAsciiBlocks(blocks) != blocks) continue;  // not in this build or processor
        SCOPED_TRACE(testing::Message() << "blocks " << static_cast<int>(blocks));
        for (std::size_t at = 0; at < line.size(); at += 5) {
            // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80. A NUL
            // put there would split a letter and make the text damaged UTF-8, which is another
            // case.
            if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;  // inside a letter
            std::string withNul = head + line;
            withNul.insert(head.size() + at, 1, '\0');
            std::string written = head + line;
            // The twin holds the three bytes of U+FFFD where the other holds the NUL. Both go
            // through the same loader, so any difference in the cue comes from the handling of the
            // NUL.
            written.insert(head.size() + at, "\xEF\xBF\xBD");
            const LoadResult nul = LoadSubtitles(withNul, 0);
            const LoadResult replaced = LoadSubtitles(written, 0);
            ASSERT_TRUE(nul.ok()) << nul.message;
            ASSERT_TRUE(replaced.ok()) << replaced.message;
            ASSERT_EQ(nul.document->cues.size(), 1u);
            ASSERT_EQ(Describe(*nul.document, nul.document->cues[0]),
                      Describe(*replaced.document, replaced.document->cues[0]))
                << "NUL at " << at;
        }
    }
}

// Takes the cues of the UTF-8 text as the reference, then compares times and text cue by cue,
// which the table of rows above does not do.
TEST(SubtitleLoader, EveryEncodingGivesTheSameCues) {
    const LoadResult reference = LoadSubtitles(kSrt, 0);
    ASSERT_TRUE(reference.ok());
    const std::string variants[] = {ToWide(kSrt, 2, true, true), ToWide(kSrt, 2, false, true),
                                    ToWide(kSrt, 4, true, true), ToCp1251(kSrt)};
    for (const std::string& bytes : variants) {
        const LoadResult result = LoadSubtitles(bytes, 0);
        ASSERT_TRUE(result.ok()) << result.message;
        // This must stop the test on a mismatch, because the loop indexes both lists by the
        // reference's size.
        ASSERT_EQ(result.document->cues.size(), reference.document->cues.size());
        for (std::size_t i = 0; i < reference.document->cues.size(); ++i) {
            const Cue& a = reference.document->cues[i];
            const Cue& b = result.document->cues[i];
            EXPECT_EQ(a.startMs, b.startMs);
            EXPECT_EQ(a.endMs, b.endMs);
            EXPECT_EQ(Describe(*reference.document, a), Describe(*result.document, b));
        }
    }
}

TEST(SubtitleLoader, SortsByStartDropsBackwardCuesAndStacksOverlaps) {
    // The cues are out of order on purpose. The third ends at 8 s before it starts at 9 s and is
    // dropped, while the fifth starts and ends at 2 s and is kept, which leaves four of five.
    const std::string srt =
        "1\n00:00:05,000 --> 00:00:06,000\nlate\n\n"
        "2\n00:00:01,000 --> 00:00:04,000\nfirst A\n\n"
        "3\n00:00:09,000 --> 00:00:08,000\nbackwards\n\n"
        "4\n00:00:01,000 --> 00:00:03,000\nfirst B\n\n"
        "5\n00:00:02,000 --> 00:00:02,000\nzero\n";
    const LoadResult result = LoadSubtitles(srt, 0);
    ASSERT_TRUE(result.ok()) << result.message;
    const std::vector<Cue>& cues = result.document->cues;
    ASSERT_EQ(cues.size(), 4u);
    // Equal starts keep their file order.
    const char* order[] = {"first A", "first B", "zero", "late"};
    for (std::size_t i = 0; i < cues.size(); ++i)
        EXPECT_EQ(Describe(*result.document, cues[i]), order[i]);
    // The two cues on screen together at 1..3 s share the bottom: one is lifted.
    EXPECT_NE(cues[0].stackLevel, cues[1].stackLevel);
    // "late" starts at 5 s, after "first A" has gone at 4 s, so nothing pushes it up from level 0.
    EXPECT_EQ(cues[3].stackLevel, 0);
}

TEST(SubtitleLoader, TheMessageNamesTheFirstProblem) {
    const LoadResult result = LoadSubtitles(
        "1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\n00:00:05,000 --> 00:00:04,000\nbad\n", 0);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_NE(result.message.find("1 cue (srt, utf-8)"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("line 6: the cue ends before it starts"), std::string::npos)
        << result.message;
}

// The start is the frame divided by the rate: 50 / 50 is 1000 ms, 50 / 25 is 2000 ms. In the last
// row the file's {1}{1}10 wins over the caller's 50, giving 50 / 10 or 5000 ms.
TEST(SubtitleLoader, PassesTheVideoFrameRateToMicroDvd) {
    const struct {
        const char* name;
        std::string text;
        double rate;
        std::int64_t start;
    } rows[] = {
        {"caller's rate", "{50}{100}x\n", 50, 1000},
        {"unknown rate: 25", "{50}{100}x\n", 0, 2000},
        {"the file's own rate", "{1}{1}10\n{50}{100}x\n", 50, 5000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LoadResult result = LoadSubtitles(row.text, row.rate);
        ASSERT_TRUE(result.ok()) << result.message;
        // In the last row this also shows that the line giving the rate is not taken for a cue, as
        // it would come first.
        EXPECT_EQ(result.document->cues.at(0).startMs, row.start);
    }
}

TEST(SubtitleLoader, TheByteSpanOverloadLoadsTheSame) {
    // In UTF-16 each ASCII character brings a zero byte, so the overload has to go by the length
    // of the span and not by a terminator.
    const std::string bytes = ToWide(kVtt, 2, true, true);
    const LoadResult result =
        LoadSubtitles(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()), 0);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.document->cues.size(), 2u);
}

TEST(SubtitleLoader, TheBoundItselfStillLoads) {
    // A last line of blanks fills the file up to the bound.
    std::string bytes(kMaxSubtitleFileBytes, ' ');
    // Replaces as many bytes as it writes, so the size stays exactly at the bound.
    bytes.replace(0, kSrt.size(), kSrt);
    const LoadResult atBound = LoadSubtitles(bytes, 0);
    EXPECT_EQ(StatusName(atBound.status), std::string("ok")) << atBound.message;
    // One byte more has to change the status: the bound is inclusive.
    bytes.push_back(' ');
    const LoadResult beyond = LoadSubtitles(bytes, 0);
    EXPECT_EQ(StatusName(beyond.status), std::string("too-large")) << beyond.message;
}

TEST(SubtitleLoader, LoadsBothSampleFilesAlike) {
    // The build must define SUBPLAYER_SOURCE_DIR as a string literal, the folder that holds
    // samples.
    const fs::path samples = fs::path(SUBPLAYER_SOURCE_DIR) / "samples";
    const LoadResult utf8 = LoadSubtitleFile(samples / "sample.srt", 0);
    const LoadResult cp1251 = LoadSubtitleFile(samples / "sample-cp1251.srt", 0);
    ASSERT_TRUE(utf8.ok()) << utf8.message;
    ASSERT_TRUE(cp1251.ok()) << cp1251.message;
    EXPECT_EQ(utf8.document->encoding, TextEncoding::Utf8);
    EXPECT_EQ(cp1251.document->encoding, TextEncoding::Windows1251);
    ASSERT_EQ(utf8.document->cues.size(), 3u);
    ASSERT_EQ(cp1251.document->cues.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Cue& a = utf8.document->cues[i];
        const Cue& b = cp1251.document->cues[i];
        EXPECT_EQ(a.startMs, b.startMs);
        EXPECT_EQ(a.endMs, b.endMs);
        EXPECT_EQ(Describe(*utf8.document, a), Describe(*cp1251.document, b));
        // Two empty texts would also be equal, so the comparison above needs this to mean
        // anything.
        EXPECT_FALSE(Describe(*utf8.document, a).empty());
    }
}

// Files in a fresh folder of the system's temporary directory.
class LoaderFiles : public ::testing::Test {
  protected:
    // The random number keeps test processes running at the same time out of each other's folders.
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("subplayer-loader-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error_code the removal reports failure instead of throwing, so a file that
        // cannot be deleted does not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Binary mode keeps Windows from turning \n into \r\n, which would shift the bytes of UTF-16
    // text. The stream is a temporary that closes at the end of its statement, so the file is
    // complete when the path is returned.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path dir_;
};

TEST_F(LoaderFiles, SaysWhyAFileLoadsNothing) {
    // Sparse tails: the size is real, the disk holds nothing, and the loader
    // must decide without reading them.
    const fs::path tooLarge = Write("huge.srt", std::string(kSrt));
    fs::resize_file(tooLarge, kMaxSubtitleFileBytes + 1);
    // Exactly at the bound the file is read, and its NUL tail shows it is no text.
    const fs::path atBound = Write("bound.srt", std::string(kSrt));
    fs::resize_file(atBound, kMaxSubtitleFileBytes);
    const fs::path video = Write("clip.avi", RiffHeader());
    fs::resize_file(video, 48 * 1024 * 1024);
    const fs::path film = Write("film.mkv", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8));
    // Three times the bound, yet MediaFile is expected and not TooLarge: what the first bytes show
    // comes before the size.
    fs::resize_file(film, 3 * kMaxSubtitleFileBytes);
    // The name claims subtitles, the content is MP4, and the content must decide.
    const fs::path mp4 = Write("clip.srt", FtypHeader());
    fs::resize_file(mp4, 40 * 1024 * 1024);
    fs::create_directories(dir_ / "folder.srt");
    // Write runs while the table is being built, so the files exist before the loop starts. A
    // folder and a device exist but are not regular files, hence Unreadable and not NotFound;
    // /dev/zero would also never come to an end if it were read.
    const struct {
        const char* name;
        fs::path path;
        LoadStatus status;
    } rows[] = {
        {"missing", dir_ / "missing.srt", LoadStatus::NotFound},
        {"folder", dir_ / "folder.srt", LoadStatus::Unreadable},
        {"beyond the bound", tooLarge, LoadStatus::TooLarge},
        {"at the bound", atBound, LoadStatus::Binary},
        {"a video", video, LoadStatus::MediaFile},
        {"a video beyond the bound", film, LoadStatus::MediaFile},
        {"an MP4 named .srt", mp4, LoadStatus::MediaFile},
        {"binary",
         Write("x.bin", std::string("\x7F"
                                    "ELF\x02\x01\x01\0\0\0\0\0",
                                    12)),
         LoadStatus::Binary},
        {"empty", Write("empty.srt", ""), LoadStatus::UnknownFormat},
#ifndef _WIN32
        {"a device", "/dev/zero", LoadStatus::Unreadable},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LoadResult result = LoadSubtitleFile(row.path, 0);
        EXPECT_EQ(StatusName(result.status), std::string(StatusName(row.status))) << result.message;
        EXPECT_FALSE(result.message.empty());
        EXPECT_FALSE(result.document.has_value());
    }
}

TEST_F(LoaderFiles, ReadsFilesLargerThanTheHead) {
    // Beyond the first block the loader reads in chunks: every cue must arrive.
    std::string srt;
    // Seconds run from 10 to 59, so they have two digits and lie before the common end at one
    // minute; a cue starting later would be dropped and spoil the count.
    for (int i = 0; i < 3000; ++i) {
        srt += std::to_string(i + 1) + "\n00:00:" + std::to_string(10 + i % 50) +
               ",000 --> 00:01:00,000\n" + "Строка номер " + std::to_string(i) + "\n\n";
    }
    // Guards the premise: the text must exceed 128 KiB to need several reads. At up to 65 bytes a
    // cue it does, and UTF-16 makes the file larger still, as its ASCII characters double.
    ASSERT_GT(srt.size(), 2u << 16);
    // Two-byte units make the test stricter, since one byte lost between chunks would misalign all
    // the text after it.
    const LoadResult result = LoadSubtitleFile(Write("long.srt", ToWide(srt, 2, true, true)), 0);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.document->encoding, TextEncoding::Utf16Le);
    EXPECT_EQ(result.document->cues.size(), 3000u);
}

}  // namespace
}  // namespace subtitles
